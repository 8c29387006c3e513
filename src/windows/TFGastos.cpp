/*
 * Builds the expense form over the ZGasto dataset: one tab with header, payment, amounts and notes
 * groups of data-bound controls. A DatasetModel watches the dataset, and each row change runs
 * gastoChanged. gastoChanged compares ORIGEN and PAGADO with the values cached in m_origen and
 * m_pagadoValue, fills the supplier's data when the supplier changes during editing, and schedules
 * actualizaControles. That refresh ends in bloqueo, which locks the supplier, payment method, due
 * date and amounts of a paid expense. showEvent and a reset of the rows renew the cache, and
 * abreRegistro and guardar refresh the controls, so the lock follows the record shown.
 */
#include "TFGastos.h"
#include "base/ModuleRegistry.h"
#include "browse/Attempt.h"

#include "BoundControls.h"
#include "CatalogueWindows.h"
#include "NotesBox.h"
#include "Pickers.h"
#include "TFDirFac.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/DocumentHeader.h"
#include "core/Documents.h"
#include "core/Totals.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

#include <QDate>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

TFGastos::TFGastos(QWidget *parent) : TMyForm(parent, QStringLiteral("FGastos"))
{
    setWindowTitle(QStringLiteral("328"));
    Dataset *g = &datos().ZGasto;
    setActiveSource(g);
    QTabWidget *pages = pageControl();
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsGasto"));
    pages->addTab(page, QStringLiteral("328"));
    auto *layout = new QVBoxLayout(page);
    layout->setSpacing(8);

    auto *top = new QHBoxLayout;
    auto *gbCab = new QGroupBox(QStringLiteral("163"), page);
    gbCab->setObjectName(QStringLiteral("gbCabecera"));
    auto *cg = new QGridLayout(gbCab);
    auto *ref = bound<DBEdit>(gbCab, g, "REFERENCIA");
    auto *fecha = bound<DBDate>(gbCab, g, "FECHA");
    fecha->setMinimumWidth(130);
    // Both are required: the expense is not saved without them.
    const auto required = [gbCab](int id, DbControl *buddy) {
        // Each required caption keeps its buddy link, is flagged keepText and gets a red asterisk
        // in front of txt(id).
        QLabel *l = caption(gbCab, id, buddy);
        l->setProperty("keepText", true);
        l->setText(QStringLiteral("<span style=\"color:#c00000\">*</span> ") + txt(id));
        return l;
    };
    auto *refLabel = required(4255, ref);
    auto *fechaLabel = required(4224, fecha);
    m_proveedor = bound<DBLookupCombo>(gbCab, g, "ORIGEN", QStringLiteral("DBProveedor"));
    m_proveedor->setList(&datos().ZBscProve, QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("76"));
    m_proveedor->setRefreshOnDrop(true);
    m_proveedor->setPicker(pickerChooser(QStringLiteral("TFBuscarProveedor")));
    m_proveedor->pickButton()->setObjectName(QStringLiteral("btProve"));
    // As a widget shortcut, F4 opens the supplier picker only while the supplier combo has the
    // focus.
    auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), m_proveedor->combo(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(f4, &QShortcut::activated, m_proveedor, &DBLookupCombo::pick);
    auto *direccion = bound<DBMemo>(gbCab, g, "DIRECCION");
    // The address is shown only and cannot be typed into or focused here; the button beside it
    // opens TFDirFac over the same record.
    direccion->setControlReadOnly(true);
    direccion->setFocusPolicy(Qt::NoFocus);
    // The box is sized for four text lines plus 12 pixels; for example, a line spacing of 16 gives
    // 76 pixels.
    direccion->setFixedHeight(direccion->fontMetrics().lineSpacing() * 4 + 12);
    auto *btDir = new QToolButton(gbCab);
    btDir->setObjectName(QStringLiteral("btDir"));
    btDir->setIcon(themeIcon(QStringLiteral("go-home"), {QStringLiteral("user-home")}));
    btDir->setToolTip(txt(164));
    connect(btDir, &QToolButton::clicked, this, guarded([this, g] {
        ModalDialog<TFDirFac> dlg(this, *g, false, false);
        // A paid expense can still open the address dialog, but its OK button is disabled, in line
        // with the lock that bloqueo applies.
        dlg->setOkEnabled(!m_pagado->isChecked());
        dlg.exec();
    }));
    cg->addWidget(refLabel, 0, 0);
    cg->addWidget(ref, 0, 1);
    cg->addWidget(fechaLabel, 0, 2);
    cg->addWidget(fecha, 0, 3);
    cg->addWidget(caption(gbCab, 297, m_proveedor), 1, 0);
    cg->addWidget(m_proveedor, 1, 1, 1, 3);
    cg->addWidget(caption(gbCab, 164), 2, 0, Qt::AlignRight | Qt::AlignTop);
    cg->addWidget(direccion, 2, 1, 1, 3);
    cg->addWidget(btDir, 2, 4, Qt::AlignTop);
    // Column 1 (reference, supplier) gets twice the spare width of column 3 (date), and the group
    // takes 3 parts of the top row against 2 for payment.
    cg->setColumnStretch(1, 2);
    cg->setColumnStretch(3, 1);
    top->addWidget(gbCab, 3);

    auto *gbPago = new QGroupBox(QStringLiteral("73"), page);
    gbPago->setObjectName(QStringLiteral("gbPago"));
    auto *pg = new QGridLayout(gbPago);
    m_fpago = bound<DBLookupCombo>(gbPago, g, "FORMAPAGO", QStringLiteral("DBLFPago"));
    m_fpago->setList(&datos().ZFPago, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    m_fpago->setPicker(catalogPicker(QStringLiteral("TFFormaPago")));
    m_fpago->pickButton()->setObjectName(QStringLiteral("btFPago"));
    auto *venc = bound<DBDate>(gbPago, g, "F_VENCIMIENTO");
    venc->setMinimumWidth(130);
    m_vencimiento = venc;
    // The check is kept in m_pagado because bloqueo and the address button read its checked state.
    m_pagado = new DBCheck(QStringLiteral("71"), gbPago);
    m_pagado->setObjectName(QStringLiteral("DBpagado"));
    m_pagado->setDataField(g, QStringLiteral("PAGADO"));
    auto *fPagado = bound<DBDate>(gbPago, g, "F_PAGADO");
    fPagado->setMinimumWidth(130);
    auto *tipo = bound<DBLookupCombo>(gbPago, g, "TIPO_GASTO", QStringLiteral("DBTipoGasto"));
    tipo->setList(&datos().ZTipoGasto, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    tipo->setPicker(catalogPicker(QStringLiteral("TFTipoGasto")));
    pg->addWidget(caption(gbPago, 4225, m_fpago), 0, 0);
    pg->addWidget(m_fpago, 0, 1, 1, 3);
    pg->addWidget(caption(gbPago, 4240, venc), 1, 0);
    pg->addWidget(venc, 1, 1);
    pg->addWidget(m_pagado, 2, 1);
    pg->addWidget(fPagado, 2, 3);
    // The caption sits in column 2, left of the paid date in column 3, on the same row as the paid
    // check.
    pg->addWidget(caption(gbPago, 4256, fPagado), 2, 2);
    pg->addWidget(caption(gbPago, 4257, tipo), 3, 0);
    pg->addWidget(tipo, 3, 1, 1, 3);
    pg->setColumnStretch(1, 1);
    pg->setRowStretch(4, 1);
    top->addWidget(gbPago, 2);
    layout->addLayout(top);

    // Amounts: the bases typed by rate (slot 4 untaxed), the withholding, the total.
    auto *gbEco = new QGroupBox(QStringLiteral("132"), page);
    gbEco->setObjectName(QStringLiteral("gbEconomico"));
    m_importes = gbEco;
    auto *eg = new QGridLayout(gbEco);
    eg->setHorizontalSpacing(10);
    eg->addWidget(caption(gbEco, 4212), 0, 1);
    eg->addWidget(caption(gbEco, 4205), 0, 2);
    eg->addWidget(caption(gbEco, 4213), 0, 3);
    // This loop fills rows 1 to 4 of the amounts grid. For example, n = 2 binds BASE2, IVA2 and
    // IMPIVA2 in row 2 under txt(4258) with 2 filled in, while n = 4 binds only BASE4 under
    // txt(4259).
    for (int n = 1; n <= 4; ++n) {
        const QByteArray s = QByteArray::number(n);
        auto *base = bound<DBMoney>(gbEco, g, ("BASE" + s).constData());
        eg->addWidget(new QLabel(n < 4 ? txt(4258).arg(n) : txt(4259), gbEco), n, 0);
        eg->addWidget(base, n, 1);
        if (n < 4) {
            auto *rate = bound<DBNumber>(gbEco, g, ("IVA" + s).constData());
            auto *vat = bound<DBMoney>(gbEco, g, ("IMPIVA" + s).constData());
            // In each taxed row only the base is typed; the rate and the tax amount are shown only
            // and skip the focus.
            rate->setControlReadOnly(true);
            vat->setControlReadOnly(true);
            rate->setFocusPolicy(Qt::NoFocus);
            vat->setFocusPolicy(Qt::NoFocus);
            rate->setMaximumWidth(70);
            eg->addWidget(rate, n, 2);
            eg->addWidget(vat, n, 3);
        }
    }
    // The IRPF rate stays typeable, while the withholding, tax and total amounts below are
    // read-only and unfocusable.
    auto *irpf = bound<DBNumber>(gbEco, g, "IRPF");
    irpf->setMaximumWidth(70);
    auto *impirpf = bound<DBMoney>(gbEco, g, "IMPIRPF");
    auto *impiva = bound<DBMoney>(gbEco, g, "IMPIVA");
    auto *total = bound<DBMoney>(gbEco, g, "TOTAL");
    for (DbControl *c :
         {static_cast<DbControl *>(impirpf), static_cast<DbControl *>(impiva), static_cast<DbControl *>(total)}) {
        c->setControlReadOnly(true);
        c->widget()->setFocusPolicy(Qt::NoFocus);
    }
    QFont big = total->font();
    big.setBold(true);
    // The total is shown in bold at 1.35 times the size, so 9 pt becomes about 12.2 pt. Its height
    // is raised to the new font height plus 10 pixels.
    big.setPointSizeF(big.pointSizeF() * 1.35);
    total->setFont(big);
    total->setMinimumHeight(total->fontMetrics().height() + 10);
    eg->addWidget(caption(gbEco, 4231, irpf), 1, 5);
    eg->addWidget(irpf, 1, 6);
    eg->addWidget(impirpf, 1, 7);
    eg->addWidget(caption(gbEco, 116, impiva), 2, 5);
    eg->addWidget(impiva, 2, 7);
    QLabel *tl = caption(gbEco, 4206, total);
    tl->setFont(big);
    eg->addWidget(tl, 4, 5, 1, 2);
    eg->addWidget(total, 4, 7);
    // Column 4 stays empty as a gap of at least 30 pixels between the rate columns and the
    // withholding columns 5 to 7.
    eg->setColumnMinimumWidth(4, 30);
    eg->setColumnStretch(1, 1);
    eg->setColumnStretch(3, 1);
    eg->setColumnStretch(7, 1);
    layout->addWidget(gbEco);

    auto *gbObs = new QGroupBox(QStringLiteral("69"), page);
    auto *ol = new QGridLayout(gbObs);
    auto *concepto = bound<DBMemo>(gbObs, g, "CONCEPTO");
    auto *notas = new NotesBox(gbObs, g, QStringLiteral("OBSERVACIONES"), 69, QStringLiteral("btTexto"));
    QLabel *conceptoTitle = caption(gbObs, 2026, concepto);
    QLabel *notasTitle = caption(gbObs, 204);
    conceptoTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter); // titles over their boxes
    notasTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ol->addWidget(conceptoTitle, 0, 0);
    ol->addWidget(notasTitle, 0, 1);
    ol->addWidget(concepto, 1, 0);
    ol->addWidget(notas, 1, 1);
    // With stretch factor 1, the notes group takes the page height left over by the groups above.
    layout->addWidget(gbObs, 1);

    // The window owns the model through unique_ptr, so the model and its connections go with the
    // window.
    m_signals = std::make_unique<DatasetModel>(g);
    connect(m_signals.get(), &DatasetModel::rowChanged, this, guarded([this] { gastoChanged(); }));
    connect(m_signals.get(), &DatasetModel::rowsReset, this, guarded([this, g] {
        // A reset reloads the cache from the current record, or clears it when there is none, so
        // gastoChanged does not take the newly loaded row for a change of supplier or payment.
        m_origen = g->isActive() && !g->isEmpty() ? g->field(QStringLiteral("ORIGEN")).value() : QVariant();
        m_pagadoValue = g->isActive() && !g->isEmpty() ? g->field(QStringLiteral("PAGADO")).value() : QVariant();
    }));
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(save, &QShortcut::activated, this, guarded([this] {
        // Ctrl+Return saves only while the OK button is shown, and it clicks that button so the
        // same save path runs.
        if (btOk()->isVisible())
            btOk()->click();
    }));
    resize(980, 640);
}

void TFGastos::gastoChanged()
{
    Dataset &g = datos().ZGasto;
    // Re-entry is blocked with m_inChange while the supplier fill below may change the row again.
    // An inactive or empty dataset has no fields to compare.
    if (m_inChange || !g.isActive() || g.isEmpty())
        return;
    m_inChange = true;
    bool refresh = false;
    try {
        const QVariant origen = g.field(QStringLiteral("ORIGEN")).value();
        // A change is any difference from the cached value. For example, picking supplier 12
        // instead of 7 sets m_origen to 12, and the supplier's data are filled only while editing
        // and when 12 is not null.
        if (origen != m_origen) {
            m_origen = origen;
            if (g.isEditing() && !origen.isNull()) {
                Dataset &prov = datos().ZBscProve;
                // The supplier list is opened on demand so that locate can search it. When no row
                // has that ID, the expense is left as it is.
                if (!prov.isActive())
                    prov.open();
                if (prov.locate(QStringLiteral("ID"), origen))
                    ponProveedor(g, prov);
            }
            refresh = true;
        }
        const QVariant pagado = g.field(QStringLiteral("PAGADO")).value();
        if (pagado != m_pagadoValue) {
            m_pagadoValue = pagado; // the record dates it; the window only shows the lock
            refresh = true;
        }
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    }
    m_inChange = false;
    if (refresh)
        QTimer::singleShot(0, this, [this] { actualizaControles(); });
}

void TFGastos::bloqueo()
{
    // The lock follows the check box as shown: supplier and payment method become read-only, and
    // the due date and the whole amounts group are disabled. The paid date and expense type stay
    // editable.
    const bool paid = m_pagado->isChecked();
    m_proveedor->setControlReadOnly(paid);
    m_fpago->setControlReadOnly(paid);
    m_vencimiento->setEnabled(!paid);
    m_importes->setEnabled(!paid);
}

void TFGastos::actualizaControles()
{
    // The base refresh runs first, and bloqueo then applies the paid lock on top of it.
    TMyForm::actualizaControles();
    bloqueo();
}

void TFGastos::showEvent(QShowEvent *event)
{
    pageControl()->setCurrentIndex(0);
    try {
        Dataset &prov = datos().ZBscProve;
        // The supplier list is refreshed when open, or opened otherwise, and the two catalogues
        // are opened if closed. Any failure here is ignored so the window still shows.
        prov.isActive() ? prov.refresh() : prov.open();
        for (Dataset *ds : {&datos().ZFPago, &datos().ZTipoGasto})
            if (!ds->isActive())
                ds->open();
    } catch (const std::exception &) {
    }
    Dataset &g = datos().ZGasto;
    // The cache is primed from the record being shown, so the first row change compares against
    // its values and not against empty ones.
    m_origen = g.isActive() && !g.isEmpty() ? g.field(QStringLiteral("ORIGEN")).value() : QVariant();
    m_pagadoValue = g.isActive() && !g.isEmpty() ? g.field(QStringLiteral("PAGADO")).value() : QVariant();
    actualizaControles();
    TMyForm::showEvent(event);
}

void TFGastos::abreRegistro(const QString &argument)
{
    try {
        if (argument == QLatin1String("new")) {
            nuevoGasto();
        } else if (buscaGasto(argument.toInt())) {
            datos().ZGasto.edit(); // expenses open in edit, as from their list
        } else {
            mensaje(txt(4235).arg(argument));
        }
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        mensaje(e.message());
    }
    // This refresh runs after every outcome above, so the lock matches whichever record is now
    // current.
    actualizaControles();
}

bool TFGastos::guardar()
{
    // The controls are refreshed whether or not the save succeeded, and the base result is passed
    // on unchanged.
    const bool ok = TMyForm::guardar();
    actualizaControles();
    return ok;
}

// A new expense goes through the same path as opening one with the argument "new".
void TFGastos::nuevo() { abreRegistro(QStringLiteral("new")); }

TFGastos::~TFGastos() = default;

} // namespace quorvel
