/*
 * Edits one sales document, an invoice or a quote as chosen at construction, over a header dataset
 * and a lines dataset that stay fixed for the window's lifetime. The constructor builds the pages
 * through the construye methods and then listens to both datasets. Header row changes go to
 * headerChanged, which compares fields against the values snapshot stored and schedules either
 * calcula or actualizaControles. Line state changes drive the line tool buttons and the OK/Cancel
 * buttons. actualizaControles works out read-only flags, visible VAT and surcharge slots and
 * button availability from the current header row. guardar commits editors, posts lines then the
 * header and writes the cache; the PDF and mail actions call it first so they work from the stored
 * document.
 */
#include "TFDocVenta.h"
#include "browse/Attempt.h"

#include "BoundControls.h"
#include "CatalogueWindows.h"
#include "LineGrid.h"
#include "NotesBox.h"
#include "Pickers.h"
#include "TFBuscarDoc.h"
#include "TFDirFac.h"
#include "TFEditMail.h"
#include "TFMail.h"
#include "VatCauseCombo.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/BusyIndicator.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "core/DocumentHeader.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Parties.h"
#include "core/Totals.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/DatasetModel.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "documents/PdfDocuments.h"
#include "reports/ReportRegistry.h"
#include "reports/TInformes.h"

#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// Builds an auto-raised tool button that takes no focus, so clicking it leaves the focus in the
// grid or edit the user was typing in. The tooltip is the hint text, with the shortcut added in
// parentheses when one is given: hint text "X" with "F2" gives "X (F2)".
QToolButton *toolButton(QWidget *parent, const char *name, const QString &icon, int hint, const QString &shortcut = {})
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(themeIcon(icon));
    b->setToolTip(shortcut.isEmpty() ? txt(hint) : txt(hint) + QStringLiteral(" (") + shortcut + QLatin1Char(')'));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A dataset counts as pending only while it is active and either holds cached updates not yet
// written or is in edit with modified fields. An inactive dataset never counts.
bool pending(const Dataset &ds) { return ds.isActive() && (ds.updatesPending() || (ds.isEditing() && ds.modified())); }

// A missing field reads as 0.0, so the slot loop in actualizaControles treats an absent field like
// a zero amount and hides its slot.
double amount(const Dataset &ds, const char *field)
{
    const Field *f = ds.findField(QLatin1String(field));
    return f ? f->asFloat() : 0.0;
}

} // namespace

// The invoice flag picks the form name, the header dataset and the lines dataset; every later
// method works through m_header and m_lines, never through the datasets by name.
TFDocVenta::TFDocVenta(QWidget *parent, bool invoice)
    : TMyForm(parent, invoice ? QStringLiteral("FFacturaVenta") : QStringLiteral("FPresupuestoVenta")),
      m_invoice(invoice), m_header(invoice ? &datos().ZCab : &datos().ZPres),
      m_lines(invoice ? &datos().ZLin : &datos().ZLinPres)
{
    setWindowTitle(QString::number(invoice ? 44 : 78));
    setActiveSource(m_header);
    // construye must run before the line signals are connected, because lineState indexes
    // m_lineButtons, which construyeLineas fills.
    construye();
    m_headerSignals = std::make_unique<DatasetModel>(m_header);
    // A row change while editing goes to headerChanged. A reset, or a return to Browse, takes a
    // new snapshot so the next comparison starts from the values just loaded or saved.
    connect(m_headerSignals.get(), &DatasetModel::rowChanged, this, guarded([this] { headerChanged(); }));
    connect(m_headerSignals.get(), &DatasetModel::rowsReset, this, guarded([this] { snapshot(); }));
    connect(m_headerSignals.get(), &DatasetModel::stateChanged, this, guarded([this](Dataset::State s) {
        if (s == Dataset::State::Browse)
            snapshot();
    }));
    m_lineSignals = std::make_unique<DatasetModel>(m_lines);
    // The indexes follow the order of lineActions: 4 and 5 (confirm and cancel line) show only
    // while a line is in edit, and 2 and 3 (edit and delete) are enabled only when there is at
    // least one line. Reordering that table changes which buttons these lines control.
    const auto lineState = [this] {
        const bool editing = m_lines->isEditing();
        m_lineButtons[4]->setVisible(editing);
        m_lineButtons[5]->setVisible(editing);
        const bool any = m_lines->isActive() && !m_lines->isEmpty();
        m_lineButtons[2]->setEnabled(any);
        m_lineButtons[3]->setEnabled(any);
    };
    connect(m_lineSignals.get(), &DatasetModel::stateChanged, this, lineState);
    // Line state also refreshes the window's own buttons, so a line posted into the cache brings
    // up OK and Cancel through ActiveSourceStateChange.
    connect(m_lineSignals.get(), &DatasetModel::stateChanged, this, guarded([this] { ActiveSourceStateChange(); }));
    connect(m_lineSignals.get(), &DatasetModel::rowsReset, this, lineState);
    connect(m_lineSignals.get(), &DatasetModel::rowInserted, this, lineState);
    connect(m_lineSignals.get(), &DatasetModel::rowRemoved, this, lineState);
    resize(1120, 760);
}

// The document page (customer, document data, lines, totals), the notes page and the buttons.
void TFDocVenta::construye()
{
    // The document page is the first tab, and showEvent selects index 0 on every show.
    QTabWidget *pages = pageControl();
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsDocumento"));
    pages->addTab(page, QString::number(m_invoice ? 44 : 78));
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    pageLayout->setSpacing(8);
    // Customer and address on the left; reference, dates and payment on the right.
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    // Stretch 3 to 2 gives the customer box the larger share of the top row.
    top->addWidget(construyeCliente(page), 3);
    top->addWidget(construyeDocumento(page), 2);
    pageLayout->addLayout(top);
    // construyeLineas sets m_lineBar and m_grid as members, so it must run before they are added
    // to the layout.
    construyeLineas(page);
    pageLayout->addWidget(m_lineBar);
    pageLayout->addWidget(m_grid, 1);
    pageLayout->addLayout(construyeTotales(page));
    // The notes page is added after the document page, which makes it the second tab.
    construyeNotas(pages);
    construyeBotones();
}

QGroupBox *TFDocVenta::construyeCliente(QWidget *page)
{
    Dataset *h = m_header;
    auto *gbCli = new QGroupBox(QStringLiteral("42"), page);
    gbCli->setObjectName(QStringLiteral("gbCliente"));
    auto *cg = new QGridLayout(gbCli);
    cg->setHorizontalSpacing(8);
    m_codCli = new QLineEdit(gbCli);
    m_codCli->setObjectName(QStringLiteral("edCodCli"));
    m_codCli->setPlaceholderText(txt(4218));
    m_codCli->setToolTip(txt(4219));
    m_codCli->setMaximumWidth(110);
    // The combo is bound to ORIGEN and lists ZBscCli by ID with NOMBRE shown. Choosing a customer
    // writes ORIGEN, and headerChanged then copies the customer's data into the header.
    m_cliente = bound<DBLookupCombo>(gbCli, h, "ORIGEN", QStringLiteral("DBCliente"));
    m_cliente->setList(&datos().ZBscCli, QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("76"));
    m_cliente->setRefreshOnDrop(true);
    m_cliente->setPicker(pickerChooser(QStringLiteral("TFBuscarCliente")));
    m_cliente->pickButton()->setObjectName(QStringLiteral("btCli"));
    m_cliente->pickButton()->setToolTip(txt(173) + QStringLiteral(" (F4)"));
    // WidgetShortcut makes F4 fire only while the combo itself has the focus, so F4 elsewhere in
    // the window is left to other controls.
    auto *f4 = new QShortcut(QKeySequence(Qt::Key_F4), m_cliente->combo(), nullptr, nullptr, Qt::WidgetShortcut);
    connect(f4, &QShortcut::activated, this, guarded(this, &TFDocVenta::eligeCliente));
    m_btDir = toolButton(gbCli, "btDir", QStringLiteral("mail-mark-unread"), 164);
    // For a quote the address button's tooltip is replaced with the same text the customer pick
    // button uses.
    if (!m_invoice)
        m_btDir->setToolTip(txt(173));
    // The icon set by toolButton is replaced here; the address button also takes Tab focus, unlike
    // the other tool buttons.
    m_btDir->setIcon(themeIcon(QStringLiteral("go-home"), {QStringLiteral("user-home")}));
    m_btDir->setFocusPolicy(Qt::TabFocus);
    connect(m_btDir, &QToolButton::clicked, this, guarded(this, &TFDocVenta::editaDireccion));
    // The address is read-only here and changes only through the dialog that editaDireccion opens.
    m_direccion = bound<DBMemo>(gbCli, h, "DIRECCION");
    m_direccion->setControlReadOnly(true);
    m_direccion->setFocusPolicy(Qt::NoFocus);
    // Height for four text lines plus 12 pixels of frame: a line spacing of 16 gives 76 pixels.
    m_direccion->setFixedHeight(m_direccion->fontMetrics().lineSpacing() * 4 + 12);
    auto *cif = bound<DBEdit>(gbCli, h, "CIF");
    cif->setControlReadOnly(true);
    cif->setFocusPolicy(Qt::NoFocus);
    cg->addWidget(caption(gbCli, 4220), 0, 0);
    auto *cliRow = new QHBoxLayout;
    cliRow->addWidget(m_codCli);
    cliRow->addWidget(m_cliente, 1);
    cliRow->addWidget(m_btDir);
    cg->addLayout(cliRow, 0, 1);
    cg->addWidget(caption(gbCli, 4221), 1, 0);
    cg->addWidget(cif, 1, 1);
    cg->addWidget(caption(gbCli, 164), 2, 0, Qt::AlignRight | Qt::AlignTop);
    cg->addWidget(m_direccion, 2, 1);
    cg->setColumnStretch(1, 1);
    return gbCli;
}

QGroupBox *TFDocVenta::construyeDocumento(QWidget *page)
{
    Dataset *h = m_header;
    auto *gbDoc = new QGroupBox(QString::number(m_invoice ? 44 : 78), page);
    gbDoc->setObjectName(QStringLiteral("gbDocumento"));
    m_sideGrid = new QGridLayout(gbDoc);
    m_sideGrid->setHorizontalSpacing(8);
    // NUMDOCU is shown read-only, while NUMERO can be typed; ActiveSourceStateChange shows NUMERO
    // only while the document is inserted and NUMDOCU otherwise.
    m_numdocu = bound<DBEdit>(gbDoc, h, "NUMDOCU");
    m_numdocu->setControlReadOnly(true);
    m_numdocu->setFocusPolicy(Qt::NoFocus);
    m_numero = bound<DBNumber>(gbDoc, h, "NUMERO");
    m_numero->setToolTip(txt(4222));
    m_fecha = bound<DBDate>(gbDoc, h, "FECHA");
    m_fecha->setMinimumWidth(130);
    m_numdocu->setMinimumWidth(130);
    m_fpago = bound<DBLookupCombo>(gbDoc, h, "FORMAPAGO", QStringLiteral("DBLFPago"));
    m_fpago->setList(&datos().ZFPago, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"), QStringLiteral("76"));
    m_fpago->setRefreshOnDrop(true);
    m_fpago->setPicker(catalogPicker(QStringLiteral("TFFormaPago")));
    m_fpago->pickButton()->setObjectName(QStringLiteral("btFPago"));
    // The account edit and its caption sit in m_pCuenta, so actualizaControles can hide both at
    // once when the payment method is not a receipt.
    m_cuenta = bound<DBEdit>(gbDoc, h, "CUENTA");
    m_pCuenta = new QWidget(gbDoc);
    m_pCuenta->setObjectName(QStringLiteral("pCuenta"));
    auto *pc = new QHBoxLayout(m_pCuenta);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->addWidget(caption(m_pCuenta, 64, m_cuenta));
    pc->addWidget(m_cuenta, 1);
    m_sideGrid->addWidget(caption(gbDoc, 4223, m_numdocu), 0, 0);
    m_sideGrid->addWidget(m_numdocu, 0, 1);
    m_sideGrid->addWidget(m_numero, 0, 2);
    m_sideGrid->addWidget(caption(gbDoc, 4224, m_fecha), 1, 0);
    m_sideGrid->addWidget(m_fecha, 1, 1);
    m_sideGrid->addWidget(caption(gbDoc, 4225, m_fpago), 3, 0);
    m_sideGrid->addWidget(m_fpago, 3, 1, 1, 3);
    m_sideGrid->addWidget(m_pCuenta, 4, 0, 1, 4);
    m_sideGrid->setColumnStretch(1, 1);
    m_sideGrid->setColumnStretch(3, 1);
    m_headerBox = gbDoc;
    return gbDoc;
}

// The line tool bar and the grid.
void TFDocVenta::construyeLineas(QWidget *page)
{
    m_lineBar = new QWidget(page);
    m_lineBar->setObjectName(QStringLiteral("pnLineas"));
    auto *lb = new QHBoxLayout(m_lineBar);
    lb->setContentsMargins(0, 0, 0, 0);
    lb->setSpacing(2);
    auto *linesTitle = new QLabel(QStringLiteral("4226"), m_lineBar);
    QFont bold = linesTitle->font();
    bold.setBold(true);
    linesTitle->setFont(bold);
    lb->addWidget(linesTitle);
    lb->addSpacing(12);
    // The order of this table sets each button's index in m_lineButtons, which the constructor's
    // lineState relies on (2 edit, 3 delete, 4 confirm, 5 cancel).
    const struct
    {
        const char *name;
        const char *icon;
        int hint;
        const char *keys;
        void (TFDocVenta::*slot)();
    } lineActions[] = {
        {"btInsLin", "list-add", 4227, "Ins", &TFDocVenta::insertaLinea},
        {"btAddLin", "go-down", 170, "", &TFDocVenta::addLinea},
        {"btEdit", "document-edit", 171, "F2", &TFDocVenta::editaLinea},
        {"btDel", "list-remove", 172, "Ctrl+Supr", &TFDocVenta::borraLinea},
        {"btOkLin", "dialog-ok-apply", 4228, "", &TFDocVenta::confirmaLinea},
        {"btNoLin", "edit-undo", 4229, "", &TFDocVenta::cancelaLinea},
    };
    for (const auto &a : lineActions) {
        QToolButton *b = toolButton(m_lineBar, a.name, QLatin1String(a.icon), a.hint, QLatin1String(a.keys));
        // Each button calls its member slot through guarded, the same wrapper used for every other
        // handler in this window.
        connect(b, &QToolButton::clicked, this, guarded(this, a.slot));
        lb->addWidget(b);
        m_lineButtons.append(b);
    }
    lb->addStretch();
    m_grid = new LineGrid(page);
    m_grid->setDataset(m_lines);
    m_grid->setLineColumns();
    // A pick request from a grid cell comes back with the field's name, and pickLine decides by
    // that name which chooser to open.
    m_grid->pickRequested = [this](const QString &field) { pickLine(field); };
    // WidgetWithChildrenShortcut lets Ctrl+Delete work from the grid's cell editors too; when the
    // content is fixed, borraLinea explains why nothing happens.
    auto *delLine = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), m_grid, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
    connect(delLine, &QShortcut::activated, this, guarded(this, &TFDocVenta::borraLinea));
}

// Bases, VAT and surcharge per rate; discount, charges, withholding and total.
QHBoxLayout *TFDocVenta::construyeTotales(QWidget *page)
{
    Dataset *h = m_header;
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    m_gbIva = new QGroupBox(QStringLiteral("116"), page);
    m_gbIva->setObjectName(QStringLiteral("gbIva"));
    auto *ig = new QGridLayout(m_gbIva);
    ig->setVerticalSpacing(3);
    ig->addWidget(caption(m_gbIva, 4212), 0, 0);
    ig->addWidget(caption(m_gbIva, 4205), 0, 1);
    ig->addWidget(caption(m_gbIva, 4213), 0, 2);
    m_gbRecargo = new QGroupBox(QStringLiteral("122"), page);
    m_gbRecargo->setObjectName(QStringLiteral("gbRecargo"));
    auto *rg = new QGridLayout(m_gbRecargo);
    rg->setVerticalSpacing(3);
    rg->addWidget(caption(m_gbRecargo, 4214), 0, 0);
    rg->addWidget(caption(m_gbRecargo, 4215), 0, 1);
    // Four rate slots, n = 1..4, bound to BASED1, IVA1, IMPIVA1, RE1, IMPRE1 and so on; slot n
    // sits in row n of both grids, since row 0 holds the captions.
    for (int n = 1; n <= 4; ++n) {
        const QByteArray s = QByteArray::number(n);
        auto *base = bound<DBMoney>(m_gbIva, h, ("BASED" + s).constData());
        auto *rate = bound<DBNumber>(m_gbIva, h, ("IVA" + s).constData());
        auto *vat = bound<DBMoney>(m_gbIva, h, ("IMPIVA" + s).constData());
        auto *reRate = bound<DBNumber>(m_gbRecargo, h, ("RE" + s).constData());
        auto *re = bound<DBMoney>(m_gbRecargo, h, ("IMPRE" + s).constData());
        for (DbControl *c :
             {static_cast<DbControl *>(base), static_cast<DbControl *>(rate), static_cast<DbControl *>(vat),
              static_cast<DbControl *>(reRate), static_cast<DbControl *>(re)}) {
            // Every slot control is read-only and takes no focus, because its values come only
            // from the calculation.
            c->setControlReadOnly(true);
            c->widget()->setFocusPolicy(Qt::NoFocus);
        }
        rate->setMaximumWidth(60);
        reRate->setMaximumWidth(60);
        ig->addWidget(base, n, 0);
        ig->addWidget(rate, n, 1);
        ig->addWidget(vat, n, 2);
        rg->addWidget(reRate, n, 0);
        rg->addWidget(re, n, 1);
        // m_slotIva[n-1] holds three widgets and m_slotRe[n-1] two; actualizaControles walks them
        // by index 0..3 and reads the fields with suffix index + 1.
        m_slotIva.append({base, rate, vat});
        m_slotRe.append({reRate, re});
    }
    // The stretch on row 5, below the four slot rows, keeps the visible slots packed at the top
    // when some are hidden.
    ig->setRowStretch(5, 1);
    rg->setRowStretch(5, 1);
    bottom->addWidget(m_gbIva, 3);
    bottom->addWidget(m_gbRecargo, 2);

    auto *gbTot = new QGroupBox(QStringLiteral("4216"), page);
    gbTot->setObjectName(QStringLiteral("gbTotales"));
    auto *tg = new QGridLayout(gbTot);
    tg->setVerticalSpacing(3);
    auto *dto = bound<DBNumber>(gbTot, h, "DTO");
    auto *impdto = bound<DBMoney>(gbTot, h, "IMPDTO");
    auto *concepto1 = bound<DBEdit>(gbTot, h, "CONCEPTO1");
    auto *gasto1 = bound<DBMoney>(gbTot, h, "GASTO1");
    auto *concepto2 = bound<DBEdit>(gbTot, h, "CONCEPTO2");
    auto *gasto2 = bound<DBMoney>(gbTot, h, "GASTO2");
    auto *basedes = bound<DBMoney>(gbTot, h, "BASEDES");
    auto *impiva = bound<DBMoney>(gbTot, h, "IMPIVA");
    auto *impre = bound<DBMoney>(gbTot, h, "IMPRE");
    auto *irpf = bound<DBNumber>(gbTot, h, "IRPF");
    auto *impirpf = bound<DBMoney>(gbTot, h, "IMPIRPF");
    m_total = bound<DBMoney>(gbTot, h, "TOTAL");
    // A percentage with its two decimals: "12,75".
    for (DBNumber *percent : {dto, irpf}) {
        percent->setMaxLength(6);
        percent->setMaximumWidth(64);
    }
    concepto1->setPlaceholderText(txt(4230));
    concepto2->setPlaceholderText(txt(4230));
    // The derived amounts are read-only; only the percentages, charges, concepts and causes can be
    // typed in this box.
    for (DbControl *c :
         {static_cast<DbControl *>(impdto), static_cast<DbControl *>(basedes), static_cast<DbControl *>(impiva),
          static_cast<DbControl *>(impre), static_cast<DbControl *>(impirpf), static_cast<DbControl *>(m_total)}) {
        c->setControlReadOnly(true);
        c->widget()->setFocusPolicy(Qt::NoFocus);
    }
    // Each charge belongs to no VAT rate: the user says why it carries none (not subject unless
    // told otherwise), which the invoice's legend and its registration record follow.
    auto *causa1 = vatCauseCombo(gbTot, h, "CAUSA_GASTO1", 4141);
    auto *causa2 = vatCauseCombo(gbTot, h, "CAUSA_GASTO2", 4141);
    for (DBCombo *c : {causa1, causa2})
        c->setToolTip(QStringLiteral("4140"));
    // The document's own cause for its lines without VAT whose product gives none.
    auto *causa = vatCauseCombo(gbTot, h, "CALIFICACION_EXENTA", 4061);
    causa->setToolTip(QStringLiteral("4064"));
    // These are the totals controls the user may edit; actualizaControles turns them all read-only
    // together when contenidoFijo is true.
    m_totalsEditable = {dto, irpf, concepto1, gasto1, causa1, concepto2, gasto2, causa2, causa};
    QFont big = m_total->font();
    big.setBold(true);
    // The total is shown 35% larger and bold: a 10-point font becomes 13.5 points. Its caption
    // takes the same font below.
    big.setPointSizeF(big.pointSizeF() * 1.35);
    m_total->setFont(big);
    m_total->setMinimumHeight(m_total->fontMetrics().height() + 10);
    tg->addWidget(caption(gbTot, 4204, dto), 0, 0);
    tg->addWidget(dto, 0, 1);
    tg->addWidget(impdto, 0, 2);
    tg->addWidget(concepto1, 1, 0, 1, 2);
    tg->addWidget(gasto1, 1, 2);
    tg->addWidget(concepto2, 2, 0, 1, 2);
    tg->addWidget(gasto2, 2, 2);
    auto *causeTitle = new QLabel(QStringLiteral("4060"), gbTot);
    causeTitle->setToolTip(QStringLiteral("4140"));
    tg->addWidget(causeTitle, 0, 3, Qt::AlignLeft | Qt::AlignBottom);
    tg->addWidget(causa1, 1, 3);
    tg->addWidget(causa2, 2, 3);
    tg->addWidget(caption(gbTot, 4231, irpf), 3, 0);
    tg->addWidget(irpf, 3, 1);
    tg->addWidget(impirpf, 3, 2);
    tg->addWidget(caption(gbTot, 4063, causa), 4, 0);
    tg->addWidget(causa, 4, 1, 1, 3);
    auto *sums = new QGridLayout;
    sums->setVerticalSpacing(3);
    sums->addWidget(caption(gbTot, 4212, basedes), 0, 0);
    sums->addWidget(basedes, 0, 1);
    sums->addWidget(caption(gbTot, 116, impiva), 1, 0);
    sums->addWidget(impiva, 1, 1);
    sums->addWidget(caption(gbTot, 4232, impre), 2, 0);
    sums->addWidget(impre, 2, 1);
    QLabel *totalLabel = caption(gbTot, 4206, m_total);
    totalLabel->setFont(big);
    sums->addWidget(totalLabel, 3, 0);
    sums->addWidget(m_total, 3, 1);
    // The sums column spans the five rows 0..4 in column 4, beside the discount, charges,
    // withholding and cause rows.
    tg->addLayout(sums, 0, 4, 5, 1);
    tg->setColumnStretch(2, 1);
    tg->setColumnStretch(3, 1);
    tg->setColumnStretch(4, 2);
    tg->setColumnMinimumWidth(4, 240);
    bottom->addWidget(gbTot, 6);
    return bottom;
}

void TFDocVenta::construyeNotas(QTabWidget *pages)
{
    Dataset *h = m_header;
    auto *notes = new QWidget(pages);
    notes->setObjectName(QStringLiteral("tsNotas"));
    auto *nl = new QVBoxLayout(notes);
    // The notes page holds a single notes box bound to the header's OBSERVACIONES field.
    nl->addWidget(new NotesBox(notes, h, QStringLiteral("OBSERVACIONES"), 69, QStringLiteral("btTexto")));
    pages->addTab(notes, QStringLiteral("69"));
}

// The PDF, documents and mail buttons, and the keys that save.
void TFDocVenta::construyeBotones()
{
    m_btPdf = new QPushButton(themeIcon(QStringLiteral("application-pdf"), {QStringLiteral("x-office-document")}),
                              QStringLiteral("360"), this);
    m_btPdf->setObjectName(QStringLiteral("btPdf"));
    m_btDoc = new QPushButton(themeIcon(QStringLiteral("folder-documents"), {QStringLiteral("folder")}),
                              QStringLiteral("544"), this);
    m_btDoc->setObjectName(QStringLiteral("btDoc"));
    // The document picker receives the document kind, chosen by isInvoice, together with the
    // header's ID and its customer ID from ORIGEN.
    connect(m_btDoc, &QPushButton::clicked, this, guarded([this] {
        openDocumentPicker(this, isInvoice() ? doc::kInvoice : doc::kQuote,
                           m_header->field(QStringLiteral("ID")).asInteger(),
                           m_header->field(QStringLiteral("ORIGEN")).asInteger());
    }));
    m_btEMail = new QPushButton(themeIcon(QStringLiteral("mail-send"), {QStringLiteral("mail-message-new")}),
                                QStringLiteral("4233"), this);
    m_btEMail->setObjectName(QStringLiteral("btEnvEMail"));
    // autoDefault is turned off so Enter in the window never triggers these buttons; each one goes
    // into the window's button bar.
    for (QPushButton *b : {m_btPdf, m_btDoc, m_btEMail}) {
        b->setAutoDefault(false);
        addToButtonBar(b);
    }
    connect(m_btPdf, &QPushButton::clicked, this, guarded(this, &TFDocVenta::generaPdf));
    connect(m_btEMail, &QPushButton::clicked, this, guarded(this, &TFDocVenta::enviaPorCorreo));

    // Ctrl+Return and Ctrl+Enter (keypad) both save. The click happens only while OK is visible,
    // that is, while there is something to save.
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    auto *save2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    for (QShortcut *s : {save, save2})
        connect(s, &QShortcut::activated, this, guarded([this] {
            if (btOk()->isVisible())
                btOk()->click();
        }));
    // editingFinished also fires when the focus leaves. isModified limits the lookup to text the
    // user typed, since muestraCodigoCliente clears the flag after writing the code itself.
    connect(m_codCli, &QLineEdit::editingFinished, this, guarded([this] {
        if (m_codCli->isModified())
            buscaClientePorCodigo();
    }));
}

QWidget *TFDocVenta::addToButtonBar(QWidget *button)
{
    // Without a pnBotones child, or with a layout that is not a QHBoxLayout, the button is left
    // unplaced but is still returned.
    if (auto *bar = findChild<QWidget *>(QStringLiteral("pnBotones"))) {
        if (auto *layout = qobject_cast<QHBoxLayout *>(bar->layout())) {
            // Before the stretch that pushes the window's own buttons to the right.
            int at = 0;
            // Skips the leading widget items up to the first non-widget item: with [a, b, stretch,
            // OK, Cancel], at ends at 2, so the new button goes right after b.
            while (at < layout->count() && layout->itemAt(at)->widget())
                ++at;
            layout->insertWidget(at, button);
        }
    }
    return button;
}

// With no record nothing is locked. An invoice is locked when COBRADO is 1; a quote is locked when
// PASA_A holds a non-null, nonzero value, so a null PASA_A leaves it open.
bool TFDocVenta::bloqueado() const
{
    if (!m_header->isActive() || m_header->isEmpty())
        return false;
    if (m_invoice)
        return m_header->field(QStringLiteral("COBRADO")).asInteger() == 1;
    return !m_header->field(QStringLiteral("PASA_A")).isNull() &&
           m_header->field(QStringLiteral("PASA_A")).asInteger() != 0;
}

bool TFDocVenta::hayCambios() const { return pending(*m_header) || pending(*m_lines); }

// Stores the header values that headerChanged compares against. With no record, all of them become
// null QVariants and m_fija becomes false.
void TFDocVenta::snapshot()
{
    if (!m_header->isActive() || m_header->isEmpty()) {
        m_origen = m_serie = m_cobrado = m_formaPago = m_gasto1 = m_gasto2 = m_recargo = QVariant();
        m_fija = false;
        return;
    }
    const auto &fija = commercialHooks().esFacturaFija;
    // Only an invoice that is not being inserted can be fixed, and only when the esFacturaFija
    // hook is set and returns true for this header, so a new invoice is never fixed.
    m_fija = m_invoice && m_header->state() != Dataset::State::Insert && fija && fija(*m_header);
    m_origen = m_header->field(QStringLiteral("ORIGEN")).value();
    m_serie = m_header->field(QStringLiteral("SERIE")).value();
    m_cobrado = m_header->field(QStringLiteral("COBRADO")).value();
    m_formaPago = m_header->field(QStringLiteral("FORMAPAGO")).value();
    m_gasto1 = m_header->field(QStringLiteral("GASTO1")).value();
    m_gasto2 = m_header->field(QStringLiteral("GASTO2")).value();
    m_recargo = m_header->field(QStringLiteral("RECARGO")).value();
}

// What the header's own changes set off: the customer copied in, the lock of a collected invoice,
// the rectification group of series R, and a new total when the charges or the surcharge change.
void TFDocVenta::headerChanged()
{
    // m_inChange stops re-entry: ponCliente writes header fields, and each write sends another
    // rowChanged while this call is still running.
    if (m_inChange || !m_header->isActive() || m_header->isEmpty())
        return;
    // A row change outside edit is navigation or a reload, so the baseline is taken again instead
    // of reacting to the difference.
    if (!m_header->isEditing()) {
        snapshot();
        return;
    }
    m_inChange = true;
    bool refresh = false;
    bool recompute = false;
    try {
        const QVariant origen = m_header->field(QStringLiteral("ORIGEN")).value();
        if (origen != m_origen) {
            m_origen = origen;
            if (!origen.isNull()) {
                Dataset &cli = datos().ZBscCli;
                if (!cli.isActive())
                    cli.open();
                // If the customer is not found, the list is refreshed once and searched again (the
                // comma operator runs refresh before the second locate), so a customer added since
                // the list was opened is still found.
                if (cli.locate(QStringLiteral("ID"), origen) ||
                    (cli.refresh(), cli.locate(QStringLiteral("ID"), origen))) {
                    ponCliente(*m_header, cli, m_invoice);
                    recompute = true; // a customer without VAT or with surcharge changes the lines' slots
                }
            }
            // The controls are refreshed even when ORIGEN became null, so the code, address button
            // and mail state follow the change.
            refresh = true;
        }
        const QVariant serie = m_header->field(QStringLiteral("SERIE")).value();
        if (serie != m_serie) {
            m_serie = serie;
            refresh = true;
        }
        const QVariant cobrado = m_header->field(QStringLiteral("COBRADO")).value();
        if (cobrado != m_cobrado) {
            m_cobrado = cobrado; // the record dates it; the window only shows the lock
            refresh = true;
        }
        // A method paid by bank receipt shows the account panel.
        if (const QVariant fp = m_header->field(QStringLiteral("FORMAPAGO")).value(); fp != m_formaPago) {
            m_formaPago = fp;
            refresh = true;
        }
        // Each pair is a field name and the stored value for it; a change in either charge or in
        // RECARGO means the totals must be calculated again.
        for (auto [name, last] :
             {std::pair{"GASTO1", &m_gasto1}, std::pair{"GASTO2", &m_gasto2}, std::pair{"RECARGO", &m_recargo}}) {
            const QVariant v = m_header->field(QLatin1String(name)).value();
            if (v != *last) {
                *last = v;
                recompute = true;
            }
        }
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    }
    // The guard is cleared before scheduling, so the deferred calcula may itself write fields and
    // be seen by headerChanged again.
    m_inChange = false;
    // Deferred with a zero timer so the calculation runs after the current change notification
    // finishes, not inside it. It checks editing again because the edit may have been posted or
    // cancelled by then. Recompute takes precedence over refresh, since calcula ends with
    // actualizaControles anyway.
    if (recompute)
        QTimer::singleShot(0, this, [this] {
            if (m_header->isActive() && m_header->isEditing())
                calcula();
        });
    else if (refresh)
        QTimer::singleShot(0, this, [this] { actualizaControles(); });
}

// Invoices use calculo and quotes calculoPresupuestos. The controls are refreshed even when the
// calculation stopped with an error.
void TFDocVenta::calcula()
{
    try {
        if (m_invoice)
            calculo();
        else
            calculoPresupuestos();
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    }
    actualizaControles();
}

void TFDocVenta::muestraCodigoCliente()
{
    // Leaves alone a code that the user is still typing, so a refresh in the middle of typing does
    // not overwrite it.
    if (m_codCli->hasFocus() && m_codCli->isModified())
        return;
    QString code;
    if (m_header->isActive() && !m_header->isEmpty() && !m_header->field(QStringLiteral("ORIGEN")).isNull()) {
        // The code is looked up only when ZBscCli is open; otherwise the field is left empty.
        const QVariant c =
            datos().ZBscCli.isActive()
                ? datos().ZBscCli.lookup(QStringLiteral("ID"), m_header->field(QStringLiteral("ORIGEN")).value(),
                                         QStringLiteral("CODIGO"))
                : QVariant();
        code = c.toString();
    }
    m_codCli->setText(code);
    // Cleared so that the next editingFinished does not take this programmatic text for a typed
    // code.
    m_codCli->setModified(false);
}

void TFDocVenta::buscaClientePorCodigo()
{
    // The flag is cleared before any work, so a second editingFinished for the same text does not
    // repeat the lookup.
    const QString code = m_codCli->text().trimmed();
    m_codCli->setModified(false);
    // An empty code does nothing: it does not clear the customer already chosen. Nor can the
    // customer change while the content is fixed.
    if (code.isEmpty() || contenidoFijo())
        return;
    Dataset &cli = datos().ZBscCli;
    try {
        if (!cli.isActive())
            cli.open();
        // The search is case-insensitive, and on a miss the list is refreshed once before the code
        // is reported as unknown.
        if (!cli.locate(QStringLiteral("CODIGO"), code, Dataset::CaseInsensitive)) {
            cli.refresh();
            if (!cli.locate(QStringLiteral("CODIGO"), code, Dataset::CaseInsensitive)) {
                // Unknown code: the message names it, and the focus returns with the text selected
                // so it can be typed over.
                mensaje(txt(4234).arg(code));
                m_codCli->setFocus();
                m_codCli->selectAll();
                return;
            }
        }
        const QVariant id = cli.field(QStringLiteral("ID")).value();
        // The same customer again starts no edit, so the header stays unmodified.
        if (id == m_header->field(QStringLiteral("ORIGEN")).value())
            return;
        if (!m_header->isEditing())
            m_header->edit();
        m_header->field(QStringLiteral("ORIGEN")).setValue(id); // headerChanged copies the customer
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        mensaje(e.message());
    }
}

void TFDocVenta::eligeCliente() { m_cliente->pick(); }

void TFDocVenta::editaDireccion()
{
    // The address dialog opens on the header; its OK is disabled when the content is fixed, so the
    // address can be viewed but not changed.
    ModalDialog<TFDirFac> dlg(this, *m_header, m_invoice);
    dlg->setOkEnabled(!contenidoFijo());
    dlg.exec();
}

void TFDocVenta::actualizaControles()
{
    TMyForm::actualizaControles();
    const bool active = m_header->isActive() && !m_header->isEmpty();
    const bool locked = bloqueado();
    // flag reads a header field as an integer and returns 0 when there is no record, so the groups
    // below fall back to their no-record state.
    const auto flag = [this, active](const char *f) {
        return active ? m_header->field(QLatin1String(f)).asInteger() : 0;
    };
    // contenidoFijo controls the customer, date, totals and lines, while bloqueado controls only
    // the payment method and m_vencimiento.
    const bool fixed = contenidoFijo();
    m_cliente->setControlReadOnly(fixed);
    m_codCli->setReadOnly(fixed);
    m_codCli->setFocusPolicy(fixed ? Qt::NoFocus : Qt::StrongFocus);
    m_fecha->setControlReadOnly(fixed);
    m_btDir->setEnabled(active);
    m_fpago->setControlReadOnly(locked);
    // m_vencimiento is adjusted only when set; nothing in this window creates it.
    if (m_vencimiento)
        m_vencimiento->setControlReadOnly(locked);
    for (DbControl *c : m_totalsEditable)
        c->setControlReadOnly(fixed);
    m_lineBar->setEnabled(!fixed);
    m_grid->setLinesEditable(active && !fixed);
    // The grid's VAT column is read-only when the header's IVA flag is 0. The VAT group shows when
    // there is no record or IVA is 1, the surcharge group only with a record whose RECARGO is 1.
    m_grid->setVatReadOnly(active && flag("IVA") == 0);
    m_gbIva->setVisible(!active || flag("IVA") == 1);
    m_gbRecargo->setVisible(active && flag("RECARGO") == 1);
    // A VAT slot shows when its base or its VAT is nonzero, a surcharge slot when its amount is:
    // BASED2 = 100 with IMPIVA2 = 21 shows slot 2, while an all-zero slot is hidden.
    for (int n = 0; n < 4; ++n) {
        const QByteArray s = QByteArray::number(n + 1);
        const bool base = active && (amount(*m_header, ("BASED" + s).constData()) != 0 ||
                                     amount(*m_header, ("IMPIVA" + s).constData()) != 0);
        for (QWidget *w : m_slotIva[n])
            w->setVisible(base);
        const bool re = active && amount(*m_header, ("IMPRE" + s).constData()) != 0;
        for (QWidget *w : m_slotRe[n])
            w->setVisible(re);
    }
    // The account is shown for a payment method that is a direct debit.
    bool recibo = false;
    // The account panel needs ZFPago open and the method's RECIBO equal to 1; with no method, or
    // with the list closed, it stays hidden.
    if (active && !m_header->field(QStringLiteral("FORMAPAGO")).isNull()) {
        Dataset &fp = datos().ZFPago;
        if (fp.isActive())
            recibo = fp.lookup(QStringLiteral("ID"), m_header->field(QStringLiteral("FORMAPAGO")).value(),
                               QStringLiteral("RECIBO"))
                         .toInt() == 1;
    }
    m_pCuenta->setVisible(recibo);
    // The account is an Enter stop only while it is needed and empty: Enter must not carry a
    // product code typed ahead into it.
    m_cuenta->setProperty("enterSkip", !(recibo && m_header->field(QStringLiteral("CUENTA")).isNull()));
    // Mail, PDF and documents: their windows are built elsewhere and registered there.
    m_email = active && !m_header->field(QStringLiteral("ORIGEN")).isNull()
                  ? buscaMailCli(m_header->field(QStringLiteral("ORIGEN")).asInteger())
                  : QString();
    // A PDF value above zero means a document is already stored, which disables the PDF button and
    // lets mail go without making one.
    const bool hasPdf = active && m_header->field(QStringLiteral("PDF")).asInteger() > 0;
    // The PDF is made on the way when there is none yet, so only the address is needed.
    m_btEMail->setEnabled(active && !m_email.isEmpty() && (hasPdf || TInformes::instance()));
    m_btEMail->setToolTip(m_email);
    m_btPdf->setEnabled(reports::pdfGenerationAvailable() && active && !hasPdf);
    m_btDoc->setEnabled(isModuleWindowRegistered(QStringLiteral("TFBuscarDoc")) && active);
    // ActiveSourceStateChange runs last so its choices of which buttons are visible override
    // anything set above.
    muestraCodigoCliente();
    actualizaPropios();
    ActiveSourceStateChange();
}

void TFDocVenta::ActiveSourceStateChange()
{
    TMyForm::ActiveSourceStateChange();
    // m_numero is still null while the base class runs this during construction, before construye
    // has made it.
    if (!m_numero)
        return; // still being built
    // Changes waiting in the cache (a failed save, a line posted) keep OK and Cancel at hand.
    if (m_header->state() == Dataset::State::Browse && hayCambios()) {
        // The window's own finish and new buttons give way to OK and Cancel, with OK as the
        // default so Enter saves.
        btFin()->hide();
        btNuevo()->hide();
        btOk()->show();
        btNo()->show();
        btOk()->setDefault(true);
    }
    const bool inserting = m_header->state() == Dataset::State::Insert;
    // A number may be typed by hand while the document is new; afterwards its reference shows.
    m_numero->setVisible(inserting);
    m_numdocu->setVisible(!inserting);
    for (QPushButton *b : {m_btPdf, m_btDoc, m_btEMail})
        b->setVisible(!inserting);
}

void TFDocVenta::showEvent(QShowEvent *event)
{
    // Each show starts on the document page.
    pageControl()->setCurrentIndex(0);
    try {
        Dataset &cli = datos().ZBscCli;
        // The customer list is refreshed on every show, so customers added elsewhere appear in the
        // combo.
        cli.isActive() ? cli.refresh() : cli.open();
        if (!datos().ZFPago.isActive())
            datos().ZFPago.open();
        QStringList rates;
        Dataset &emp = datos().ZEmp;
        if (!emp.isActive())
            emp.open();
        // The grid's VAT rates come from the ZEmp fields that exist and are not null: with only
        // the general and reduced rates set, the grid gets two.
        for (const char *f : {"IVA_GENERAL", "IVA_REDUCIDO", "IVA_SUPERREDUCIDO"}) {
            const Field *field = emp.findField(QLatin1String(f));
            if (field && !field->isNull())
                rates.append(field->asString());
        }
        m_grid->setVatRates(rates);
        m_grid->setVatCauses(causasIva(datos().db()));
    } catch (const std::exception &) {
        // The window still shows the document; the lists are read again on the next show.
    }
    // The snapshot is taken after the lists are loaded, so the first headerChanged compares
    // against the record as shown.
    snapshot();
    actualizaControles();
    TMyForm::showEvent(event);
    // Only a new, unlocked document puts the focus on the customer code.
    if (m_header->state() == Dataset::State::Insert && !bloqueado())
        m_codCli->setFocus(Qt::TabFocusReason);
}

void TFDocVenta::generaPdf()
{
    // An empty or new record does nothing; the button is hidden while inserting in any case.
    if (m_header->isEmpty() || m_header->state() == Dataset::State::Insert)
        return;
    // The PDF shows the document as stored: what is being edited is saved first.
    if ((m_header->isEditing() || m_lines->isEditing() || hayCambios()) && !guardar())
        return;
    const int id = m_header->field(QStringLiteral("ID")).asInteger();
    QString failures;
    {
        // The busy indicator ends with this scope, before any message or question is shown.
        const BusyScope busy(txt(547), this);
        // generatePdfs returns the text of any failures, and an empty string means every PDF was
        // made.
        failures = reports::generatePdfs(QString::number(id), m_invoice ? QStringLiteral("FV") : QStringLiteral("PV"));
    }
    try {
        buscaDocumento(id); // VENTAS.PDF now names the new document
    } catch (const std::exception &) {
        // The window keeps what it shows; the list shows the PDF mark.
    }
    // After the reread, the snapshot and controls follow the new PDF value, which disables the PDF
    // button.
    snapshot();
    actualizaControles();
    if (!failures.isEmpty()) {
        mensaje(failures);
        return;
    }
    // Say where the PDF is and offer to open it.
    const int pdf = m_header->field(QStringLiteral("PDF")).asInteger();
    // With no PDF recorded there is nothing to point to, so the method stops quietly.
    if (pdf <= 0)
        return;
    try {
        if (const std::optional<DocumentRow> row = readDocument(datos().db(), pdf)) {
            const QString path = documentPath(*row);
            // The path is shown with native separators; on confirmation it opens in the desktop's
            // default handler.
            if (Confirm(txt(4264).arg(QDir::toNativeSeparators(path))))
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        }
    } catch (const std::exception &) {
        // The PDF is made and listed; only its place could not be read.
    }
}

void TFDocVenta::enviaPorCorreo()
{
    if (m_header->isEmpty() || m_header->state() == Dataset::State::Insert)
        return;
    // The mail carries the document as stored: what is being edited is saved first.
    if ((m_header->isEditing() || m_lines->isEditing() || hayCambios()) && !guardar())
        return;
    // Without a TInformes instance no PDF can be produced for the mail, so the user is told and
    // nothing is sent.
    TInformes *host = TInformes::instance();
    if (!host) {
        mensaje(txt(3525));
        return;
    }
    const int id = m_header->field(QStringLiteral("ID")).asInteger();
    const QString nombre = m_header->field(QStringLiteral("NOMBRE")).asString();
    const int cliente = m_header->field(QStringLiteral("ORIGEN")).asInteger();
    QString error;
    QString path;
    {
        const BusyScope busy(txt(547), this);
        // currentPdfPath returns an empty path on failure and may fill error with the reason.
        path = currentPdfPath(*host, id, m_invoice ? QStringLiteral("FV") : QStringLiteral("PV"), &error);
    }
    try {
        buscaDocumento(id); // VENTAS.PDF may name a new document
    } catch (const std::exception &) {
        // The window keeps what it shows; the mail goes all the same.
    }
    snapshot();
    actualizaControles();
    if (path.isEmpty()) {
        // Never the invoice mail without the invoice.
        mensaje(error.isEmpty() ? txt(4521).arg(QString()) : error);
        return;
    }
    // The address is the one actualizaControles found for the customer just before.
    enviaMail(m_email, nombre, path, this, cliente);
}

bool TFDocVenta::buscaDocumento(int id) { return m_invoice ? buscaFacturaV(id) : buscaPresupuestoV(id); }

// "new" starts a new invoice or quote; any other argument is read as the document ID to load.
// Errors are shown and the window still takes a new snapshot and refreshes.
void TFDocVenta::abreRegistro(const QString &argument)
{
    try {
        if (argument == QLatin1String("new")) {
            m_invoice ? nuevaFac() : nuevoPres();
        } else if (!buscaDocumento(argument.toInt())) {
            mensaje(txt(4235).arg(argument));
        }
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        mensaje(e.message());
    }
    snapshot();
    actualizaControles();
}

// Called when a save failed because the record had changed. On confirmation, the edits and cached
// changes are dropped and the document is read again by its ID.
void TFDocVenta::ofreceRecargar()
{
    if (!Confirm(txt(4236)))
        return; // the user's edit stays, to be saved again or copied
    // The ID is read before the cancels, so the document to reload is still known.
    const int id = m_header->field(QStringLiteral("ID")).asInteger();
    if (m_lines->isEditing())
        m_lines->cancel();
    if (m_header->isEditing())
        m_header->cancel();
    cancelaDatosCache({m_header, m_lines});
    try {
        if (!buscaDocumento(id))
            mensaje(txt(4237));
    } catch (const std::exception &) {
    }
    snapshot();
}

bool TFDocVenta::guardar()
{
    // Values still in the controls and the grid's cell editor are committed first; one that is
    // refused stops the save.
    if (!DbControl::commitAll(this) || !m_grid->commitEditor())
        return false;
    try {
        // The lines are posted before the header, so both sit in the cache when it is written.
        m_lines->checkBrowseMode();
        m_header->checkBrowseMode();
    } catch (const Abort &) {
        return false;
    } catch (const DatasetError &e) {
        mensaje(e.message());
        return false;
    } catch (const fb::DbError &e) {
        mensaje(e.message());
        return false;
    }
    try {
        // The header and lines caches are written together; any failure leaves the changes
        // pending, which the return value below reports.
        grabaDatosCache({m_header, m_lines});
    } catch (const fb::DbError &e) {
        // Reported by the save, which rolled back and kept the changes.
        if (mapFailureCode(e) == failure::Changed)
            ofreceRecargar();
    } catch (const std::exception &) {
        // Reported by the save or refused by a rule that said why.
    }
    // The database gives each line without VAT its cause, and takes it from a taxed one, as it
    // is stored: the lines are read back so the grid shows what the document will print.
    if (m_header->state() == Dataset::State::Browse && !hayCambios() && m_grid->causesPending()) {
        try {
            buscaDocumento(m_header->field(QStringLiteral("ID")).asInteger());
        } catch (const std::exception &) {
            // Saved all the same; the grid shows the causes when the document is read again.
        }
    }
    actualizaControles();
    // True only when nothing is pending and neither dataset is in edit: a save refused by a rule
    // leaves hayCambios true and returns false.
    return !hayCambios() && !m_header->isEditing() && !m_lines->isEditing();
}

void TFDocVenta::cancelar()
{
    // The cell editor is dropped first so a half-typed value is not posted by the cancel.
    m_grid->dropEditor();
    try {
        if (m_lines->isEditing())
            m_lines->cancel();
        if (m_header->isEditing())
            m_header->cancel();
    } catch (const std::exception &) {
    }
    // The cached changes go after the edits are cancelled, so none of the document's changes stay
    // behind.
    cancelaDatosCache({m_header, m_lines});
    snapshot();
    actualizaControles();
}

// Decides whether the window may close: unchanged or untouched documents close at once, otherwise
// the user chooses to save, discard or stay.
bool TFDocVenta::puedeCerrar()
{
    if (!DbControl::commitAll(this) || !m_grid->commitEditor())
        return false;
    // A new document nobody has started (no customer, no lines) goes without a question.
    const bool untouched = m_header->state() == Dataset::State::Insert &&
                           m_header->field(QStringLiteral("ORIGEN")).isNull() &&
                           (!m_lines->isActive() || m_lines->isEmpty() || (m_lines->recordCount() == 0));
    // With nothing to keep, any open edit is cancelled and the window closes without asking.
    if (!hayCambios() || untouched) {
        if (m_header->isEditing() || m_lines->isEditing())
            cancelar();
        return true;
    }
    // Yes closes only if the save succeeds, No closes only if nothing remains pending after
    // cancelling, and any other answer keeps the window open.
    switch (Question(txt(146))) {
    case QMessageBox::Yes:
        return guardar();
    case QMessageBox::No:
        cancelar();
        return !hayCambios();
    default:
        return false;
    }
}

void TFDocVenta::nuevo()
{
    abreRegistro(QStringLiteral("new"));
    m_codCli->setFocus(Qt::TabFocusReason);
}

// Lines -------------------------------------------------------------------------------------------

void TFDocVenta::insertaLinea()
{
    // The current line is posted before a new one is inserted, and the cursor goes to its ARTICULO
    // cell.
    if (contenidoFijo() || !m_lines->isActive())
        return;
    try {
        m_lines->checkBrowseMode();
        m_lines->insert();
    } catch (const Abort &) {
        return;
    } catch (const DatasetError &e) {
        mensaje(e.message());
        return;
    }
    m_grid->setFocus(Qt::MouseFocusReason);
    m_grid->goToField(QStringLiteral("ARTICULO"));
}

void TFDocVenta::addLinea()
{
    if (contenidoFijo())
        return;
    m_grid->setFocus(Qt::MouseFocusReason);
    // Appending a line is left to the grid, which owns where the new row goes.
    m_grid->addLine();
}

void TFDocVenta::editaLinea()
{
    // There must be a line to edit; the grid takes the focus even when the edit failed.
    if (contenidoFijo() || !m_lines->isActive() || m_lines->isEmpty())
        return;
    try {
        m_lines->edit();
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    }
    m_grid->setFocus(Qt::MouseFocusReason);
}

// m_fija has priority over bloqueado for the message; when neither holds, nothing is said.
void TFDocVenta::explicaBloqueo()
{
    const QString numdocu = m_header->field(QStringLiteral("NUMDOCU")).asString();
    if (m_fija)
        mensaje(txt(3900).arg(numdocu));
    else if (bloqueado())
        mensaje(txt(m_invoice ? 4261 : 4262).arg(numdocu));
}

void TFDocVenta::borraLinea()
{
    if (contenidoFijo()) {
        explicaBloqueo(); // reached by Ctrl+Del: the key says why it does nothing
        return;
    }
    // With no line and none being inserted, there is nothing to delete.
    if (!m_lines->isActive() || (m_lines->isEmpty() && !m_lines->isEditing()))
        return;
    m_grid->dropEditor(); // the cell being typed goes with its line
    try {
        // A new line not yet posted is simply cancelled; a stored line is posted and then removed.
        if (m_lines->state() == Dataset::State::Insert) {
            m_lines->cancel();
        } else {
            m_lines->checkBrowseMode();
            m_lines->remove(); // asks first (record rules)
        }
    } catch (const Abort &) {
        return;
    } catch (const DatasetError &e) {
        mensaje(e.message());
        return;
    }
    // Recalculated after the removal so the totals no longer count the line.
    calcula();
    m_grid->setFocus(Qt::MouseFocusReason);
}

void TFDocVenta::confirmaLinea()
{
    // If the cell editor refuses its value, the line stays in edit.
    if (!m_grid->commitEditor())
        return;
    try {
        if (m_lines->isEditing())
            m_lines->post();
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    }
}

// Cancels only a line in edit; errors from the cancel are swallowed.
void TFDocVenta::cancelaLinea()
{
    try {
        if (m_lines->isEditing())
            m_lines->cancel();
    } catch (const std::exception &) {
    }
}

void TFDocVenta::pickLine(const QString &field)
{
    if (contenidoFijo() || !m_lines->isActive())
        return;
    // The current cell is committed so the field read below holds what was typed.
    m_grid->commitEditor();
    if (field == QLatin1String("ARTICULO")) {
        const QString current = m_lines->isEmpty() ? QString() : m_lines->field(QStringLiteral("ARTICULO")).asString();
        // The article picker opens on the current code; no choice, or the same code, leaves the
        // line untouched.
        const std::optional<QVariant> chosen = pickerChooser(QStringLiteral("TFBuscarArticulo"))(this, current);
        if (!chosen || chosen->toString() == current)
            return;
        try {
            if (!m_lines->isEditing())
                m_lines->edit();
            m_lines->field(QStringLiteral("ARTICULO")).setValue(chosen->toString()); // fills the line
        } catch (const Abort &) {
        } catch (const DatasetError &e) {
            mensaje(e.message());
        }
        // After an article is chosen, the cursor moves to the units cell.
        m_grid->goToField(QStringLiteral("UNIDADES"));
    } else if (field == QLatin1String("DESCRIPCION")) {
        // The text editor needs a line; its title falls back to a fixed text when the line has no
        // description.
        if (m_lines->isEmpty() && !m_lines->isEditing())
            return;
        const QString title = m_lines->field(QStringLiteral("DESCRIPCION")).asString();
        const QString before = m_lines->field(QStringLiteral("TEXTO")).asString();
        const QString text = abreWPModal(m_lines, QStringLiteral("TEXTO"), title.isEmpty() ? txt(4201) : title);
        if (m_lines->field(QStringLiteral("TEXTO")).asString() == before)
            return; // backed out or unchanged: the description stays as typed
        try {
            if (!m_lines->isEditing())
                m_lines->edit();
            // The description is taken from the new text, and an empty result leaves the
            // description as it was.
            const QString description = descripcionDeTexto(text);
            if (!description.isEmpty())
                m_lines->field(QStringLiteral("DESCRIPCION")).setText(description);
        } catch (const Abort &) {
        } catch (const DatasetError &e) {
            mensaje(e.message());
        }
    }
}

// Defined here, where DatasetModel is complete, so the unique_ptr members can destroy their
// models.
TFDocVenta::~TFDocVenta() = default;

} // namespace quorvel
