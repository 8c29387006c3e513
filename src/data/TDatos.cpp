/*
 * Builds and runs the application's data module: one connection, a fixed set of shared datasets
 * configured in setUp, and the start-up sequence that connects, loads interface texts and dresses
 * catalogued datasets with formats from ZCol. The newest TDatos registers itself as the global
 * instance and restores the previous one when destroyed. crea runs conecta, then abreTablas, then
 * cargaCategorias. ZEmp is dressed on open only once conecta has set m_dressCompany, so the
 * company record opened in abreTablas gets the catalogue. The file also holds the shared delete
 * and error handlers and the access-log writer.
 */
#include "TDatos.h"

#include "data/Catalog.h"
#include "data/RecordRules.h"
#include "data/fb/Statement.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Texts.h"

#include <QDateTime>
#include <stdexcept>

namespace quorvel {

namespace {

// The module currently in use; instance() and datos() read it, and each TDatos chains the one it
// replaced through m_previous.
TDatos *g_instance = nullptr;

// Agenda category defaults: navy, red, yellow, lime, purple, teal, fuchsia, olive, aqua, maroon.
constexpr std::array<quint32, 10> kCategoryColors = {0x800000, 0x0000FF, 0x00FFFF, 0x00FF00, 0x800080,
                                                     0x808000, 0xFF00FF, 0x008080, 0xFFFF00, 0x000080};

const QString kPercentDisplay = QStringLiteral(",0.## %");
const QString kPercentEdit = QStringLiteral("0.##");
const QString kAccountMask = QStringLiteral("9999-9999-99-9999999999;1;_");
const QString kDateTimeDefault = QStringLiteral("dd/mm/yyyy hh:nn");

// The document counters of the company record: every workstation draws numbers from them with
// a statement of its own, so the company dataset never writes them.
constexpr const char *kCounterColumns[] = {"FACTURA_A", "FACTURA_B", "FACTURA_R", "PROFORMA", "PRESUPUESTO"};

// Turns the UTF-8 literals of a query into the list of lines passed to setSql.
QStringList lines(std::initializer_list<const char *> text)
{
    QStringList out;
    for (const char *t : text)
        out.append(QString::fromUtf8(t));
    return out;
}

} // namespace

TDatos::TDatos(const Location &location)
{
    m_params.host = location.host;
    m_params.database = location.database;
    // An empty password leaves whatever default m_params already holds.
    if (!location.password.isEmpty())
        m_params.password = location.password;
    m_params.lockTimeoutSeconds = location.lockTimeoutSeconds;
    setUp();
}

TDatos::~TDatos()
{
    // Only the registered module hands the accessor back, so destroying a module that is no longer
    // registered leaves g_instance unchanged.
    if (g_instance == this)
        g_instance = m_previous;
}

TDatos *TDatos::instance() { return g_instance; }

TDatos &datos()
{
    if (!g_instance)
        throw DatasetError(QStringLiteral("El módulo de datos no está creado"));
    return *g_instance;
}

// Query text, catalogue key, start-up state and order of every shared dataset, in the order
// the module creates them.
void TDatos::setUp()
{
    // The replaced instance is kept so the destructor can restore it.
    m_previous = g_instance;
    g_instance = this;
    for (int i = 0; i < 10; ++i)
        m_categorias[size_t(i)] = defaultCategory(i);

    struct Setup
    {
        Dataset *dataset;
        QStringList sql;
        const char *key;
        // Stored as tag 1000 when true and 0 when false; abreTablas opens only the datasets tagged
        // 0.
        bool closed;
        // Empty means no sort; otherwise sortBy is called with this column.
        const char *sortField;
    };
    // An empty sql list keeps the dataset's own text (SP_ID, cdCad, ZLista), and an empty key
    // means the dataset is never dressed from the catalogue.
    const Setup setups[] = {
        {&ZTablas, lines({"SELECT * FROM TABLAS"}), "", true, ""},
        {&ZCampos, lines({"SELECT * FROM CAMPOS"}), "", true, ""},
        {&ZGrid, lines({"SELECT * FROM GRIDS"}), "", false, ""},
        {&SP_ID, {}, "", false, ""},
        {&ZCarpetas, lines({"SELECT * FROM PLANTILLA", "WHERE TIPO = 1"}), "PLANTILLA", true, ""},
        {&ZEmp, lines({"SELECT * FROM EMPRESA"}), "EMPRESA", false, ""},
        {&ZFPago, lines({"SELECT * FROM FPAGO "}), "FPAGO", false, "DESCRIPCION"},
        {&cdCad, {}, "", false, ""},
        {&ZLista, {}, "", true, ""},
        {&ZCli, lines({"SELECT * FROM CLIENTES"}), "CLIENTES", true, ""},
        {&ZArt, lines({"SELECT * FROM ARTICULOS"}), "ARTICULOS", true, ""},
        {&ZInsCom, lines({"SELECT * FROM ENVIOS_DETALLE", "WHERE ID = :ID"}), "", true, ""},
        {&ZInf, lines({"SELECT * FROM INFORMES"}), "", true, ""},
        {&ZBscTabla, lines({"SELECT * FROM TABLAS WHERE NOMBRE = :NOMBRE"}), "", true, ""},
        {&ZBscUsr, lines({"SELECT * FROM USUARIOS"}), "", false, ""},
        {&ZUsrCol, lines({"SELECT * FROM USR_COLUMNS"}), "", false, ""},
        {&ZGrids, lines({"SELECT * FROM GRIDS"}), "", false, ""},
        {&ZColGrid,
         lines({"SELECT * FROM VGRIDS", "WHERE GRID = :GRID AND USUARIO = :USUARIO ", "ORDER BY VISIBLE,POSICION,IDCAMPO"}), "",
         true, ""},
        {&ZColUsrGrid, lines({"SELECT * FROM USR_COLUMNS"}), "", false, ""},
        {&ZCol, lines({"SELECT * FROM CAMPOS "}), "", false, ""},
        {&ZDBStorage, lines({"SELECT * FROM FORMS", "WHERE USUARIO = :USUARIO"}), "", false, ""},
        {&ZPais, lines({"SELECT * FROM PAISES"}), "PAIS", false, "DESCRIPCION"},
        {&ZSector, lines({"SELECT * FROM SECTOR"}), "SECTOR", false, "DESCRIPCION"},
        {&ZEnv, lines({"SELECT * FROM ENVIOS_DETALLE", "WHERE ORIGEN = :ID"}), "ENVIOS_DETALLE", true, ""},
        {&ZEnvios, lines({"SELECT * FROM ENVIOS WHERE ID = :ID"}), "", true, ""},
        {&ZSeguimiento, lines({"SELECT * FROM VSEG_FICHA"}), "VSEGUIMIENTO_CLIENTE", true, ""},
        {&ZSeg, lines({"SELECT * FROM SEGUIMIENTO"}), "SEGUIMIENTO", true, ""},
        {&ZCat, lines({"SELECT * FROM CATEGORIAS", "ORDER BY ID"}), "", false, ""},
        {&ZCab, lines({"SELECT * FROM VENTAS"}), "VENTAS", true, ""},
        {&ZBscCli, lines({"SELECT * FROM CLIENTES", "ORDER BY NOMBRE"}), "VBUSCA_CLIENTES", true, ""},
        {&ZLin, lines({"SELECT * FROM LIN_VEN"}), "LIN_VEN", true, ""},
        {&ZArticulos, lines({"SELECT * FROM ARTICULOS"}), "", true, ""},
        {&ZBscProve, lines({"SELECT * FROM PROVEEDORES", "ORDER BY NOMBRE"}), "VBUSCA_PROVEEDORES", true, ""},
        {&ZProve, lines({"SELECT * FROM PROVEEDORES"}), "PROVEEDORES", true, ""},
        {&ZOtros, lines({"SELECT * FROM OTROS"}), "OTROS", true, ""},
        {&ZGrupo, lines({"SELECT * FROM GRUPO"}), "GRUPO", false, "DESCRIPCION"},
        {&ZFamilia, lines({"SELECT * FROM FAMILIA"}), "FAMILIA", false, "DESCRIPCION"},
        {&ZGasto, lines({"SELECT * FROM GASTOS"}), "GASTOS", true, ""},
        {&ZTipoGasto, lines({"SELECT * FROM TIPO_GASTO"}), "TIPO_GASTO", false, "DESCRIPCION"},
        {&ZProvincia, lines({"SELECT * FROM PROVINCIAS"}), "PROVINCIAS", true, "DESCRIPCION"},
        {&ZPres, lines({"SELECT * FROM VENTAS"}), "VENTAS", true, ""},
        {&ZLinPres, lines({"SELECT * FROM LIN_VEN"}), "LIN_VEN", true, ""},
        {&ZForm, lines({"SELECT * FROM FORMULARIOS"}), "", false, ""},
        {&ZPlantillas, lines({"SELECT * FROM PLANTILLA"}), "PLANTILLA", true, ""},
        {&ZGrupo_Origen, lines({"SELECT * FROM GRUPO_ORIGEN"}), "", false, ""},
        {&ZTipoIncidencia, lines({"SELECT * FROM TIPO_INCIDENCIA"}), "", false, "DESCRIPCION"},
        {&ZBscOtros, lines({"SELECT * FROM VOTROS"}), "VOTROS", true, ""},
        {&ZFiltro, lines({"SELECT * FROM FILTRO"}), "FILTRO", false, ""},
        {&ZLOPD, lines({"SELECT * FROM LOPD"}), "", true, ""},
        {&ZUsu, lines({"SELECT * FROM USUARIOS"}), "USUARIOS", false, ""},
        {&ZAgentes, lines({"SELECT * FROM AGENTES"}), "AGENTES", false, "DESCRIPCION"},
        {&ZDoc, lines({"SELECT * FROM DOCUMENTOS"}), "DOCUMENTOS", true, ""},
        {&ZFolders, lines({"SELECT * FROM CARPETAS"}), "CARPETAS", true, ""},
        {&ZCuentas, lines({"SELECT * FROM CUENTAS"}), "CUENTAS", false, "CUENTA"},
        {&ZRemesa, lines({"SELECT * FROM REMESA"}), "REMESA", true, ""},
    };
    for (const Setup &s : setups) {
        Dataset &ds = *s.dataset;
        if (!s.sql.isEmpty())
            ds.setSql(s.sql);
        ds.setCatalogKey(QString::fromUtf8(s.key));
        ds.setTag(s.closed ? 1000 : 0);
        // Testing the first character detects an empty C string without building a QString.
        if (*s.sortField)
            ds.sortBy(QString::fromUtf8(s.sortField));
        m_datasets.push_back(&ds);
    }
    // Datasets without a connection, such as the in-memory cdCad, get no lost-connection handler.
    for (Dataset *ds : m_datasets)
        if (ds->connection())
            ds->onConnectionLost = &reconnectLost;

    SP_ID.setStoredProcName(QStringLiteral("NEW_ID"));
    cdCad.addField(QStringLiteral("Recurso"), FieldType::String, 10);
    cdCad.addField(QStringLiteral("Texto"), FieldType::String, 250);

    for (Dataset *ds : {&ZCab, &ZLin, &ZPres, &ZLinPres})
        ds->setCachedUpdates(true);
    for (Dataset *ds : {&ZLin, &ZLinPres})
        ds->setDeferredMemos(true);

    // Tables whose key is not ID (read from the database otherwise).
    ZArt.setKeyFields({QStringLiteral("ARTICULO")});
    ZArticulos.setKeyFields({QStringLiteral("ARTICULO")});
    ZPais.setKeyFields({QStringLiteral("ID")});
    ZCampos.setKeyFields({QStringLiteral("TABLA"), QStringLiteral("CAMPO")});
    ZCol.setKeyFields({QStringLiteral("TABLA"), QStringLiteral("CAMPO")});
    ZTablas.setKeyFields({QStringLiteral("NOMBRE")});
    ZBscTabla.setKeyFields({QStringLiteral("NOMBRE")});
    ZEmp.setKeyFields({}); // one row: found by its values
    // Shared by every workstation: a save writes and checks only what this user changed, so
    // another station's number draw (or its change of another column) does not refuse it, and
    // an edit starts from the row as it is now. A refused save is told like any other and the
    // edit stays open.
    ZEmp.setUpdateCheck(Dataset::UpdateCheck::WrittenColumns);
    ZEmp.setRefreshOnEdit(true);
    ZEmp.onPostError = &TDatos::error;
    ZEmp.onEditError = &TDatos::error;
    ZLOPD.setKeyFields({}); // only ever appended to
    ZUsrCol.setKeyFields({QStringLiteral("ID"), QStringLiteral("USUARIO")});
    ZColUsrGrid.setKeyFields({QStringLiteral("ID"), QStringLiteral("USUARIO")});
    ZForm.setKeyFields({QStringLiteral("FORMULARIO")});

    // The company record is kept at hand as it is read and saved; once the first part of the
    // open sequence is done, every open also dresses it from the catalogue.
    ZEmp.afterOpen = [this](Dataset &ds) {
        // The counter columns are made read-only on every open, so the company dataset never
        // writes them; a column the table lacks is skipped.
        for (const char *column : kCounterColumns)
            if (Field *f = ds.findField(QLatin1String(column)))
                f->setReadOnly(true);
        // The snapshot is taken before dressing, so m_empresa is current even on the opens in
        // conecta, while m_dressCompany is still false.
        snapshotEmpresa();
        if (m_dressCompany)
            AfterOpen(ds);
    };
    ZEmp.afterPost = [this](Dataset &) { snapshotEmpresa(); };
    // Its current row is the current user.
    ZBscUsr.afterOpen = [this](Dataset &ds) {
        // With no user read (id 0) no locate is attempted.
        if (m_userId != 0)
            ds.locate(QStringLiteral("ID"), m_userId);
    };

    installRecordRules(*this);
}

Dataset *TDatos::dataset(const QString &name) const
{
    // The match ignores case, and the first one in creation order wins.
    for (Dataset *ds : m_datasets)
        if (ds->name().compare(name, Qt::CaseInsensitive) == 0)
            return ds;
    return nullptr;
}

void TDatos::fail(const ErrorHandler &onError, const QString &code, const QString &message)
{
    // The message is kept even with no handler, so lastError() reports it.
    m_lastError = message;
    if (onError)
        onError(code, message);
}

bool TDatos::crea(const ErrorHandler &onError)
{
    // Each half reports its own failure, so only the category load's exceptions are caught here.
    if (!conecta(onError) || !abreTablas(onError))
        return false;
    try {
        cargaCategorias();
    } catch (const fb::DbError &e) {
        fail(onError, QString::number(e.gdsCode()), e.message());
        return false;
    } catch (const std::exception &e) {
        fail(onError, QString(), QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool TDatos::conecta(const ErrorHandler &onError)
{
    try {
        if (!m_connection.isOpen())
            m_connection.open(m_params);
        // The user is read before abreTablas opens ZBscUsr, so its afterOpen can locate that row.
        readCurrentUser();
        ZCol.open();
        // Always read afresh: the text file named may have changed since the last time.
        ZEmp.close();
        ZEmp.open();
        applyFixedFormats(ZEmp);
        cdCad.close();
        // The RECURSO column of the company record names the text file; loadTexts reloads the text
        // table and cdCad from it.
        loadTexts(ZEmp.field(QStringLiteral("RECURSO")).asString());
        // ZEmp is closed again, but m_empresa keeps the snapshot its afterOpen took, so
        // empresa(column) still answers.
        ZEmp.close();
        // Set only after the reads above; from here each open of ZEmp, including the one in
        // abreTablas, is dressed by AfterOpen with money edit formats.
        m_dressCompany = true;
        return true;
    } catch (const fb::DbError &e) {
        fail(onError, QString::number(e.gdsCode()), e.message());
    } catch (const std::exception &e) {
        fail(onError, QString(), QString::fromUtf8(e.what()));
    }
    return false;
}

bool TDatos::abreTablas(const ErrorHandler &onError)
{
    try {
        if (!m_connection.isOpen())
            m_connection.open(m_params);
        // When conecta has already filled cdCad it is left as is; otherwise the text table as it
        // stands is copied in.
        if (!cdCad.isActive())
            fillTexts();
        ZCol.open();
        ZEmp.open();
    } catch (const fb::DbError &e) {
        fail(onError, QString::number(e.gdsCode()), e.message());
        return false;
    } catch (const std::exception &e) {
        fail(onError, QString(), QString::fromUtf8(e.what()));
        return false;
    }

    for (Dataset *ds : m_datasets) {
        // Stored procedures and memory datasets are neither opened nor dressed here.
        if (ds->kind() != Dataset::Kind::Query && ds->kind() != Dataset::Kind::ReadOnlyQuery)
            continue;
        try {
            // Only datasets tagged 0 are opened; those tagged 1000 stay closed until something
            // uses them.
            if (ds->tag() == 0 && !ds->isActive())
                ds->open();
        } catch (const std::exception &) {
            // Stays closed; whoever needs it meets the failure when it first uses it.
        }
        if (ds->catalogKey().isEmpty())
            continue;
        try {
            // Dressing needs only the fields: a closed dataset gets them from its query.
            if (ds->fieldCount() == 0)
                ds->createFields();
        } catch (const std::exception &) {
            // A dataset whose fields cannot be built is left undressed.
            continue;
        }
        // The fixed formats come before the catalogue, so a catalogue mask or edit format replaces
        // them.
        applyFixedFormats(*ds);
        configuraCampos(*ds);
    }
    // A failure on a single dataset never makes this return false; only the connection, texts,
    // ZCol and ZEmp steps above can.
    return true;
}

void TDatos::readCurrentUser()
{
    // Takes the user with the lowest ID; with no users, m_userId and m_userName keep their
    // previous values (0 and empty at first).
    fb::Statement users(m_connection, QStringLiteral("SELECT FIRST 1 ID, NOMBRE FROM USUARIOS ORDER BY ID"));
    users.execute();
    if (users.fetch()) {
        m_userId = users.value(0).toInt();
        m_userName = users.value(1).toString();
    }
    users.close();
}

void TDatos::loadTexts(const QString &fileName)
{
    textTable().load(fileName); // a missing file leaves the table empty: ids show as they are
    fillTexts();
}

void TDatos::fillTexts()
{
    // Closing and reopening the memory dataset empties it before the rows are appended.
    cdCad.close();
    cdCad.open();
    // Controls are detached during the bulk append and reattached after the move to the first row.
    cdCad.disableControls();
    for (const TextTable::Row &row : textTable().rows())
        cdCad.appendRecord({row.recurso, row.texto});
    cdCad.first();
    cdCad.enableControls();
}

void TDatos::snapshotEmpresa()
{
    // Cleared first, so a closed or empty ZEmp leaves an empty snapshot.
    m_empresa.clear();
    if (!ZEmp.isActive() || ZEmp.isEmpty())
        return;
    for (int i = 0; i < ZEmp.fieldCount(); ++i)
        m_empresa.insert(ZEmp.field(i).name(), ZEmp.field(i).value());
}

QVariant TDatos::empresa(const QString &column) const
{
    // While ZEmp holds a row the live field is read, and a column it lacks gives an invalid
    // QVariant without consulting the snapshot.
    if (ZEmp.isActive() && !ZEmp.isEmpty()) {
        if (const Field *f = ZEmp.findField(column))
            return f->value();
        return {};
    }
    // Otherwise the snapshot answers, with the column looked up upper-cased.
    return m_empresa.value(column.toUpper());
}

void TDatos::reloadEmpresa()
{
    if (ZEmp.isActive()) {
        // A row being edited is not refreshed, so its unsaved changes survive; the snapshot is
        // retaken either way.
        if (!ZEmp.isEditing())
            ZEmp.refresh();
        snapshotEmpresa();
        return;
    }
    // Opening a closed ZEmp runs its afterOpen, which retakes the snapshot; the dataset is then
    // closed again.
    ZEmp.open();
    ZEmp.close();
}

int TDatos::nuevoID(const QString &counter)
{
    // After a loss the user has been told of (no connection could be made then), the next draw
    // connects again first, as the next save does.
    if (!m_connection.isOpen() && m_connection.generation() > 0)
        m_connection.reconnect();
    fb::Transaction own(m_connection);
    own.start();
    fb::Statement st(m_connection, QStringLiteral("SELECT AVALUE FROM NEW_ID(?)"), &own);
    st.bind(0, counter);
    st.execute();
    // NEW_ID returning no row yields 0; the statement is closed before the commit.
    const int id = st.fetch() ? st.value(0).toInt() : 0;
    st.close();
    own.commit();
    return id;
}

// ---------------------------------------------------------------------------------------------
// Dressing from the catalogue

void TDatos::AfterOpen(Dataset &dataset) { applyCatalog(dataset, true); }

void TDatos::configuraCampos(Dataset &dataset) { applyCatalog(dataset, false); }

void TDatos::applyCatalog(Dataset &ds, bool moneyEditFormat)
{
    const QString key = ds.catalogKey();
    // Nothing happens for an uncatalogued dataset or before ZCol is open.
    if (key.isEmpty() || !ZCol.isActive())
        return;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field &f = ds.field(i);
        // A field with no catalogue match keeps its formats; after a match, the reads below come
        // from ZCol's current row.
        if (!buscaCol(*this, key, f.name()))
            continue;
        const QString mascara = ZCol.field(QStringLiteral("MASCARA")).asString();
        const QString edicion = ZCol.field(QStringLiteral("MASCARA_EDICION")).asString();
        switch (f.type()) {
        case FieldType::Date:
        case FieldType::DateTime:
            // A date column with no MASCARA gets kDateTimeDefault.
            f.setDisplayFormat(mascara.isEmpty() ? kDateTimeDefault : mascara);
            break;
        case FieldType::Double:
            if (ZCol.field(QStringLiteral("MONEDA")).asInteger() == 1) {
                f.setCurrency(true);
                // Money fields get the global money edit format only through AfterOpen, and
                // MASCARA is then not used as their display format.
                if (moneyEditFormat)
                    f.setEditFormat(globals().moneyEditFormat);
            } else if (!mascara.isEmpty()) {
                f.setDisplayFormat(mascara);
            }
            // A non-empty MASCARA_EDICION overrides the edit format, the money edit format
            // included.
            if (!edicion.isEmpty())
                f.setEditFormat(edicion);
            break;
        default:
            break;
        }
        // REQUERIDO only ever sets required; any value other than 1 leaves the field's current
        // setting.
        if (ZCol.field(QStringLiteral("REQUERIDO")).asInteger() == 1)
            f.setRequired(true);
        // Each matched field gets its label, translated from TITULO.
        f.setDisplayLabel(buscaTraduccion(ZCol.field(QStringLiteral("TITULO")).asString()));
    }
}

// Formats the module gives before the catalogue: rates as percentages, accounts by the mask.
void TDatos::applyFixedFormats(Dataset &ds)
{
    const auto percent = [&ds](const char *name) {
        if (Field *f = ds.findField(QString::fromLatin1(name))) {
            f->setDisplayFormat(kPercentDisplay);
            f->setEditFormat(kPercentEdit);
        }
    };
    const auto account = [&ds] {
        if (Field *f = ds.findField(QStringLiteral("CUENTA")))
            f->setEditMask(kAccountMask);
    };
    const QString name = ds.name();
    // Datasets are matched by exact, case-sensitive name, so only these three get fixed formats.
    if (name == QLatin1String("ZEmp")) {
        for (const char *rate : {"IVA_GENERAL", "IVA_REDUCIDO", "IVA_SUPERREDUCIDO", "RE_GENERAL", "RE_REDUCIDO",
                                 "RE_SUPERREDUCIDO", "IRPF"})
            percent(rate);
    } else if (name == QLatin1String("ZCli")) {
        percent("DESCUENTO");
        account();
    } else if (name == QLatin1String("ZCuentas")) {
        account();
    }
}

// ---------------------------------------------------------------------------------------------
// Agenda categories

TDatos::Category TDatos::defaultCategory(int n)
{
    // The index is clamped, so n = 12 names "Category 12" but takes the colour at index 9.
    return {QStringLiteral("Category %1").arg(n), kCategoryColors[size_t(qBound(0, n, 9))]};
}

void TDatos::cargaCategorias()
{
    // Defaults are restored first, so ids missing from CATEGORIAS keep them on every reload.
    for (int i = 0; i < 10; ++i)
        m_categorias[size_t(i)] = defaultCategory(i);
    if (!ZCat.isActive())
        ZCat.open();
    // Controls bound to ZCat neither follow the walk nor lose their row.
    ZCat.disableControls();
    const Bookmark where = ZCat.bookmark();
    try {
        for (ZCat.first(); !ZCat.eof(); ZCat.next()) {
            const int id = ZCat.field(QStringLiteral("ID")).asInteger();
            // Ids outside 0 to 9 have no slot and are ignored.
            if (id < 0 || id > 9)
                continue;
            Category &c = m_categorias[size_t(id)];
            const Field &color = ZCat.field(QStringLiteral("COLOR"));
            if (!color.isNull())
                c.color = quint32(color.asInteger()) & 0xFFFFFFu;
            c.name = ZCat.field(QStringLiteral("DESCRIPCION")).asString();
        }
    } catch (...) {
        // On a failure the controls are reattached before rethrowing, and the saved bookmark is
        // not gone back to.
        ZCat.enableControls();
        throw;
    }
    if (!where.isNull())
        ZCat.gotoBookmark(where);
    ZCat.enableControls();
}

// ---------------------------------------------------------------------------------------------
// Shared handlers

void TDatos::beforeDelete(Dataset &)
{
    // Declining the confirmation throws Abort out of the handler.
    if (!Confirm(txt(31)))
        throw Abort();
}

void TDatos::error(Dataset &, const fb::DbError &e, Dataset::ErrorAction &action)
{
    // Code 0 means mapFailureCode gave no code, and the engine's message is shown without a title.
    const long code = mapFailureCode(e);
    if (code == 0) {
        MostrarError(QString(), e.message());
    } else {
        QString title;
        switch (code) {
        case failure::Locked:
            title = txt(3013);
            break;
        case failure::Duplicate:
            title = txt(97);
            break;
        case failure::Changed:
            title = txt(98);
            break;
        default:
            title = txt(96);
            break;
        }
        // Mapped failures show the code, a carriage return and the engine message under a title
        // chosen by the code.
        MostrarError(title, QString::number(code) + QLatin1Char('\r') + e.message());
    }
    // Each failure ends with Abort as the chosen action, whatever the code.
    action = Dataset::ErrorAction::Abort;
}

// ---------------------------------------------------------------------------------------------
// Access log

void grabaLOPD(int id, const QString &operacion, const QString &destino, const QString &descripcion)
{
    TDatos *d = TDatos::instance();
    // Without a module or an open connection nothing is written.
    if (!d || !d->isConnected())
        return;
    Dataset &log = d->ZLOPD;
    try {
        log.close();
        // Selecting only rows with no FECHA keeps the open from loading the dated log rows before
        // the append.
        log.setSql(QStringLiteral("SELECT * FROM LOPD WHERE FECHA IS NULL"));
        log.open();
        log.append();
        log.field(QStringLiteral("FECHA")).setValue(QDateTime::currentDateTime());
        log.field(QStringLiteral("USR")).setValue(d->currentUserId());
        log.field(QStringLiteral("ID")).setValue(id);
        // The texts are cut to 15, 25 and 100 characters.
        log.field(QStringLiteral("OPERACION")).setValue(operacion.left(15));
        log.field(QStringLiteral("DESTINO")).setValue(destino.left(25));
        log.field(QStringLiteral("DESCRIPCION")).setValue(descripcion.left(100));
        log.post();
    } catch (const std::exception &) {
        // The access log never stops the program; a row that cannot be written is dropped.
        try {
            // Cancel discards the half-built row; a failure of the cancel itself is swallowed too.
            log.cancel();
        } catch (const std::exception &) {
        }
    }
}

} // namespace quorvel
