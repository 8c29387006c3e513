/*
 * The expense list: TFBscDocumentos over ZGasto with no lines dataset, so expenses open in edit
 * and are removed directly. Column 0 marks an expense whose PAGADO is 0, and the search runs each
 * time the form is shown.
 */
#include "TFBscGastos.h"

#include "ListPictures.h"
#include "core/Documents.h"
#include "data/TDatos.h"

namespace quorvel {

TFBscGastos::TFBscGastos(QWidget *parent)
    : TFBscDocumentos({QStringLiteral("TFGastos"), &datos().ZGasto, nullptr, buscaGasto, nuevoGasto, dupRecID, 286, 328},
                      parent)
{
    setPartyWindow(QStringLiteral("TFProveedores"), QStringLiteral("ORIGEN"));
    setObjectName(QStringLiteral("FBscGastos"));
    documentosDe(doc::kExpense, QStringLiteral("ORIGEN")); // the supplier is the party
    muestraBusqueda(false);
    grid()->cellPicture = [this](int row, int column) -> QPixmap {
        if (column == 0 && valorEn(row, QStringLiteral("PAGADO")).toInt() == 0)
            return pendingPicture();
        return {};
    };
}

void TFBscGastos::FormShow()
{
    TFBusqueda::FormShow();
    ejecutaBusqueda();
}

} // namespace quorvel
