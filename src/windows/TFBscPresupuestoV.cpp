/*
 * Sets up the sales quote list on the shared document list, with the customer in ORIGEN as the
 * party. Showing the form sets the type "PV" and runs the search.
 */
#include "TFBscPresupuestoV.h"

#include "ListPictures.h"
#include "core/Documents.h"
#include "data/TDatos.h"

namespace quorvel {

TFBscPresupuestoV::TFBscPresupuestoV(QWidget *parent)
    : TFBscDocumentos({QStringLiteral("TFPresupuestoVenta"), &datos().ZPres, &datos().ZLinPres, buscaPresupuestoV,
                       nuevoPres, dupRecVen, 41, 78},
                      parent)
{
    setPartyWindow(QStringLiteral("TFClientes"), QStringLiteral("ORIGEN"));
    setObjectName(QStringLiteral("FBscPresupuestoV"));
    documentosDe(doc::kQuote, QStringLiteral("ORIGEN"));
    muestraBusqueda(false);
    btToPdf->show();
    grid()->cellPicture = [this](int row, int column) -> QPixmap {
        // Only the first column gets the pending picture, and only while FACTURADO is 0. Every
        // other cell gets an empty pixmap.
        if (column == 0 && valorEn(row, QStringLiteral("FACTURADO")).toInt() == 0)
            return pendingPicture();
        return {};
    };
}

void TFBscPresupuestoV::FormShow()
{
    TFBusqueda::FormShow();
    FTipoDoc = QStringLiteral("PV");
    ejecutaBusqueda();
}

} // namespace quorvel
