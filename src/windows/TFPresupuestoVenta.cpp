/*
 * Extends the sales document window for quotes with an invoice button in its header grid, also
 * reachable with F8. actualizaPropios keeps the button's caption and enabled state in step with
 * PASA_A, the invoice the quote became. facturar either opens that invoice, or asks series and
 * date through TFFacturar, saves the quote and calls hazFactura with its ID.
 */
#include "TFPresupuestoVenta.h"
#include "browse/Attempt.h"

#include "TFFacturar.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "data/DatasetErrors.h"
#include "data/fb/DbError.h"

#include <QGridLayout>
#include <QPushButton>
#include <QShortcut>

namespace quorvel {

TFPresupuestoVenta::TFPresupuestoVenta(QWidget *parent) : TFDocVenta(parent, false)
{
    m_btFactura = new QPushButton(themeIcon(QStringLiteral("document-export"), {QStringLiteral("go-next")}),
                                  QStringLiteral("84"), m_headerBox);
    m_btFactura->setObjectName(QStringLiteral("btFactura"));
    m_btFactura->setAutoDefault(false);
    m_btFactura->setToolTip(txt(84) + QStringLiteral(" (F8)"));
    // A shortcut of its own: the button's caption changes and would take a button shortcut along.
    auto *f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    connect(f8, &QShortcut::activated, this, guarded([this] {
        // F8 clicks only a button that is shown and enabled, so it obeys the same rule as the
        // mouse.
        if (m_btFactura->isVisible() && m_btFactura->isEnabled())
            m_btFactura->click();
    }));
    m_sideGrid->addWidget(m_btFactura, 5, 1, 1, 3, Qt::AlignLeft);
    connect(m_btFactura, &QPushButton::clicked, this, guarded(this, &TFPresupuestoVenta::facturar));
}

void TFPresupuestoVenta::actualizaPropios()
{
    Dataset &h = header();
    const bool active = h.isActive() && !h.isEmpty();
    const int invoice = active ? h.field(QStringLiteral("PASA_A")).asInteger() : 0;
    // A quote invoiced as number 5 shows txt(44), a space and numeroFacturaV(5); with PASA_A at 0
    // it shows txt(84).
    m_btFactura->setText(invoice ? txt(44) + QLatin1Char(' ') + numeroFacturaV(invoice) : txt(84));
    // The button is disabled while an invoice window is open, and when there is no record.
    m_btFactura->setEnabled(active && !findOpenWindow(QStringLiteral("TFFacturaVenta")));
}

void TFPresupuestoVenta::facturar()
{
    Dataset &h = header();
    if (!h.isActive() || h.isEmpty())
        return;
    const int invoice = h.field(QStringLiteral("PASA_A")).asInteger();
    if (invoice) {
        // The invoice window opens only when its module is registered and the invoice is found;
        // otherwise nothing happens.
        if (!isModuleWindowRegistered(QStringLiteral("TFFacturaVenta")) || !buscaFacturaV(invoice))
            return;
        openModuleWindow(QStringLiteral("TFFacturaVenta"), this);
        actualizaControles();
        return;
    }
    ModalDialog<TFFacturar> dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The quote as typed is saved first: the invoice is made from what is stored.
    if (hayCambios() || h.isEditing()) {
        if (!guardar())
            return;
    }
    bool ok = false;
    try {
        ok = hazFactura(h.field(QStringLiteral("ID")).asInteger(), dlg->serie(), dlg->fecha());
    } catch (const Abort &) {
    } catch (const std::exception &) {
        // The save said why; the quote is as it was.
    }
    // A false result and a caught exception both end in the same message.
    if (!ok)
        mensaje(txt(86));
    actualizaControles();
}

} // namespace quorvel
