#include "TFBscFacturasV.h"

#include "ListPictures.h"
#include "core/Documents.h"
#include "data/TDatos.h"

namespace quorvel {

TFBscFacturasV::TFBscFacturasV(QWidget *parent)
    : TFBscDocumentos({QStringLiteral("TFFacturaVenta"), &datos().ZCab, &datos().ZLin, buscaFacturaV, nuevaFac,
                       dupRecVen, 40, 44},
                      parent)
{
    setObjectName(QStringLiteral("FBscFacturasV"));
    documentosDe(doc::kInvoice, QStringLiteral("ORIGEN"));
    muestraBusqueda(false);
    btToPdf->show();
    // The leading columns: the PDF mark and the pending-collection mark.
    grid()->cellPicture = [this](int row, int column) -> QPixmap {
        if (column == 0 && valorEn(row, QStringLiteral("PDF")).toInt() > 0)
            return pdfPicture();
        if (column == 1 && valorEn(row, QStringLiteral("COBRADO")).toInt() == 0)
            return pendingPicture();
        return {};
    };
}

void TFBscFacturasV::FormShow()
{
    TFBusqueda::FormShow();
    FTipoDoc = QStringLiteral("FV");
    if (grid()->columnOfField(QStringLiteral("NUMDOCU")) >= 0)
        ZBusca.sortBy(QStringLiteral("NUMDOCU"));
    ejecutaBusqueda();
}

} // namespace quorvel
