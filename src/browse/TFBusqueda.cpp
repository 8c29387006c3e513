/*
 * Implements the search list window and the catalogue helpers for its grid. On first show FormShow
 * reads the grid's catalogue entry: title, view, key type, columns, filter fields, quick searches
 * and the saved filter state, whose condition joins the base condition from activosCambiado.
 * ejecutaBusqueda opens ZBusca with the first rows; a single-shot timer then reads the rest in
 * slices through fetchChunk, and listaAbierta runs after each step, finishing sort, positioning,
 * footers and listaCargada once nothing is pending. Work that needs every row first calls
 * esperaCarga, which reads the remainder at once.
 */
#include "TFBusqueda.h"
#include "browse/Attempt.h"

#include "GridExport.h"
#include "RecordGrid.h"
#include "TFFields.h"
#include "TFNewFilter.h"
#include "WindowLayout.h"
#include "base/Icons.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/FormsStore.h"
#include "data/SqlText.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvel {

namespace {

constexpr int kFirstRows = 120;   // enough for the first screen
constexpr int kChunkRows = 4000;  // read at a time afterwards

// Surrounding spaces are ignored before the numeric test, so " 12 " is also taken as a text id.
QString translatedTitle(const QString &title)
{
    bool number = false;
    const int id = title.trimmed().toInt(&number);
    return number ? txt(id) : title;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Grid routines over the catalogue

void columnasDesdeCatalogo(DBGrid &grid, int fixed, bool onlyGlobalVisible)
{
    // The grid gets fixed 22-pixel columns with no field first, then one column per row of
    // ZColGrid as it stands, so it reflects the last grid looked up. With onlyGlobalVisible, rows
    // whose VISIBLE_GLOBAL is not 1 are skipped; a width of zero or less becomes 100.
    TDatos &d = datos();
    grid.clearColumns();
    for (int i = 0; i < fixed; ++i) {
        GridColumn c;
        c.width = 22;
        grid.addColumn(c);
    }
    const QVariantMap &empresa = d.empresa();
    Dataset &cols = d.ZColGrid;
    for (cols.first(); !cols.eof(); cols.next()) {
        if (onlyGlobalVisible && cols.field(QStringLiteral("VISIBLE_GLOBAL")).asInteger() != 1)
            continue;
        GridColumn c;
        c.field = cols.field(QStringLiteral("CAMPO")).asString();
        c.width = cols.field(QStringLiteral("ANCHO")).asInteger();
        if (c.width <= 0)
            c.width = 100;
        c.visible = cols.field(QStringLiteral("VISIBLE")).asInteger() == 1;
        c.idCampo = cols.field(QStringLiteral("IDCAMPO")).asInteger();
        c.money = cols.field(QStringLiteral("MONEDA")).asInteger() == 1;
        c.tipo = cols.field(QStringLiteral("TIPO")).asInteger();
        c.title = cols.field(QStringLiteral("TITULO")).asString();
        // The VAT columns carry their rate in the title.
        static const QStringList bases{QStringLiteral("BASE1"), QStringLiteral("BASE2"), QStringLiteral("BASE3")};
        static const QStringList cuotas{QStringLiteral("IMPIVA1"), QStringLiteral("IMPIVA2"),
                                        QStringLiteral("IMPIVA3")};
        static const QStringList rates{QStringLiteral("IVA_GENERAL"), QStringLiteral("IVA_REDUCIDO"),
                                       QStringLiteral("IVA_SUPERREDUCIDO")};
        // BASEn columns use text 420 and IMPIVAn columns text 421, with "%s" replaced by the
        // company's rate at the same index: BASE2 with IVA_REDUCIDO 10 gets text 420 with "10" in
        // place of "%s". Other columns keep their catalogue title.
        int k = bases.indexOf(c.field);
        const int textId = k >= 0 ? 420 : 421;
        if (k < 0)
            k = cuotas.indexOf(c.field);
        if (k >= 0) {
            const QString rate = QLocale().toString(empresa.value(rates[k]).toDouble(), 'g', 4);
            c.title = QString(txt(textId)).replace(QStringLiteral("%s"), rate);
        }
        // A column with a positive IDCAMPO gets its value list; a failed look-up leaves it without
        // one instead of stopping the build.
        if (!c.lista.isEmpty() || c.idCampo > 0) {
            try {
                c.lista = buscaColumnLista(d, c.idCampo);
            } catch (const std::exception &) {
                c.lista.clear();
            }
        }
        grid.addColumn(c);
    }
}

// Saves each column's field id, visibility and width in on-screen order.
void grabaGrid(DBGrid &grid)
{
    QList<SavedGridColumn> columns;
    for (int c : grid.columnsInViewOrder())
        columns.append({grid.gridColumn(c).idCampo, grid.gridColumnVisible(c), grid.gridColumnWidth(c)});
    grabaColumnas(columns);
}

int primeraColumnaVisible(const DBGrid &grid)
{
    // Columns without a field, such as the fixed ones, are skipped; -1 when no column qualifies.
    for (int c : grid.columnsInViewOrder())
        if (grid.gridColumnVisible(c) && !grid.gridColumn(c).field.isEmpty())
            return c;
    return -1;
}

// ---------------------------------------------------------------------------------------------

TFBusqueda::TFBusqueda(QWidget *parent)
    : QWidget(parent), ZBusca(TDatos::instance() ? &TDatos::instance()->db() : nullptr, Dataset::Kind::ReadOnlyQuery,
                              QStringLiteral("ZBusca"))
{
    FFiltro = new TFiltroDinamico(this);
    // Every open centres one-character string fields and then runs the data module's AfterOpen on
    // the dataset.
    ZBusca.afterOpen = [](Dataset &ds) {
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.field(i).type() == FieldType::String && ds.field(i).size() == 1)
                ds.field(i).setAlignment(Qt::AlignHCenter);
        if (TDatos *d = TDatos::instance())
            d->AfterOpen(ds);
    };
    buildUi();
    // A current-row change and appended rows refresh only the navigator label; a reset of the rows
    // also refreshes the buttons.
    m_signals = std::make_unique<DatasetModel>(&ZBusca);
    connect(m_signals.get(), &DatasetModel::currentRowChanged, this, guarded([this] { actualizaNavegador(); }));
    connect(m_signals.get(), &DatasetModel::rowsReset, this, guarded([this] {
        actualizaNavegador();
        actualizaAcciones();
    }));
    connect(m_signals.get(), &DatasetModel::rowsAppended, this, guarded([this] { actualizaNavegador(); }));
    // Zero interval and single shot: each slice runs after pending events and is restarted by
    // listaAbierta only while rows remain, so the window keeps responding between slices.
    m_fetchTimer.setInterval(0);
    m_fetchTimer.setSingleShot(true);
    connect(&m_fetchTimer, &QTimer::timeout, this, guarded(this, &TFBusqueda::fetchChunk));
    actualizaAcciones();
}

TFBusqueda::~TFBusqueda()
{
    // The timer is stopped and the grid detached so no slice runs and the grid holds no pointer to
    // ZBusca while the members are destroyed.
    m_fetchTimer.stop();
    m_grid->setDataset(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Showing

void TFBusqueda::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows keep the loaded configuration; FormShow runs only on the first.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFBusqueda::FormShow()
{
    // FTipoDoc is cleared on every configuration, so PDF output stays disabled until it is set
    // again.
    FTipoDoc.clear();
    TDatos *d = TDatos::instance();
    bool found = false;
    if (d && d->isConnected()) {
        try {
            // A catalogue error is shown and treated as no entry found.
            found = buscaGrid(*d, objectName(), gridName());
        } catch (const std::exception &e) {
            mensaje(QString::fromUtf8(e.what()));
        }
    }
    // Without an entry the view, columns and filters stay as they were; only the title label,
    // filter panel and buttons are refreshed.
    if (found) {
        Dataset &g = d->ZGrid;
        setWindowTitle(translatedTitle(g.field(QStringLiteral("TITULO")).asString()));
        FVista = g.field(QStringLiteral("VISTA")).asString().trimmed();
        FGrupoInformes = g.field(QStringLiteral("GRUPO_INFORMES")).asInteger();
        FTipoClave = g.field(QStringLiteral("TIPO_CLAVE")).asString().trimmed();
        FGridId = g.field(QStringLiteral("ID")).asInteger();
        const int fixed = g.field(QStringLiteral("CPLUS")).asInteger();
        ZBusca.setCatalogKey(FVista);

        // The quick-search menu and the filter fields are rebuilt from the same ZColGrid rows the
        // columns came from: VISIBLE_BUSQUEDA 1 makes a filter field, and BUSQUEDA_RAPIDA 1 adds a
        // menu action that runs busquedaAmpliada with the field id and translated title.
        menuBusquedas->clear();
        FFiltro->CamposFiltro.clear();
        columnasDesdeCatalogo(*m_grid, fixed, true);
        Dataset &cols = d->ZColGrid;
        for (cols.first(); !cols.eof(); cols.next()) {
            const int id = cols.field(QStringLiteral("IDCAMPO")).asInteger();
            const QString title = cols.field(QStringLiteral("TITULO")).asString();
            if (cols.field(QStringLiteral("VISIBLE_BUSQUEDA")).asInteger() == 1) {
                FilterField f;
                f.idCampo = id;
                f.campo = cols.field(QStringLiteral("CAMPO")).asString();
                f.titulo = title;
                f.lista = cols.field(QStringLiteral("LISTA")).asString().trimmed();
                f.tipo = cols.field(QStringLiteral("TIPO")).asInteger();
                f.pos = cols.field(QStringLiteral("POS")).asInteger();
                FFiltro->CamposFiltro.append(f);
            }
            if (cols.field(QStringLiteral("BUSQUEDA_RAPIDA")).asInteger() == 1) {
                const QString caption = translatedTitle(title);
                QAction *a = menuBusquedas->addAction(caption);
                a->setData(id);
                connect(a, &QAction::triggered, this, guarded([this, id, caption] { busquedaAmpliada(id, caption); }));
            }
        }
        menuBusquedas->menuAction()->setVisible(!menuBusquedas->isEmpty());

        // The saved filter: the user's own, else the grid's shared one, else the shipped file.
        FFiltro->setContenedor(scrlCampos);
        FFiltro->setLineasFiltro(cblFiltro);
        FFiltro->EstadoFiltro.clear();
        // An empty TABLA names an XML file under Xml/, read only when the name is non-empty and
        // contains no ".."; otherwise TABLA holds the state text itself. With no saved filter row,
        // EstadoFiltro stays empty.
        Dataset &filtros = d->ZFiltro;
        if (filtros.isActive() && !filtros.isEmpty()) {
            FFiltro->ordenaPorPos();
            filtros.first();
            const Field &tabla = filtros.field(QStringLiteral("TABLA"));
            if (tabla.isNull() || tabla.asString().trimmed().isEmpty()) {
                const QString xml = filtros.field(QStringLiteral("XML")).asString().trimmed();
                QFile file(QStringLiteral("Xml/") + xml);
                if (!xml.isEmpty() && !xml.contains(QLatin1String("..")) && file.open(QIODevice::ReadOnly))
                    FFiltro->EstadoFiltro = parseFilterState(QString::fromUtf8(file.readAll()));
            } else {
                FFiltro->EstadoFiltro = parseFilterState(tabla.asString());
            }
        }
        // m_busy is true only while the filter controls are rebuilt and the filter condition
        // generated.
        m_busy = true;
        FFiltro->borraControles();
        FFiltro->creaControles();
        m_condFiltro = FFiltro->generaCondicion();
        m_busy = false;
        Memo1->setPlainText(FCondicion());
        cargaInformes();
    }
    muestraFiltro(false);
    m_title->setText(windowTitle());
    restaurarPanelFiltro();
    actualizaAcciones();
}

void TFBusqueda::muestraBusqueda(bool activos)
{
    JvPanel3->show();
    JvPanel4->show();
    cbActivos->setVisible(activos);
    lbActivos->setVisible(activos);
}

// ---------------------------------------------------------------------------------------------
// Running the list

QString TFBusqueda::FCondicion() const { return joinConditions({m_condBase, m_condFiltro}); }

void TFBusqueda::setCondicionBase(const QString &condition)
{
    m_condBase = condition;
    Memo1->setPlainText(FCondicion());
}

void TFBusqueda::ejecutaBusqueda()
{
    // The selection is cleared and any running load stopped before reopening; nothing opens
    // without a view or a connection.
    m_grid->clearRowSelection();
    m_fetchTimer.stop();
    if (FVista.isEmpty() || !ZBusca.connection())
        return;
    // The chosen order is given to the query too, so the first rows come in it; the rows are
    // sorted in memory again once all are in.
    const QString sortField = ZBusca.sortField();
    const Qt::SortOrder sortOrder = ZBusca.sortOrder();
    ZBusca.clearSort();
    m_pendingSort = sortField;
    m_pendingOrder = sortOrder;
    try {
        ZBusca.close();
        QStringList sql{QStringLiteral("SELECT * FROM ") + sql::identifier(FVista)};
        const QString condition = FCondicion();
        if (!condition.isEmpty())
            sql << QStringLiteral("WHERE ") + condition;
        if (!sortField.isEmpty() && isPlainIdentifier(sortField))
            sql << QStringLiteral("ORDER BY ") + sortField + (sortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString());
        ZBusca.setSql(sql);
        ZBusca.openPartial(kFirstRows);
        ZBusca.setKeyField(campoClave()); // a row saved elsewhere is found again at once
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    } catch (const DatasetError &e) {
        MostrarError(txt(3526), e.message());
    }
    listaAbierta();
}

// While rows are pending it shows the loading text, restarts the timer and returns. Once all are
// in it sorts in memory and sets the header indicator at the grid column plus one, or -1 when the
// field is not shown. It then finds any pending key, refreshes footers, label and buttons, and
// emits listaCargada.
void TFBusqueda::listaAbierta()
{
    actualizaAcciones();
    actualizaNavegador();
    if (ZBusca.isActive() && ZBusca.fetchPending()) {
        m_status->setText(txt(3537));
        m_fetchTimer.start();
        return;
    }
    if (!m_pendingSort.isEmpty() && ZBusca.isActive()) {
        ZBusca.sortBy(m_pendingSort, m_pendingOrder);
        const int c = m_grid->columnOfField(m_pendingSort);
        m_grid->gridHeader()->setSortIndicator(c >= 0 ? c + 1 : -1, m_pendingOrder);
    }
    m_pendingSort.clear();
    m_status->clear();
    if (m_positionKey.isValid() && ZBusca.isActive()) {
        ZBusca.locate(campoClave(), m_positionKey);
        m_positionKey = QVariant();
    }
    actualizaPie();
    actualizaNavegador();
    actualizaAcciones();
    emit listaCargada();
}

// Reads 4000-row chunks until nothing is pending or 200 ms have passed; listaAbierta then
// schedules the next slice if rows remain.
void TFBusqueda::fetchChunk()
{
    if (!ZBusca.isActive() || !ZBusca.fetchPending())
        return;
    try {
        // Read for a fifth of a second, then let the window breathe.
        QElapsedTimer slice;
        slice.start();
        while (ZBusca.fetchPending() && slice.elapsed() < 200)
            ZBusca.fetchMore(kChunkRows);
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    }
    listaAbierta();
}

void TFBusqueda::esperaCarga()
{
    // A no-op when nothing is pending; otherwise the timer is stopped and everything left is read
    // under a wait cursor, and listaAbierta finishes the load.
    if (!ZBusca.fetchPending())
        return;
    m_fetchTimer.stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ZBusca.fetchAll();
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    }
    QApplication::restoreOverrideCursor();
    listaAbierta();
}

void TFBusqueda::abreRegistro(const QString &key)
{
    // An empty key does nothing; "new" starts a new record on the next event-loop turn when aNuevo
    // is enabled.
    if (key.isEmpty() || key == QLatin1String("new")) {
        if (key == QLatin1String("new") && aNuevo->isEnabled())
            QTimer::singleShot(0, this, [this] { nuevo(); });
        return;
    }
    // Any other key is found now when the list is fully read, otherwise by listaAbierta when
    // loading ends.
    m_positionKey = key;
    if (ZBusca.isActive() && !ZBusca.fetchPending()) {
        ZBusca.locate(campoClave(), m_positionKey);
        m_positionKey = QVariant();
    }
}

void TFBusqueda::aReloadExecute()
{
    // The current row's first field is kept so the reopened list returns to the same row.
    if (ZBusca.isActive() && !ZBusca.isEmpty() && ZBusca.fieldCount() > 0)
        m_positionKey = ZBusca.field(0).value();
    ejecutaBusqueda();
}

void TFBusqueda::recargaFila(const QVariant &key)
{
    // An invalid or null key, or a closed list, reloads the whole list; otherwise every row is
    // read first and only the row with that key is fetched again.
    if (!key.isValid() || key.isNull() || !ZBusca.isActive()) {
        aReloadExecute();
        return;
    }
    esperaCarga();
    try {
        ZBusca.reloadRow(campoClave(), key);
    } catch (const fb::DbError &e) {
        MostrarError(txt(3526), e.message());
    } catch (const DatasetError &e) {
        MostrarError(txt(3526), e.message());
    }
    m_grid->cargaListas();
    actualizaPie();
    actualizaNavegador();
    actualizaAcciones();
}

QString TFBusqueda::campoClave() const
{
    // The first column of the view is the key; "ID" is used when there are no fields.
    return ZBusca.fieldCount() > 0 ? ZBusca.field(0).name() : QStringLiteral("ID");
}

void TFBusqueda::activosCambiado()
{
    // Combo index 0 lists active rows, 1 inactive ones and 2 all; other indexes are clamped, so -1
    // acts as 0.
    static const char *const conditions[] = {"ACTIVO = 1", "ACTIVO = 0", ""};
    setCondicionBase(QLatin1String(conditions[qBound(0, cbActivos->currentIndex(), 2)]));
    ejecutaBusqueda();
}

// ---------------------------------------------------------------------------------------------
// Selection, footers and keys

void TFBusqueda::btCheckClick(bool down)
{
    // Pressed selects every row; released clears the selection.
    if (down)
        m_grid->selectAllRows();
    else
        m_grid->clearRowSelection();
}

void TFBusqueda::btSumClick(bool down)
{
    // Every row is read first so totals cover the whole list; only Double columns get a Sum footer
    // when pressed, and every column loses it when released.
    esperaCarga();
    for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
        const Field *f = m_grid->fieldOf(c);
        m_grid->setFooterKind(c, down && f && f->type() == FieldType::Double ? FooterKind::Sum : FooterKind::None);
    }
    actualizaPie();
}

void TFBusqueda::operacion(int column, FooterKind kind)
{
    // Out-of-range or fieldless columns are ignored; choosing the kind a column already shows
    // removes it.
    if (column < 0 || column >= m_grid->gridColumnCount() || !m_grid->fieldOf(column))
        return;
    esperaCarga();
    const FooterKind now = m_grid->gridColumn(column).footer;
    m_grid->setFooterKind(column, now == kind ? FooterKind::None : kind);
    actualizaPie();
}

void TFBusqueda::actualizaPie()
{
    // Footers are shown when any column has one, and are recalculated only after every row is in,
    // or when none is left to show.
    bool any = false;
    for (int c = 0; c < m_grid->gridColumnCount(); ++c)
        any = any || m_grid->gridColumn(c).footer != FooterKind::None;
    m_grid->setFooterVisible(any);
    if (any && ZBusca.isActive() && !ZBusca.fetchPending())
        m_grid->recalcFooters();
    else if (!any)
        m_grid->recalcFooters();
}

// Returns the chosen rows' keys as comma-separated SQL literals, also kept in FClaves. An empty
// result means every row of the condition: nothing narrowed in memory and either no selection or
// every row selected. FTipoClave "A" quotes keys as text, others as integers, and at most kMaxKeys
// are taken.
QString TFBusqueda::claveSeleccion()
{
    FClaves.clear();
    if (!ZBusca.isActive())
        return FClaves;
    esperaCarga();
    const bool selection = m_grid->selectedCount() > 0;
    const bool narrowed = ZBusca.filtered();
    // Nothing narrowed by hand: the report takes every row of the condition.
    if (!narrowed && (!selection || m_grid->selectedCount() >= ZBusca.recordCount()))
        return FClaves;
    const QList<int> rows = m_grid->rowsToProcess();
    const Field &key = ZBusca.field(0);
    QStringList keys;
    for (int v : rows) {
        if (keys.size() >= kMaxKeys)
            break;
        const QVariant value = ZBusca.viewValue(v, key.index());
        if (FTipoClave == QLatin1String("A"))
            keys << sql::literal(value.toString());
        else
            keys << sql::literal(value.toLongLong());
    }
    FClaves = keys.join(QLatin1Char(','));
    return FClaves;
}

// Unlike claveSeleccion, gives nothing when no row is selected, always writes integer keys and
// does not wait for loading to finish.
QString TFBusqueda::claveSeleccionDoc() const
{
    QStringList keys;
    if (!ZBusca.isActive() || m_grid->selectedCount() == 0)
        return {};
    const Field &key = ZBusca.field(0);
    for (int v : m_grid->rowsToProcess()) {
        if (keys.size() >= kMaxKeys)
            break;
        keys << sql::literal(ZBusca.viewValue(v, key.index()).toLongLong());
    }
    return keys.join(QLatin1Char(','));
}

QList<QVariant> TFBusqueda::clavesSeleccionadas() const
{
    // Selected bookmarks no longer in the view are skipped; with no selection the current row's
    // key is used, and an empty list comes back when the list is closed or has no rows.
    QList<QVariant> keys;
    if (!ZBusca.isActive() || ZBusca.fieldCount() == 0)
        return keys;
    if (m_grid->selectedCount() > 0) {
        for (const Bookmark &b : m_grid->selectedRows()) {
            const int v = ZBusca.viewRowOf(b);
            if (v >= 0)
                keys << ZBusca.viewValue(v, 0);
        }
    } else if (!ZBusca.isEmpty()) {
        keys << ZBusca.field(0).value();
    }
    return keys;
}

namespace {

// While a list deletes rows it has already asked about, the data module's per-row question is
// answered yes; every other message goes where it would have gone.
class AnsweredDeleteQuestion
{
public:
    // The per-row question (text 31) is answered Yes. Other messages go to the previous hook; when
    // there was none, this hook removes itself, shows the message through the normal functions and
    // puts itself back, so those calls do not come back into it.
    AnsweredDeleteQuestion()
    {
        m_previous = setMessageHook([this](MessageKind kind, const QString &title, const QString &text) -> int {
            if (kind == MessageKind::Confirm && text == txt(31))
                return QMessageBox::Yes;
            if (m_previous)
                return m_previous(kind, title, text);
            MessageHook mine = setMessageHook(nullptr);
            int r = 0;
            switch (kind) {
            case MessageKind::Mensaje:
                mensaje(text);
                break;
            case MessageKind::Aviso:
                Aviso(text);
                break;
            case MessageKind::Confirm:
                r = Confirm(text) ? QMessageBox::Yes : QMessageBox::No;
                break;
            case MessageKind::Question:
                r = Question(text);
                break;
            case MessageKind::Error:
                MostrarError(title, text);
                break;
            }
            setMessageHook(mine);
            return r;
        });
    }
    // The previous hook is restored when the scope ends, so later messages behave as before.
    ~AnsweredDeleteQuestion() { setMessageHook(m_previous); }

private:
    MessageHook m_previous;
};

} // namespace

void TFBusqueda::borraFilas(int plural, int singular, const std::function<void(const QVariant &)> &deleteOne)
{
    // Keys are gathered and the user asked once before any deletion.
    const QList<QVariant> keys = clavesSeleccionadas();
    if (keys.isEmpty() || !confirmaBorrado(plural, singular))
        return;
    {
        AnsweredDeleteQuestion answered;
        for (const QVariant &key : keys) {
            // Stops at the first deletion that attempt reports as failed.
            if (!attempt([&] { deleteOne(key); }))
                break;
        }
    }
    m_grid->clearRowSelection();
    // One key reloads only that row; more reload the whole list, returning to the current row.
    if (keys.size() == 1)
        recargaFila(keys.first());
    else
        aReloadExecute();
}

QVariant TFBusqueda::valorFila(const QString &field) const
{
    // Null when the list has no rows or lacks the field.
    const Field *f = ZBusca.isActive() && !ZBusca.isEmpty() ? ZBusca.findField(field) : nullptr;
    return f ? f->value() : QVariant();
}

// ---------------------------------------------------------------------------------------------
// Search

bool TFBusqueda::buscar(bool fromStart)
{
    // Empty text returns false without moving; the search starts from the beginning or the current
    // row and uses cbMode's index.
    const QString text = Search->text();
    if (text.isEmpty())
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Bookmark here = ZBusca.isActive() ? ZBusca.bookmark() : Bookmark();
    bool found = false;
    try {
        found = m_grid->search(text, cbMode->currentIndex(), fromStart);
    } catch (const std::exception &) {
        found = false;
    }
    // On failure the cursor returns to the row it was on, Siguiente is hidden and a not-found
    // status is shown.
    if (!found && !here.isNull())
        ZBusca.gotoBookmark(here);
    Siguiente->setVisible(found);
    QApplication::restoreOverrideCursor();
    if (found)
        m_grid->setFocus();
    else
        m_status->setText(txt(3538));
    return found;
}

// ---------------------------------------------------------------------------------------------
// Columns

void TFBusqueda::gridMenu(int column, const QPoint &globalPos)
{
    // A negative column only opens the menu.
    if (column >= 0)
        m_grid->setCurrentGridColumn(column);
    PopupGrid->popup(globalPos);
}

void TFBusqueda::seleccionarCampos()
{
    ModalDialog<TFFields> dialog(this);
    // Columns without a field show as "·" and stay visible whatever is unchecked.
    for (int c = 0; c < m_grid->gridColumnCount(); ++c)
        dialog->addCampo(m_grid->gridColumn(c).field.isEmpty() ? QStringLiteral("·") : m_grid->titleText(c),
                         m_grid->gridColumnVisible(c));
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        for (int c = 0; c < m_grid->gridColumnCount(); ++c)
            m_grid->setGridColumnVisible(c, m_grid->gridColumn(c).field.isEmpty() || dialog->isChecked(c));
    } else if (result == TFFields::Restablecer) {
        for (int c = 0; c < m_grid->gridColumnCount(); ++c) {
            m_grid->setGridColumnVisible(c, true);
            if (!m_grid->gridColumn(c).field.isEmpty())
                m_grid->setGridColumnWidth(c, 100);
        }
    }
}

void TFBusqueda::guardarConfiguracion()
{
    attempt([this] { grabaGrid(*m_grid); });
}

// ---------------------------------------------------------------------------------------------
// State of the buttons

void TFBusqueda::setPartyWindow(const QString &className, const QString &keyField)
{
    m_partyWindow = className;
    m_partyKey = keyField;
    actualizaAcciones();
}

void TFBusqueda::setEditWindow(const QString &className)
{
    m_editWindow = className;
    actualizaAcciones();
}

bool TFBusqueda::editWindowAvailable() const
{
    return !m_editWindow.isEmpty() && isModuleWindowRegistered(m_editWindow);
}

bool TFBusqueda::abreEdicion()
{
    if (!editWindowAvailable())
        return false;
    // Opened unless openModuleWindow returns -1.
    return openModuleWindow(m_editWindow, this) != -1;
}

bool TFBusqueda::confirmaBorrado(int plural, int singular)
{
    // Two or more selected rows use the plural text; one or none the singular.
    const int id = m_grid->selectedCount() >= 2 ? plural : singular;
    return Confirm(txt(30) + QLatin1Char(' ') + txt(id).toLower() + QLatin1Char('?'));
}

void TFBusqueda::actualizaAcciones()
{
    const bool open = ZBusca.isActive();
    const bool rows = open && !ZBusca.isEmpty();
    for (QToolButton *b : {btCheck, btExcel, btDup, btDocument, btSum})
        b->setEnabled(rows);
    const bool party = !m_partyWindow.isEmpty() && isEditWindowRegistered(m_partyWindow);
    btFicha->setEnabled(rows && party);
    btFicha->setToolTip(party || m_partyWindow.isEmpty() ? txt(3522) : txt(3522) + QStringLiteral(" — ") + txt(3414));
    aExportar->setEnabled(rows);
    // The e-mail buttons are always disabled here.
    for (QToolButton *b : {btEmail, btEnvEmail, btOutLook})
        b->setEnabled(false);
    // PDF output needs rows, an available generator and a document type; the tooltip adds the
    // reason when the generator is missing, as Ficha's does when its window is named but
    // unregistered.
    btToPdf->setEnabled(rows && reports::pdfGenerationAvailable() && !FTipoDoc.isEmpty());
    btToPdf->setToolTip(reports::pdfGenerationAvailable() ? txt(360) : txt(360) + QStringLiteral(" — ") + txt(3525));
    const bool edits = editWindowAvailable();
    aNuevo->setEnabled(open && edits);
    aModificar->setEnabled(rows && edits);
    aBorrar->setEnabled(rows && edits);
    aReload->setEnabled(open);
}

void TFBusqueda::actualizaNavegador()
{
    if (!ZBusca.isActive()) {
        m_navLabel->clear();
        return;
    }
    const QLocale l;
    // Shows the row number of the count, "…" while rows are pending, and the selected count with
    // the singular or plural text.
    QString text = txt(3539).arg(l.toString(ZBusca.recNo()), l.toString(ZBusca.recordCount()));
    if (ZBusca.fetchPending())
        text += QStringLiteral("…");
    if (const int selected = m_grid->selectedCount(); selected > 0)
        text += QStringLiteral("  ·  ") + txt(selected == 1 ? 4263 : 3540).arg(l.toString(selected));
    m_navLabel->setText(text);
}

void TFBusqueda::closeEvent(QCloseEvent *event)
{
    // The timer is stopped so no slice runs while closing; the filter panel state is saved and the
    // filter cleared.
    m_fetchTimer.stop();
    attempt(
        [this] {
            guardarPanelFiltro();
            m_grid->quitaFiltro();
        },
        QString());
    QWidget::closeEvent(event);
}

void TFBusqueda::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The floating filter stays inside the window.
    if (jvFiltro->x() + 100 > width() || jvFiltro->y() + 60 > height())
        jvFiltro->move(5, 5);
}

} // namespace quorvel
