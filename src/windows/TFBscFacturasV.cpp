#include "TFBscFacturasV.h"

#include "FacturaeExport.h"
#include "ListPictures.h"
#include "MailBatch.h"
#include "browse/Attempt.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "core/Documents.h"
#include "data/TDatos.h"
#include "verifactu/VerifactuStore.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace quorvel {

namespace {

using verifactu::EstadoRegistro;

// VF_ESTADO of the list's view holds the state of the invoice's last record by these numbers.
constexpr EstadoRegistro kEstados[] = {EstadoRegistro::SinRegistro,        EstadoRegistro::Pendiente,
                                       EstadoRegistro::Aceptada,           EstadoRegistro::AceptadaConErrores,
                                       EstadoRegistro::Rechazada,          EstadoRegistro::Anulada,
                                       EstadoRegistro::AnulacionPendiente, EstadoRegistro::AnulacionRechazada};
// The order of the state choice: the states a user looks for first.
constexpr int kOrdenFiltro[] = {1, 4, 7, 3, 2, 6, 5, 0};

} // namespace

TFBscFacturasV::TFBscFacturasV(QWidget *parent)
    : TFBscDocumentos(
          {QStringLiteral("TFFacturaVenta"), &datos().ZCab, &datos().ZLin, buscaFacturaV, nuevaFac, dupRecVen, 40, 44},
          parent)
{
    setPartyWindow(QStringLiteral("TFClientes"), QStringLiteral("ORIGEN"));
    setObjectName(QStringLiteral("FBscFacturasV"));
    documentosDe(doc::kInvoice, QStringLiteral("ORIGEN"));
    muestraBusqueda(true);
    btToPdf->show();
    // Every ticked invoice (or the current one) by mail to its customer.
    btEnvEmail->show();
    connect(btEnvEmail, &QToolButton::clicked, this, guarded([this] {
        QList<int> ids;
        for (const QVariant &key : clavesSeleccionadas())
            ids << key.toInt();
        enviaFacturas(ids, this);
        ejecutaBusqueda(); // the PDF marks of the invoices just made
    }));
    // The invoices' registration records and their sending, one click away.
    QToolButton *btVeriFactu = addToolButton(QStringLiteral("btVeriFactu"), QStringLiteral("mail-send"), 3930);
    connect(btVeriFactu, &QToolButton::clicked, this, [] { launchModuleWindow(QStringLiteral("TFVeriFactu")); });
    QToolButton *btFacturae = addToolButton(QStringLiteral("btFacturae"), QStringLiteral("document-export"), 4700);
    connect(btFacturae, &QToolButton::clicked, this, guarded([this] {
                if (const Field *id = ZBusca.findField(QStringLiteral("ID"));
                    id && ZBusca.isActive() && !ZBusca.isEmpty())
                    exportaFacturaElectronica(this, id->asInteger());
            }));
    // The state of the registration record takes the place of the active-state choice.
    lbActivos->setText(txt(4430));
    cbActivos->clear();
    cbActivos->addItem(txt(4431), -1);
    for (int n : kOrdenFiltro)
        cbActivos->addItem(verifactuStatePicture(n), verifactu::textoEstado(kEstados[n]), n);
    cbActivos->setCurrentIndex(0);

    // The leading columns: the PDF mark and the pending-collection mark; the record state with
    // its picture.
    grid()->cellPicture = [this](int row, int column) -> QPixmap {
        if (column == 0 && valorEn(row, QStringLiteral("PDF")).toInt() > 0)
            return pdfPicture();
        if (column == 1 && valorEn(row, QStringLiteral("COBRADO")).toInt() == 0)
            return pendingPicture();
        const Field *estado = ZBusca.findField(QStringLiteral("VF_ESTADO"));
        if (estado && grid()->fieldOf(column) == estado)
            return verifactuStatePicture(ZBusca.viewValue(row, estado->index()).toInt());
        return {};
    };
    grid()->cellDisplay = [this](int row, int column) -> QVariant {
        const Field *estado = ZBusca.findField(QStringLiteral("VF_ESTADO"));
        if (!estado || grid()->fieldOf(column) != estado)
            return {};
        const int n = ZBusca.viewValue(row, estado->index()).toInt();
        // An invoice without a record (a proforma, one made before the records) shows nothing.
        return n > 0 && n < int(std::size(kEstados)) ? verifactu::textoEstado(kEstados[n]) : QString();
    };
}

void TFBscFacturasV::actualizaAcciones()
{
    TFBscDocumentos::actualizaAcciones();
    btEnvEmail->setEnabled(ZBusca.isActive() && !ZBusca.isEmpty());
}

void TFBscFacturasV::FormShow()
{
    TFBusqueda::FormShow();
    FTipoDoc = QStringLiteral("FV");
    if (grid()->columnOfField(QStringLiteral("NUMDOCU")) >= 0)
        ZBusca.sortBy(QStringLiteral("NUMDOCU"));
    ejecutaBusqueda();
}

void TFBscFacturasV::activosCambiado()
{
    const int n = cbActivos->currentData().toInt();
    setCondicionBase(n >= 0 ? QStringLiteral("VF_ESTADO = %1").arg(n) : QString());
    ejecutaBusqueda();
}

} // namespace quorvel
