/*
 * Drives the remittance window: header fields bound to the shared ZRemesa record, and under them a
 * grid over a private read-only query of the sales invoices whose REMESA is the current
 * remittance's ID. Each button handler checks its preconditions, gathers input through the
 * replaceable asks() callbacks, then hands the real work to a banking function through paso, which
 * shows refusals and reloads the invoice grid. Invoice operations need a saved remittance, so
 * remesaGuardada saves a record still being typed before they run. Button enabling is recomputed
 * on every reload, after each save and on control updates.
 */
#include "TFRemesa.h"

#include "BoundControls.h"
#include "CatalogueWindows.h"
#include "TFBuscarFactura.h"
#include "banking/Remittances.h"
#include "banking/SepaFileError.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/DBGrid.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "browse/TFDlg.h"
#include "data/DatasetModel.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "reports/ReportFormat.h"
#include "reports/TInformes.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QString money(qint64 cents) { return reports::formatMoney(Decimal(static_cast<long long>(cents)).dividedBy(100, 2)); }

// A labelled grid of controls inside a small dialog's panel.
QGridLayout *panelGrid(TFDlg &dlg)
{
    // Column 1 holds the controls and takes the spare width, leaving column 0 at the width of its
    // captions.
    auto *grid = new QGridLayout(dlg.panel());
    grid->setColumnStretch(1, 1);
    return grid;
}

QLabel *keptLabel(const QString &text, QWidget *parent)
{
    // The keepText property and word wrap let the long explanatory line keep its text and break
    // across the dialog's width.
    auto *l = new QLabel(text, parent);
    l->setProperty("keepText", true);
    l->setWordWrap(true);
    return l;
}

// The date the customer signed the mandate that a debit needs: not after the collection.
std::optional<QDate> askSignatureDate(QWidget *parent, const MandateRequest &request, const QDate &collection)
{
    ModalDialog<TFDlg> dlg(parent, QStringLiteral("FFirmaMandato"));
    dlg->setWindowTitle(QStringLiteral("4470"));
    QGridLayout *grid = panelGrid(*dlg.get());
    grid->addWidget(keptLabel(txt(4471).arg(request.customerName, request.iban), dlg->panel()), 0, 0, 1, 2);
    // The suggested date is today unless the collection is earlier: with a collection due next
    // week today is offered, with one due yesterday that day is offered. An invalid collection
    // date leaves today and sets no upper limit.
    auto *date = new QDateEdit(collection.isValid() ? qMin(QDate::currentDate(), collection) : QDate::currentDate(),
                               dlg->panel());
    date->setObjectName(QStringLiteral("edFirma"));
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The cap keeps the signature from falling after the debit it authorises is collected.
    if (collection.isValid())
        date->setMaximumDate(collection);
    grid->addWidget(new QLabel(QStringLiteral("4174"), dlg->panel()), 1, 0);
    grid->addWidget(date, 1, 1);
    // Cancelling yields nullopt, which the caller passes back to the banking code in place of a
    // date.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return date->date();
}

// The format by the save dialog's filter; its extension added when the name has none.
std::optional<TFRemesa::FileChoice> askFileToWrite(QWidget *parent)
{
    // Each filter text is paired with the format it writes and its file suffix; filter order and
    // array order must match, since a filter's index in the list picks its offer.
    struct Offer
    {
        int filter;
        SepaFormat format;
        const char *suffix;
    };
    static const Offer offers[] = {
        {4474, SepaFormat::Pain008v8, "xml"}, {4475, SepaFormat::Pain008, "xml"}, {4476, SepaFormat::Norma1914, "txt"}};
    QStringList filters;
    for (const Offer &o : offers)
        filters << txt(o.filter);
    ModalDialog<QFileDialog> dlg(parent, txt(438), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dlg->setAcceptMode(QFileDialog::AcceptSave);
    dlg->setNameFilters(filters);
    dlg->selectNameFilter(filters.first()); // the current XML message, as banks ask
    dlg->setDefaultSuffix(QStringLiteral("xml"));
    // Switching filters changes the suffix the dialog itself appends; a filter not found in the
    // list falls back to the first offer, the same rule used when reading the final choice below.
    QObject::connect(dlg.get(), &QFileDialog::filterSelected, dlg.get(), [d = dlg.get(), filters](const QString &f) {
        d->setDefaultSuffix(QLatin1String(offers[qMax(0, int(filters.indexOf(f)))].suffix));
    });
    if (dlg.exec() != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        return std::nullopt;
    const Offer &o = offers[qMax(0, int(filters.indexOf(dlg->selectedNameFilter())))];
    TFRemesa::FileChoice choice{dlg->selectedFiles().first(), o.format};
    // Only a name with no suffix at all is extended, so "remesa" under the third filter becomes
    // "remesa.txt" while "remesa.dat" is kept as typed.
    if (QFileInfo(choice.path).suffix().isEmpty())
        choice.path += QLatin1Char('.') + QLatin1String(o.suffix);
    return choice;
}

// The reason, day and fee of a returned debit.
std::optional<DebitReturn> askDebitReturn(QWidget *parent, int invoiceId, const QString &number)
{
    ModalDialog<TFDlg> dlg(parent, QStringLiteral("FDevolucion"));
    dlg->setWindowTitle(QStringLiteral("4467"));
    QGridLayout *grid = panelGrid(*dlg.get());
    grid->addWidget(keptLabel(txt(4479).arg(number), dlg->panel()), 0, 0, 1, 2);
    auto *reason = new QComboBox(dlg->panel());
    reason->setObjectName(QStringLiteral("cbMotivo"));
    // Reasons come from the database; each item shows code and description but stores only the
    // code, which becomes DebitReturn::reason.
    for (const ReturnReason &r : returnReasons(datos().db()))
        reason->addItem(r.code + QStringLiteral(" — ") + r.description, r.code);
    auto *date = new QDateEdit(QDate::currentDate(), dlg->panel());
    date->setObjectName(QStringLiteral("edFecha"));
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto *fee = new QDoubleSpinBox(dlg->panel());
    fee->setObjectName(QStringLiteral("edGastos"));
    fee->setDecimals(2);
    // The fee is limited to 0 through 9999.99 with two decimals.
    fee->setRange(0, 9999.99);
    fee->setSuffix(QStringLiteral(" €"));
    grid->addWidget(new QLabel(QStringLiteral("4477"), dlg->panel()), 1, 0);
    grid->addWidget(reason, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("108"), dlg->panel()), 2, 0);
    grid->addWidget(date, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("4478"), dlg->panel()), 3, 0);
    grid->addWidget(fee, 3, 1);
    // With no reasons in the database the combo stays at index -1, and that counts as a cancel
    // even when the dialog was accepted.
    if (dlg.exec() != QDialog::Accepted || reason->currentIndex() < 0)
        return std::nullopt;
    DebitReturn r;
    r.invoice = invoiceId;
    r.reason = reason->currentData().toString();
    r.date = date->date();
    r.fee = fee->value();
    return r;
}

QList<int> askPendingInvoices(QWidget *parent)
{
    ModalDialog<TFBuscarFacPend> dlg(parent);
    QStringList leftOut;
    // Invoices that could not be offered are listed with their number, name and the reason they
    // were left out, so the user sees why they are missing from the search.
    for (const LeftOutInvoice &i : invoicesLeftOutOfRemittances(datos().db()))
        leftOut << QStringLiteral("%1 (%2): %3").arg(i.number, i.name, i.reason);
    dlg->setApartadas(leftOut);
    // A cancelled search returns an empty list, which btAddFacClick takes as nothing to add.
    return dlg.exec() == QDialog::Accepted ? dlg->seleccionadas() : QList<int>();
}

QString askBankReturnFile(QWidget *parent)
{
    // An empty string comes back when the user cancels; btImportarClick stops on it.
    return QFileDialog::getOpenFileName(parent, txt(4468),
                                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), txt(4167));
}

QToolButton *actionButton(QWidget *parent, const char *name, const QString &icon, int caption, int hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(themeIcon(icon));
    b->setText(QString::number(caption));
    b->setToolTip(txt(hint));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Text sits beside the icon and the button stays flat until hovered.
    b->setAutoRaise(true);
    return b;
}

} // namespace

TFRemesa::Asks &TFRemesa::asks()
{
    // A single instance is built on first use with the real dialogs; assigning one of its members
    // replaces that question for every window from then on, which is how tests answer without
    // dialogs.
    static Asks a{askPendingInvoices, askSignatureDate, askFileToWrite, askDebitReturn, askBankReturnFile};
    return a;
}

TFRemesa::TFRemesa(QWidget *parent) : TMyForm(parent, QStringLiteral("FRemesa"))
{
    setWindowTitle(QStringLiteral("436"));
    Dataset *r = &datos().ZRemesa;
    setActiveSource(r);
    // The invoice query belongs to this window rather than to the shared data module, and reads
    // the VFACTURAS_VENTAS view named as its catalog key.
    m_facturas = std::make_unique<Dataset>(&datos().db(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZFacturas"));
    m_facturas->setCatalogKey(QStringLiteral("VFACTURAS_VENTAS"));

    QTabWidget *pages = pageControl();
    auto *page = new QWidget(pages);
    page->setObjectName(QStringLiteral("tsRemesa"));
    pages->addTab(page, QStringLiteral("436"));
    auto *layout = new QVBoxLayout(page);

    auto *gbCab = new QGroupBox(QStringLiteral("436"), page);
    gbCab->setObjectName(QStringLiteral("gbCabecera"));
    auto *cg = new QGridLayout(gbCab);
    auto *descripcion = bound<DBEdit>(gbCab, r, "DESCRIPCION");
    auto *fecha = bound<DBDate>(gbCab, r, "FECHA");
    fecha->setMinimumWidth(130);
    auto *cuenta = bound<DBLookupCombo>(gbCab, r, "CUENTA", QStringLiteral("DBCuenta"));
    cuenta->setList(&datos().ZCuentas, QStringLiteral("ID"), QStringLiteral("IBAN"), QStringLiteral("76"));
    cuenta->setPicker(catalogPicker(QStringLiteral("TFCuentas")));
    cuenta->pickButton()->setObjectName(QStringLiteral("btCuentas"));
    cuenta->pickButton()->setToolTip(txt(173));
    auto *sufijo = bound<DBEdit>(gbCab, r, "SUFIJO");
    sufijo->setMaximumWidth(70);
    cg->addWidget(caption(gbCab, 70, descripcion), 0, 0);
    cg->addWidget(descripcion, 0, 1, 1, 3);
    cg->addWidget(caption(gbCab, 108, fecha), 0, 4);
    cg->addWidget(fecha, 0, 5);
    cg->addWidget(caption(gbCab, 64, cuenta), 1, 0);
    cg->addWidget(cuenta, 1, 1, 1, 3);
    cg->addWidget(caption(gbCab, 2039, sufijo), 1, 4);
    cg->addWidget(sufijo, 1, 5, Qt::AlignLeft);
    cg->setColumnStretch(1, 1);
    layout->addWidget(gbCab);

    auto *gbFac = new QGroupBox(QStringLiteral("40"), page);
    gbFac->setObjectName(QStringLiteral("gbFacturas"));
    auto *fl = new QVBoxLayout(gbFac);
    auto *bar = new QHBoxLayout;
    m_btAddFac = actionButton(gbFac, "btAddFac", QStringLiteral("list-add"), 170, 4462);
    m_btDelFac = actionButton(gbFac, "btDelFac", QStringLiteral("list-remove"), 4169, 4463);
    m_btRefreshFac = actionButton(gbFac, "btRefreshFac", QStringLiteral("view-refresh"), 433, 4464);
    m_btPrint = actionButton(gbFac, "btPrint", QStringLiteral("document-print"), 109, 4465);
    m_btDisk = actionButton(gbFac, "btDisk", QStringLiteral("document-save-as"), 4170, 4466);
    m_btDevolucion = actionButton(gbFac, "btDevolucion", QStringLiteral("edit-undo"), 4171, 4467);
    m_btImportar = actionButton(gbFac, "btImportar", QStringLiteral("document-import"), 4172, 4468);
    for (QToolButton *b : {m_btAddFac, m_btDelFac, m_btRefreshFac, m_btPrint})
        bar->addWidget(b);
    bar->addStretch();
    for (QToolButton *b : {m_btDisk, m_btDevolucion, m_btImportar})
        bar->addWidget(b);
    fl->addLayout(bar);
    m_grid = new DBGrid(gbFac);
    m_grid->setObjectName(QStringLiteral("smDBGridFac"));
    m_grid->setDataset(m_facturas.get());
    fl->addWidget(m_grid, 1);
    layout->addWidget(gbFac, 1);

    connect(m_btAddFac, &QToolButton::clicked, this, guarded(this, &TFRemesa::btAddFacClick));
    connect(m_btDelFac, &QToolButton::clicked, this, guarded(this, &TFRemesa::btDelFacClick));
    connect(m_btRefreshFac, &QToolButton::clicked, this, guarded(this, &TFRemesa::btRefreshFacClick));
    connect(m_btPrint, &QToolButton::clicked, this, guarded(this, &TFRemesa::btPrintClick));
    connect(m_btDisk, &QToolButton::clicked, this, guarded(this, &TFRemesa::btDiskClick));
    connect(m_btDevolucion, &QToolButton::clicked, this, guarded(this, &TFRemesa::btDevolucionClick));
    connect(m_btImportar, &QToolButton::clicked, this, guarded(this, &TFRemesa::btImportarClick));

    // The model over the invoice query is kept for its signals: whenever the query's rows are
    // reset the buttons are recomputed.
    m_signals = std::make_unique<DatasetModel>(m_facturas.get());
    connect(m_signals.get(), &DatasetModel::rowsReset, this, guarded([this] { actualizaBotones(); }));
    resize(980, 620);
}

TFRemesa::~TFRemesa() = default;

int TFRemesa::remesaId() const
{
    Dataset &r = datos().ZRemesa;
    // An inserted record has no ID yet, so it counts as unsaved and gives 0, like an inactive or
    // empty dataset.
    if (!r.isActive() || r.isEmpty() || r.state() == Dataset::State::Insert)
        return 0;
    return r.field(QStringLiteral("ID")).asInteger();
}

bool TFRemesa::remesaGuardada()
{
    Dataset &r = datos().ZRemesa;
    if (!r.isActive())
        return false;
    // A record being edited or inserted is saved first, and a failed save stops here so nothing is
    // attached to an unsaved remittance. After a successful save the ID is read again, so a fresh
    // insert now yields its new ID.
    if (r.isEditing() && !guardar())
        return false;
    return remesaId() > 0;
}

void TFRemesa::cargaFacturas()
{
    Dataset &f = *m_facturas;
    // The query is closed and its SQL set again on every load, so a load after moving to another
    // remittance uses the new ID.
    f.close();
    f.setSql(QStringLiteral("SELECT * FROM VFACTURAS_VENTAS WHERE REMESA = :REMESA ORDER BY FECHA, NUMDOCU"));
    const int id = remesaId();
    // While the remittance is unsaved the parameter is -1 instead of 0, so invoices whose REMESA
    // is 0 are never listed.
    f.setParam(QStringLiteral("REMESA"), id > 0 ? id : -1);
    f.open();
    datos().configuraCampos(f);
    // Columns are built only on the first load, while the grid has none; later loads reuse them
    // and only recompute the footers.
    if (m_grid->gridColumnCount() == 0) {
        struct Column
        {
            const char *field;
            int title;
            int width;
        };
        static const Column columns[] = {{"NUMDOCU", 44, 110}, {"FECHA", 108, 90}, {"NOMBRE", 42, 230},
                                         {"CUENTA", 64, 215},  {"TOTAL", 74, 110}, {"F_COBRO", 4173, 100}};
        for (const Column &c : columns) {
            GridColumn g;
            g.field = QLatin1String(c.field);
            g.title = QString::number(c.title);
            g.width = c.width;
            g.money = g.field == QLatin1String("TOTAL");
            m_grid->addColumn(g);
        }
        m_grid->setFooterVisible(true);
        // The footer sums the TOTAL column and counts the invoices under NUMDOCU.
        m_grid->setFooterKind(m_grid->columnOfField(QStringLiteral("TOTAL")), FooterKind::Sum);
        m_grid->setFooterKind(m_grid->columnOfField(QStringLiteral("NUMDOCU")), FooterKind::Count);
    }
    m_grid->recalcFooters();
    actualizaBotones();
}

void TFRemesa::actualizaBotones()
{
    // Adding needs only an existing record, since btAddFacClick saves an unsaved one first;
    // refresh and import need a saved ID; the row actions also need at least one listed invoice.
    const bool open = datos().ZRemesa.isActive() && !datos().ZRemesa.isEmpty();
    const bool saved = remesaId() > 0;
    const bool rows = m_facturas->isActive() && !m_facturas->isEmpty();
    m_btAddFac->setEnabled(open);
    m_btRefreshFac->setEnabled(saved);
    m_btImportar->setEnabled(saved);
    for (QToolButton *b : {m_btDelFac, m_btPrint, m_btDisk, m_btDevolucion})
        b->setEnabled(saved && rows);
    // This overrides what the loop just gave printing: it also needs a report host to exist.
    m_btPrint->setEnabled(saved && rows && TInformes::instance());
}

void TFRemesa::actualizaControles()
{
    TMyForm::actualizaControles();
    actualizaBotones();
}

void TFRemesa::showEvent(QShowEvent *event)
{
    pageControl()->setCurrentIndex(0);
    // The account list behind the CUENTA lookup is opened on the first show and refreshed on later
    // ones; it and the invoice load run in separate attempt calls.
    attempt([] {
        Dataset &cuentas = datos().ZCuentas;
        cuentas.isActive() ? cuentas.refresh() : cuentas.open();
    });
    attempt([this] { cargaFacturas(); });
    TMyForm::showEvent(event);
}

bool TFRemesa::guardar()
{
    // Buttons are refreshed after the base save because a first save turns remesaId from 0 into
    // the new ID.
    const bool ok = TMyForm::guardar();
    actualizaBotones();
    return ok;
}

void TFRemesa::abreRegistro(const QString &argument)
{
    attempt([&] {
        // "new" starts a new remittance; any other argument is taken as an ID, and text that is
        // not a number becomes 0 through toInt.
        if (argument == QLatin1String("new"))
            nuevaRemesa(datos());
        else if (!buscaRemesa(datos(), argument.toInt()))
            mensaje(txt(4436).arg(argument));
    });
    attempt([this] { cargaFacturas(); });
    // Controls and buttons are updated whatever the lookup gave, so they match the record that is
    // now current.
    actualizaControles();
}

void TFRemesa::paso(const std::function<void()> &step)
{
    // RemittanceRefused and other runtime errors become a message; a database error is rethrown
    // untouched, and any other exception also leaves.
    try {
        step();
    } catch (const RemittanceRefused &refused) {
        mensaje(refused.message());
    } catch (const fb::DbError &) {
        throw; // the error boundary reports it (and reconnects)
    } catch (const std::runtime_error &e) {
        mensaje(QString::fromUtf8(e.what()));
    }
    // Reached after success or a shown message, so the grid and buttons show what the step
    // changed; a rethrown error skips it.
    cargaFacturas();
}

void TFRemesa::btAddFacClick()
{
    // Saving first gives the remittance an ID for the added invoices to point at.
    if (!remesaGuardada())
        return;
    const QList<int> ids = asks().pendingInvoices(this);
    if (ids.isEmpty())
        return;
    // The header's collection date is read once, before the step, and handed to every
    // signature-date question so each date is capped by it.
    const QDate collection = datos().ZRemesa.field(QStringLiteral("FECHA")).value().toDate();
    paso([&] {
        // The lambda is how addInvoicesToRemittance asks the user, through asks(), for a mandate's
        // signature date.
        addInvoicesToRemittance(datos().db(), remesaId(), ids, [this, collection](const MandateRequest &request) {
            return asks().signatureDate(this, request, collection);
        });
    });
}

void TFRemesa::btDelFacClick()
{
    Dataset &f = *m_facturas;
    if (!f.isActive() || f.isEmpty())
        return;
    // The current row's ID identifies the invoice, and the user confirms by its trimmed number.
    const int invoice = f.field(QStringLiteral("ID")).asInteger();
    if (!Confirm(txt(4168).arg(f.field(QStringLiteral("NUMDOCU")).asString().trimmed())))
        return;
    paso([&] { removeInvoiceFromRemittance(datos().db(), remesaId(), invoice); });
}

void TFRemesa::btRefreshFacClick() { cargaFacturas(); }

void TFRemesa::btPrintClick()
{
    if (TInformes *host = TInformes::instance(); host && remesaId() > 0)
        host->muestraRemesa(remesaId());
}

void TFRemesa::btDiskClick()
{
    // With an empty list nothing is saved or asked; the user is told instead.
    if (!m_facturas->isActive() || m_facturas->isEmpty()) {
        mensaje(txt(439));
        return;
    }
    if (!remesaGuardada())
        return;
    const std::optional<FileChoice> choice = asks().fileToWrite(this);
    if (!choice)
        return;
    RemittanceFileOptions options;
    options.format = choice->format;
    options.invoiceLabel = txt(44);
    QStringList said;
    // Messages from the file writers are collected rather than shown one by one, to be shown
    // together if writing fails.
    options.onMessage = [&said](const QString &text) { said << text; };
    // Given the result of writing, it asks with the path, the debit count and the total (money
    // turns the cents into units); its yes or no is what deliverRemittanceFile gets back from this
    // callback.
    const auto handedToBank = [&choice](const RemittanceFileResult &written) {
        return Confirm(
            txt(4473).arg(QDir::toNativeSeparators(choice->path)).arg(written.debits).arg(money(written.totalCents)) +
            QStringLiteral("\n\n") + txt(4472));
    };
    paso([&] {
        // SepaFileError is caught inside the step, so it is shown here with the collected messages
        // and paso still reloads the invoices afterwards.
        try {
            deliverRemittanceFile(datos().db(), remesaId(), choice->path, options, handedToBank);
        } catch (const SepaFileError &e) {
            // The writers name every debit that keeps the file from being made.
            mensaje(said.isEmpty() ? QString::fromUtf8(e.what()) : said.join(QLatin1Char('\n')));
        }
    });
}

void TFRemesa::btDevolucionClick()
{
    Dataset &f = *m_facturas;
    if (!f.isActive() || f.isEmpty())
        return;
    // The return is recorded against the grid's current invoice, identified by ID and shown to the
    // user by its trimmed number.
    const std::optional<DebitReturn> r = asks().debitReturn(this, f.field(QStringLiteral("ID")).asInteger(),
                                                            f.field(QStringLiteral("NUMDOCU")).asString().trimmed());
    // A cancelled dialog records nothing and does not reload the grid.
    if (r)
        paso([&] { recordReturn(datos().db(), *r); });
}

void TFRemesa::btImportarClick()
{
    const QString path = asks().bankReturnFile(this);
    // An empty path means the open dialog was cancelled.
    if (path.isEmpty())
        return;
    paso([&] {
        // The file is read first and then applied; the summary counts the invoices in
        // imported.invoices and lists the skipped entries under their own heading.
        const ImportedReturns imported = importBankReturns(datos().db(), readBankReturnFile(path));
        QString text = txt(4165).arg(imported.invoices.size());
        if (!imported.skipped.isEmpty())
            text += QStringLiteral("\n\n") + txt(4166) + QLatin1Char('\n') + imported.skipped.join(QLatin1Char('\n'));
        Aviso(text);
    });
}

} // namespace quorvel
