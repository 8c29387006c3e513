#pragma once

#include "data/Dataset.h"
#include "data/fb/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>
#include <functional>
#include <vector>

namespace quorvel {

// The data module: owns the connection and every shared dataset for the whole run, loads the
// interface texts and dresses catalogued datasets from the column catalogue. Windows and core
// functions reach it through TDatos::instance() and use its datasets by name (ZCli, ZCab ...).
class TDatos
{
public:
    struct Location
    {
        QString host;     // empty: embedded engine
        QString database; // file path on the host
        QString password; // empty: the stock password
        int lockTimeoutSeconds = 5; // how long a save waits for a row another user holds
    };

    // One agenda category: its name and its colour as 0x00BBGGRR (red in the low byte).
    struct Category
    {
        QString name;
        quint32 color = 0;
    };

    // Receives a failure of the open sequence: the engine's code (empty when there is none) and
    // the message.
    using ErrorHandler = std::function<void(const QString &code, const QString &message)>;

    explicit TDatos(const Location &location);
    ~TDatos();
    TDatos(const TDatos &) = delete;
    TDatos &operator=(const TDatos &) = delete;

    static TDatos *instance();

    // The whole start-up: conecta, abreTablas, the agenda categories. A failure of the
    // connection, the text file, ZCol or ZEmp ends it where it happened; the error goes to the
    // handler (if any), is kept in lastError() and false is returned.
    bool crea(const ErrorHandler &onError = {});
    // First half of the open sequence: connect, open ZCol and ZEmp, load the texts the company
    // record names into the text table and cdCad, close ZEmp and dress it from now on when it opens.
    bool conecta(const ErrorHandler &onError = {});
    // Second half: open cdCad, ZCol and ZEmp and every dataset opened at start-up (one that fails
    // stays closed), dress every catalogued dataset. The record rules are bound from the start.
    bool abreTablas(const ErrorHandler &onError = {});

    bool isConnected() const { return m_connection.isOpen(); }
    fb::Connection &db() { return m_connection; }
    const fb::ConnectionParams &params() const { return m_params; }

    // The company record: the current row of ZEmp while it is open, else as last read.
    const QVariantMap &empresa() const { return m_empresa; }
    QVariant empresa(const QString &column) const;
    void reloadEmpresa();

    int currentUserId() const { return m_userId; }
    QString currentUserName() const { return m_userName; }
    const QString &lastError() const { return m_lastError; }

    // Identifier from the database's counters (NEW_ID), drawn in a short transaction of its own
    // that has committed before the identifier is handed out, also while the connection's
    // transaction is open. A sequence steps outside every transaction, but the server keeps the
    // step only once some transaction commits after it: drawn in a transaction that never
    // commits, an identifier would be handed out again after a server crash.
    int nuevoID(const QString &counter);

    // The column catalogue applied to a dataset's fields (labels, formats, money, required).
    // AfterOpen also gives money fields the money edit format; configuraCampos does not.
    void AfterOpen(Dataset &dataset);
    void configuraCampos(Dataset &dataset);

    // The ten agenda categories, reloaded from CATEGORIAS; ids it lacks keep the defaults.
    void cargaCategorias();
    const std::array<Category, 10> &categorias() const { return m_categorias; }
    static Category defaultCategory(int n);

    // Handlers shared by the editable datasets: the delete confirmation and the report of a
    // failed save, edit or delete (the operation then ends quietly, an edit stays open).
    static void beforeDelete(Dataset &dataset);
    static void error(Dataset &dataset, const fb::DbError &failure, Dataset::ErrorAction &action);

    // Datasets by name, in the order the module creates them.
    Dataset *dataset(const QString &name) const;
    const std::vector<Dataset *> &datasets() const { return m_datasets; }

    // The merge-field document's name, resolved against the current folder when it is read.
    QString mergeFieldsFile = QStringLiteral("Fields.xml");

private:
    fb::ConnectionParams m_params;
    fb::Connection m_connection;

public:
    // The shared datasets, in creation order.
    Dataset ZTablas{&m_connection, Dataset::Kind::Query, QStringLiteral("ZTablas")};
    Dataset ZCampos{&m_connection, Dataset::Kind::Query, QStringLiteral("ZCampos")};
    Dataset ZGrid{&m_connection, Dataset::Kind::Query, QStringLiteral("ZGrid")};
    Dataset SP_ID{&m_connection, Dataset::Kind::StoredProc, QStringLiteral("SP_ID")};
    Dataset ZCarpetas{&m_connection, Dataset::Kind::Query, QStringLiteral("ZCarpetas")};
    Dataset ZEmp{&m_connection, Dataset::Kind::Query, QStringLiteral("ZEmp")};
    Dataset ZFPago{&m_connection, Dataset::Kind::Query, QStringLiteral("ZFPago")};
    Dataset cdCad{nullptr, Dataset::Kind::Memory, QStringLiteral("cdCad")};
    Dataset ZLista{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZLista")};
    Dataset ZCli{&m_connection, Dataset::Kind::Query, QStringLiteral("ZCli")};
    Dataset ZArt{&m_connection, Dataset::Kind::Query, QStringLiteral("ZArt")};
    Dataset ZInsCom{&m_connection, Dataset::Kind::Query, QStringLiteral("ZInsCom")};
    Dataset ZInf{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZInf")};
    Dataset ZBscTabla{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBscTabla")};
    Dataset ZBscUsr{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBscUsr")};
    Dataset ZUsrCol{&m_connection, Dataset::Kind::Query, QStringLiteral("ZUsrCol")};
    Dataset ZGrids{&m_connection, Dataset::Kind::Query, QStringLiteral("ZGrids")};
    Dataset ZColGrid{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZColGrid")};
    Dataset ZColUsrGrid{&m_connection, Dataset::Kind::Query, QStringLiteral("ZColUsrGrid")};
    Dataset ZCol{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZCol")};
    Dataset ZDBStorage{&m_connection, Dataset::Kind::Query, QStringLiteral("ZDBStorage")};
    Dataset ZPais{&m_connection, Dataset::Kind::Query, QStringLiteral("ZPais")};
    Dataset ZSector{&m_connection, Dataset::Kind::Query, QStringLiteral("ZSector")};
    Dataset ZEnv{&m_connection, Dataset::Kind::Query, QStringLiteral("ZEnv")};
    Dataset ZEnvios{&m_connection, Dataset::Kind::Query, QStringLiteral("ZEnvios")};
    Dataset ZSeguimiento{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZSeguimiento")};
    Dataset ZSeg{&m_connection, Dataset::Kind::Query, QStringLiteral("ZSeg")};
    Dataset ZCat{&m_connection, Dataset::Kind::Query, QStringLiteral("ZCat")};
    Dataset ZCab{&m_connection, Dataset::Kind::Query, QStringLiteral("ZCab")};
    Dataset ZBscCli{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBscCli")};
    Dataset ZLin{&m_connection, Dataset::Kind::Query, QStringLiteral("ZLin")};
    Dataset ZArticulos{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZArticulos")};
    Dataset ZBscProve{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBscProve")};
    Dataset ZProve{&m_connection, Dataset::Kind::Query, QStringLiteral("ZProve")};
    Dataset ZOtros{&m_connection, Dataset::Kind::Query, QStringLiteral("ZOtros")};
    Dataset ZGrupo{&m_connection, Dataset::Kind::Query, QStringLiteral("ZGrupo")};
    Dataset ZFamilia{&m_connection, Dataset::Kind::Query, QStringLiteral("ZFamilia")};
    Dataset ZGasto{&m_connection, Dataset::Kind::Query, QStringLiteral("ZGasto")};
    Dataset ZTipoGasto{&m_connection, Dataset::Kind::Query, QStringLiteral("ZTipoGasto")};
    Dataset ZProvincia{&m_connection, Dataset::Kind::Query, QStringLiteral("ZProvincia")};
    Dataset ZPres{&m_connection, Dataset::Kind::Query, QStringLiteral("ZPres")};
    Dataset ZLinPres{&m_connection, Dataset::Kind::Query, QStringLiteral("ZLinPres")};
    Dataset ZForm{&m_connection, Dataset::Kind::Query, QStringLiteral("ZForm")};
    Dataset ZPlantillas{&m_connection, Dataset::Kind::Query, QStringLiteral("ZPlantillas")};
    Dataset ZGrupo_Origen{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZGrupo_Origen")};
    Dataset ZTipoIncidencia{&m_connection, Dataset::Kind::Query, QStringLiteral("ZTipoIncidencia")};
    Dataset ZBscOtros{&m_connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("ZBscOtros")};
    Dataset ZFiltro{&m_connection, Dataset::Kind::Query, QStringLiteral("ZFiltro")};
    Dataset ZLOPD{&m_connection, Dataset::Kind::Query, QStringLiteral("ZLOPD")};
    Dataset ZUsu{&m_connection, Dataset::Kind::Query, QStringLiteral("ZUsu")};
    Dataset ZAgentes{&m_connection, Dataset::Kind::Query, QStringLiteral("ZAgentes")};
    Dataset ZDoc{&m_connection, Dataset::Kind::Query, QStringLiteral("ZDoc")};
    Dataset ZFolders{&m_connection, Dataset::Kind::Query, QStringLiteral("ZFolders")};
    Dataset ZCuentas{&m_connection, Dataset::Kind::Query, QStringLiteral("ZCuentas")};
    Dataset ZRemesa{&m_connection, Dataset::Kind::Query, QStringLiteral("ZRemesa")};

private:
    void setUp();
    void fail(const ErrorHandler &onError, const QString &code, const QString &message);
    void readCurrentUser();
    void loadTexts(const QString &fileName);
    void fillTexts();
    void snapshotEmpresa();
    void applyCatalog(Dataset &dataset, bool moneyEditFormat);
    static void applyFixedFormats(Dataset &dataset);

    std::vector<Dataset *> m_datasets;
    QVariantMap m_empresa;
    int m_userId = 0;
    QString m_userName;
    QString m_lastError;
    bool m_dressCompany = false; // AfterOpen bound to ZEmp (once conecta has run)
    bool m_rulesInstalled = false;
    std::array<Category, 10> m_categorias;
    TDatos *m_previous = nullptr; // a second module (tests) hands the accessor back when it goes
};

// The module in use; DatasetError when there is none.
TDatos &datos();

// Writes one access-log row; a failure is swallowed (the row is simply not written).
void grabaLOPD(int id, const QString &operacion, const QString &destino, const QString &descripcion);

} // namespace quorvel
