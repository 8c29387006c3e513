/*
 * Adds the invoice-only controls to the sales document window: a series combo shown only while
 * inserting, a due date, the collected check with its collection-date panel, the rectification
 * group, and buttons for the source quote and the electronic invoice. The constructor builds them
 * into the header's side grid from the base window and moves the base's payment-method and account
 * widgets down to make room. actualizaPropios sets what is visible and enabled from the header
 * dataset's current row. ActiveSourceStateChange follows the insert state. Picking a rectified
 * invoice puts the header into edit and writes the reference number and the id together.
 */
#include "TFFacturaVenta.h"
#include "browse/Attempt.h"

#include "FacturaeExport.h"
#include "TFBuscarFactura.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

TFFacturaVenta::TFFacturaVenta(QWidget *parent) : TFDocVenta(parent, true)
{
    Dataset *h = &header();
    QWidget *box = m_headerBox;
    m_serieCombo = new DBCombo(box);
    m_serieCombo->setObjectName(QStringLiteral("DBSerie"));
    m_serieCombo->addValue(QStringLiteral("277"), QStringLiteral("A"));
    m_serieCombo->addValue(QStringLiteral("278"), QStringLiteral("B"));
    m_serieCombo->addValue(QStringLiteral("279"), QStringLiteral("P"));
    m_serieCombo->addValue(QStringLiteral("276"), QStringLiteral("R"));
    m_serieCombo->setDataField(h, QStringLiteral("SERIE"));
    m_serieLabel = new QLabel(QStringLiteral("4239"), box);
    m_serieLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_serieLabel->setBuddy(m_serieCombo);
    m_sideGrid->addWidget(m_serieLabel, 0, 3);
    m_sideGrid->addWidget(m_serieCombo, 0, 4);
    // The series goes before the number in the keyboard's order.
    setTabOrder(m_serieCombo, m_numero);

    m_vencimiento = new DBDate(box);
    m_vencimiento->setObjectName(QStringLiteral("DBF_VENCIMIENTO"));
    m_vencimiento->setDataField(h, QStringLiteral("F_VENCIMIENTO"));
    m_vencimiento->setMinimumWidth(130);
    auto *vl = new QLabel(QStringLiteral("4240"), box);
    vl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    vl->setBuddy(m_vencimiento);
    m_sideGrid->addWidget(vl, 1, 3);
    m_sideGrid->addWidget(m_vencimiento, 1, 4);

    m_cobradoBox = new DBCheck(QStringLiteral("281"), box);
    m_cobradoBox->setObjectName(QStringLiteral("DBCobrado"));
    m_cobradoBox->setDataField(h, QStringLiteral("COBRADO"));
    m_pCobro = new QWidget(box);
    m_pCobro->setObjectName(QStringLiteral("pCobro"));
    auto *pc = new QHBoxLayout(m_pCobro);
    pc->setContentsMargins(0, 0, 0, 0);
    auto *fc = new DBDate(m_pCobro);
    fc->setObjectName(QStringLiteral("DBF_COBRO"));
    fc->setDataField(h, QStringLiteral("F_COBRO"));
    fc->setMinimumWidth(130);
    auto *fcl = new QLabel(QStringLiteral("285"), m_pCobro);
    fcl->setBuddy(fc);
    pc->addWidget(fcl);
    pc->addWidget(fc, 1);
    m_sideGrid->addWidget(m_cobradoBox, 2, 1);
    m_sideGrid->addWidget(m_pCobro, 2, 3, 1, 2);
    // Moved rather than added again: the widget is taken out of its old cell first so it sits only
    // in its new, wider cell below the collected row. The same is done for the account panel next.
    m_sideGrid->removeWidget(m_fpago);
    m_sideGrid->addWidget(m_fpago, 3, 1, 1, 4);
    m_sideGrid->removeWidget(m_pCuenta);
    m_sideGrid->addWidget(m_pCuenta, 4, 0, 1, 5);

    m_btPres = new QPushButton(themeIcon(QStringLiteral("document-open")), QStringLiteral("78"), box);
    m_btPres->setObjectName(QStringLiteral("btPresupuesto"));
    m_btPres->setAutoDefault(false);
    m_sideGrid->addWidget(m_btPres, 5, 1, 1, 4, Qt::AlignLeft);
    connect(m_btPres, &QPushButton::clicked, this, guarded(this, &TFFacturaVenta::abrePresupuesto));

    // The electronic invoice of the saved invoice, for a public administration's entry point.
    m_btFacturae = new QPushButton(themeIcon(QStringLiteral("document-export"), {QStringLiteral("document-save-as")}),
                                   QStringLiteral("4700"), box);
    m_btFacturae->setObjectName(QStringLiteral("btFacturae"));
    m_btFacturae->setAutoDefault(false);
    m_sideGrid->addWidget(m_btFacturae, 6, 1, 1, 4, Qt::AlignLeft);
    connect(m_btFacturae, &QPushButton::clicked, this, guarded([this] {
                Dataset &h = header();
                // Exports only a stored row: an empty or inactive header, or one with unsaved
                // edits, does nothing. The ID passed is that of the current row.
                if (h.isActive() && !h.isEmpty() && !h.isEditing())
                    exportaFacturaElectronica(this, h.field(QStringLiteral("ID")).asInteger());
            }));

    // Rectification: the invoice corrected and why.
    m_gbRect = new QGroupBox(QStringLiteral("282"), m_headerBox->parentWidget());
    m_gbRect->setObjectName(QStringLiteral("gbRectificativa"));
    auto *rg = new QHBoxLayout(m_gbRect);
    auto *ref = new DBEdit(m_gbRect);
    ref->setObjectName(QStringLiteral("DBNUMDOCU_ORIGEN"));
    ref->setDataField(h, QStringLiteral("NUMDOCU_ORIGEN"));
    ref->setControlReadOnly(true);
    ref->setMaximumWidth(160);
    auto *btFac = new QToolButton(m_gbRect);
    btFac->setObjectName(QStringLiteral("btFac"));
    btFac->setIcon(themeIcon(QStringLiteral("document-open"), {QStringLiteral("folder-open")}));
    btFac->setToolTip(txt(173));
    connect(btFac, &QToolButton::clicked, this, guarded(this, &TFFacturaVenta::eligeFacturaRectificada));
    auto *motivo = new DBEdit(m_gbRect);
    motivo->setObjectName(QStringLiteral("DBMOTIVO"));
    motivo->setDataField(h, QStringLiteral("MOTIVO"));
    auto *refLabel = new QLabel(QStringLiteral("284"), m_gbRect);
    refLabel->setBuddy(ref);
    auto *motLabel = new QLabel(QStringLiteral("283"), m_gbRect);
    motLabel->setBuddy(motivo);
    rg->addWidget(refLabel);
    rg->addWidget(ref);
    rg->addWidget(btFac);
    rg->addSpacing(12);
    rg->addWidget(motLabel);
    rg->addWidget(motivo, 1);
    // The group goes in at index 1 of the page layout only when that layout is a QVBoxLayout;
    // otherwise it is never placed in a layout.
    if (auto *pageLayout = qobject_cast<QVBoxLayout *>(m_headerBox->parentWidget()->layout()))
        pageLayout->insertWidget(1, m_gbRect);
    // Starts hidden; actualizaPropios shows it only for series R.
    m_gbRect->hide();
}

void TFFacturaVenta::actualizaPropios()
{
    Dataset &h = header();
    const bool active = h.isActive() && !h.isEmpty();
    const bool paid = bloqueado();
    // The collection-date panel follows bloqueado(): shown when it returns true, hidden otherwise.
    m_pCobro->setVisible(paid);
    // The comparison is exact, so only the single letter "R" shows the group; an empty or inactive
    // header always hides it.
    m_gbRect->setVisible(active && h.field(QStringLiteral("SERIE")).asString() == QLatin1String("R"));
    // The quote number is looked up by invoice ID. An empty result, or an inactive header, hides
    // the button.
    const QString quote = active ? numeroPresupuestoV(h.field(QStringLiteral("ID")).asInteger()) : QString();
    m_btPres->setVisible(!quote.isEmpty());
    m_btPres->setText(txt(78) + QLatin1Char(' ') + quote);
    // Disabled while a quote window is already open, so a second one is not opened from here.
    m_btPres->setEnabled(!findOpenWindow(QStringLiteral("TFPresupuestoVenta")));
    // Only a saved, numbered invoice has an electronic one.
    m_btFacturae->setEnabled(active && !h.isEditing() && !h.field(QStringLiteral("NUMDOCU")).asString().isEmpty());
}

void TFFacturaVenta::ActiveSourceStateChange()
{
    TFDocVenta::ActiveSourceStateChange();
    // Returns when the series combo has not been made yet (still null).
    if (!m_serieCombo)
        return;
    const bool inserting = header().state() == Dataset::State::Insert;
    // The series can be chosen only while a new invoice is being inserted; in edit or browse both
    // the combo and its label are hidden.
    m_serieCombo->setVisible(inserting);
    m_serieLabel->setVisible(inserting);
}

void TFFacturaVenta::eligeFacturaRectificada()
{
    Dataset &h = header();
    ModalDialog<TFBuscarFactura> picker(this);
    // The picker is limited to the customer in the header's ORIGEN field.
    picker->setCliente(h.field(QStringLiteral("ORIGEN")).asInteger());
    if (picker.exec() != QDialog::Accepted)
        return;
    const Field *id = picker->ZBusca().findField(QStringLiteral("ID"));
    const Field *ref = picker->ZBusca().findField(QStringLiteral("NUMDOCU"));
    // A picker result without either field writes nothing, so the reference and the id never get
    // out of step.
    if (!id || !ref)
        return;
    try {
        // Goes into edit only when not already editing, so edits already made on the header are
        // kept.
        if (!h.isEditing())
            h.edit();
        h.field(QStringLiteral("NUMDOCU_ORIGEN")).setValue(ref->value());
        h.field(QStringLiteral("IDFAC_ORIGEN")).setValue(id->value());
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    }
    // Reached after any accepted pick, including one that failed, so the controls match the
    // header's state.
    actualizaControles();
}

void TFFacturaVenta::abrePresupuesto()
{
    Dataset &h = header();
    // Needs an active, non-empty header and a registered quote window; otherwise nothing happens.
    if (!h.isActive() || h.isEmpty() || !isModuleWindowRegistered(QStringLiteral("TFPresupuestoVenta")))
        return;
    // The quote window is opened only when the search from this invoice's ID succeeds.
    if (!buscaPresupuestoDesdeFactura(h.field(QStringLiteral("ID")).asInteger()))
        return;
    openModuleWindow(QStringLiteral("TFPresupuestoVenta"), this);
    actualizaControles();
}

} // namespace quorvel
