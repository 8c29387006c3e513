// Parties in the shared datasets over a real database: loading, starting new ones, codes and
// e-mail, country and province names, and making customers and suppliers from other contacts.
#include "core/Parties.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <memory>

using namespace quorvel;

namespace {

// Demo contact with a name, tax id, address, country 724 and province 28.
constexpr int kContact = 47;

} // namespace

// Each test gets a fresh database copy, message log and data module from init(), and cleanup()
// drops them again, so no row, counter or dataset state carries from one test row to the next.
class TstParties : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so every relative path the data module opens resolves against
    // the resources folder.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        // Reset on every test because nuevo sets the width to 8 for one row; without the reset,
        // codes and convert would expect "00002" and still meet the eight-digit width.
        globals().codeWidth = 5;
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_log = std::make_unique<MessageLog>();
        // Host and password are left empty here; only the database path from the TestDb copy is
        // given.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        // Each test stops here if the data module cannot open its datasets, and lastError() says
        // why.
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
    }

    void cleanup()
    {
        // Released in reverse order of creation, so the data module, whose db() connection works
        // on m_db's database, goes before the database object does.
        m_datos.reset();
        m_log.reset();
        m_db.reset();
    }

    void loaders_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<int>("id");
        // The cases show that customers, suppliers and contacts are looked up each in their own
        // table: id 37 is a supplier and is not found as a customer, and id 1 is the reverse.
        QTest::addColumn<QString>("name"); // empty: not found
        QTest::newRow("customer") << "ZCli" << 1 << "Construcciones Ebro S.L.";
        QTest::newRow("supplier id is no customer") << "ZCli" << 37 << "";
        QTest::newRow("supplier") << "ZProve" << 37 << "Papeleras Reunidas del Norte S.A.";
        QTest::newRow("customer id is no supplier") << "ZProve" << 1 << "";
        QTest::newRow("contact") << "ZOtros" << 48 << QString::fromUtf8("Autoescuela Rápida S.L.");
        QTest::newRow("no contact") << "ZOtros" << 99999 << "";
    }

    // A loader replaces whatever the dataset held before, found or not.
    void loaders()
    {
        QFETCH(QString, dataset);
        QFETCH(int, id);
        QFETCH(QString, name);
        Dataset &ds = *m_datos->dataset(dataset);
        // Loading the demo contact first means a lookup that finds nothing must actually empty the
        // dataset. For example, with ZOtros holding contact 47, buscaOtros(99999) must return
        // false and leave recordCount at 0.
        load(dataset, kContact); // something loaded beforehand
        const bool found = load(dataset, id);
        QCOMPARE(found, !name.isEmpty());
        QCOMPARE(ds.recordCount(), found ? 1 : 0);
        if (found)
            QCOMPARE(ds.field(QStringLiteral("NOMBRE")).asString(), name);
    }

    // The address-book key is a value, never SQL.
    void buscaContactoByKey()
    {
        // The key is written through a bound parameter, so the stored value really contains the
        // quote. buscaContacto must then match it literally, and the SQL-like key must find
        // nothing and leave ZOtros empty.
        fb::execute(m_datos->db(), QStringLiteral("UPDATE OTROS SET ID_ORG = ? WHERE ID = ?"),
                    {QStringLiteral("abc'1"), 49});
        QVERIFY(buscaContacto(QStringLiteral("abc'1")));
        QCOMPARE(m_datos->ZOtros.field(QStringLiteral("ID")).asInteger(), 49);
        QVERIFY(!buscaContacto(QStringLiteral("x' OR '1'='1")));
        QVERIFY(m_datos->ZOtros.isEmpty());
    }

    void nuevo_data()
    {
        QTest::addColumn<QString>("dataset");
        // The counter name is also what current() turns into the generator ID_<counter>; contacts
        // have none and so get no code.
        QTest::addColumn<QString>("counter"); // empty: no code
        QTest::addColumn<int>("width");
        QTest::addColumn<QVariantMap>("defaults");
        QTest::newRow("customer") << "ZCli" << "CLIENTES" << 5
                                  << QVariantMap{{"ACTIVO", 1}, {"IVA", 1}, {"RECARGO", 0}, {"PAIS", "724"}};
        QTest::newRow("customer, code width 8") << "ZCli" << "CLIENTES" << 8 << QVariantMap{{"ACTIVO", 1}};
        QTest::newRow("supplier") << "ZProve" << "PROVEEDORES" << 5 << QVariantMap{{"ACTIVO", 1}, {"PAIS", "724"}};
        QTest::newRow("contact") << "ZOtros" << "" << 5
                                 << QVariantMap{{"ES_OPORTUNIDAD", 0}, {"ES_CONTACTO", 0}, {"PAIS", "724"}};
    }

    // A new party starts alone in its dataset with the defaults; the save draws the shared
    // identifier and the padded code, which codigoCli / codigoProve then read back.
    void nuevo()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, counter);
        QFETCH(int, width);
        QFETCH(QVariantMap, defaults);
        globals().codeWidth = width;
        // Party 1 is loaded first so the check on recordCount below proves that nuevoCli,
        // nuevoProve and nuevoOtros throw the old record away.
        load(dataset, 1);
        if (dataset == QLatin1String("ZCli"))
            nuevoCli();
        else if (dataset == QLatin1String("ZProve"))
            nuevoProve();
        else
            nuevoOtros();
        Dataset &ds = *m_datos->dataset(dataset);
        QCOMPARE(ds.state(), Dataset::State::Insert);
        QCOMPARE(ds.recordCount(), 0); // the party loaded before is gone; the new row is not posted
        for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
            QCOMPARE(ds.field(it.key()).value(), ds.field(it.key()).convert(it.value()));

        // Both counters are read before the post. The save must then take CONTADOR + 1 as ID and
        // the dataset's counter + 1 as the code. For example, if ID_CLIENTES stands at 3, width 5
        // gives "00004" and width 8 gives "00000004".
        const int contador = current(QStringLiteral("CONTADOR"));
        // For contacts next stays 0 and is never used, because the test returns after the ID
        // check.
        const int next = counter.isEmpty() ? 0 : current(counter) + 1;
        ds.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Nueva parte"));
        ds.post();
        QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), contador + 1);
        if (counter.isEmpty())
            return;
        const QString code = QString::number(next).rightJustified(width, QLatin1Char('0'));
        QCOMPARE(ds.field(QStringLiteral("CODIGO")).asString(), code);
        // The code is read back by the new ID through the lookup matching the dataset, which must
        // give the same padded text.
        QCOMPARE(dataset == QLatin1String("ZCli") ? codigoCli(contador + 1) : codigoProve(contador + 1), code);
    }

    void codes_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("code");
        QTest::newRow("customer") << true << 2 << "00002";
        // Customer 2 and supplier 38 share code "00002": codes are counted per table, while ids
        // come from the one shared counter.
        QTest::newRow("supplier") << false << 38 << "00002";
        QTest::newRow("supplier id as customer") << true << 38 << "";
        QTest::newRow("customer id as supplier") << false << 2 << "";
        // An id that exists in neither table gives an empty code rather than an error.
        QTest::newRow("missing") << true << 0 << "";
    }

    // Reading a code leaves that party loaded in the shared dataset.
    void codes()
    {
        QFETCH(bool, customer);
        QFETCH(int, id);
        QFETCH(QString, code);
        QCOMPARE(customer ? codigoCli(id) : codigoProve(id), code);
        const Dataset &ds = customer ? m_datos->ZCli : m_datos->ZProve;
        // A found code leaves exactly that party as the dataset's single record; a miss leaves the
        // dataset empty.
        QCOMPARE(ds.recordCount(), code.isEmpty() ? 0 : 1);
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("result");
        QTest::newRow("country") << "pais"
                                 << "250"
                                 << "Francia";
        QTest::newRow("country, empty key") << "pais"
                                            << ""
                                            << "";
        // A key longer than any stored country code simply finds nothing.
        QTest::newRow("country, key longer than any") << "pais"
                                                      << "250250250250"
                                                      << "";
        QTest::newRow("country, unknown") << "pais"
                                          << "999"
                                          << "";
        // The quote is treated as part of the key, so the lookup returns nothing instead of
        // matching every country.
        QTest::newRow("country, quote in key") << "pais"
                                               << "250' OR ''='"
                                               << "";
        QTest::newRow("province") << "provincia"
                                  << "2"
                                  << "Albacete";
        QTest::newRow("province 0") << "provincia"
                                    << "0"
                                    << "";
        QTest::newRow("province negative") << "provincia"
                                           << "-1"
                                           << "";
        QTest::newRow("province, unknown") << "provincia"
                                           << "9999"
                                           << "";
        QTest::newRow("iso") << "iso"
                             << "250"
                             << "FR";
        // An unknown country falls back to "ES" instead of an empty string.
        QTest::newRow("iso, unknown country") << "iso"
                                              << "999"
                                              << "ES";
        QTest::newRow("mail") << "mail"
                              << "1"
                              << "administracion@construccionesebro.es";
        // Mail is found only for customers: the supplier id 37 gives an empty string.
        QTest::newRow("mail of a supplier id") << "mail"
                                               << "37"
                                               << "";
        QTest::newRow("mail, unknown") << "mail"
                                       << "99999"
                                       << "";
    }

    void lookups()
    {
        QFETCH(QString, what);
        QFETCH(QString, key);
        QFETCH(QString, result);
        QString got;
        // Province, ISO and mail keys are converted with toInt, so "-1" reaches nombreProvincia as
        // -1 and "0" as 0.
        if (what == QLatin1String("pais"))
            got = nombrePais(key);
        else if (what == QLatin1String("provincia"))
            got = nombreProvincia(key.toInt());
        else if (what == QLatin1String("iso"))
            got = buscaISOPais(key.toInt());
        else
            got = buscaMailCli(key.toInt());
        QCOMPARE(got, result);
    }

    void convert_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::newRow("to customer") << true;
        QTest::newRow("to supplier") << false;
    }

    // The new party carries the contact's data (province too, though the country is assigned
    // first), its own code and an identifier from the shared counter; the contact points at it.
    void convert()
    {
        QFETCH(bool, customer);
        const QString table = customer ? QStringLiteral("CLIENTES") : QStringLiteral("PROVEEDORES");
        const QString linkColumn = customer ? QStringLiteral("ID_CLIENTE") : QStringLiteral("ID_PROVEEDOR");
        // The counters are read before the conversion: the new party must get CONTADOR + 1 as id
        // and its table counter + 1 as a five-digit code, since init set the width to 5.
        const int contador = current(QStringLiteral("CONTADOR"));
        const int code = current(table) + 1;
        QVERIFY(buscaOtros(kContact));
        Dataset &contact = m_datos->ZOtros;

        QVERIFY(customer ? pasar_a_cliente() : pasar_a_proveedor());

        const int id = contact.field(linkColumn).asInteger();
        QCOMPARE(id, contador + 1);
        // The conversion writes the link into the contact and posts it, leaving the contact in
        // Browse.
        QCOMPARE(contact.state(), Dataset::State::Browse);
        // The link is also read from the database through the test's own connection, not only from
        // the dataset.
        QCOMPARE(dbValue(QStringLiteral("SELECT %1 FROM OTROS WHERE ID = ?").arg(linkColumn), {kContact}).toInt(), id);
        QCOMPARE(customer ? codigoCli(id) : codigoProve(id), QString::number(code).rightJustified(5, QLatin1Char('0')));
        const Dataset &party = customer ? m_datos->ZCli : m_datos->ZProve;
        QCOMPARE(party.field(QStringLiteral("ACTIVO")).asInteger(), 1);
        for (const char *column : {"NOMBRE", "CIF", "CONTACTO", "PAIS", "PROVINCIA", "DOMICILIO", "POBLACION", "CDPOSTAL",
                                   "TELEFONOS", "FAX", "MOVIL", "EMAIL", "WEB", "SECTOR"}) {
            const QString name = QString::fromLatin1(column);
            QCOMPARE(party.field(name).value(), contact.field(name).value());
        }
        QCOMPARE(party.field(QStringLiteral("PROVINCIA")).asInteger(), 28);
        QVERIFY(!party.field(QStringLiteral("NOMBRE")).asString().isEmpty());
        // A successful conversion reports nothing to the user.
        QVERIFY(m_log->said.isEmpty());
    }

    // A contact holds a longer town and postcode than a supplier: the copy is cut to fit, never
    // refused half-way.
    void convertCutsWhatDoesNotFit()
    {
        QVERIFY(buscaOtros(kContact));
        Dataset &contact = m_datos->ZOtros;
        contact.edit();
        // 80 characters for the town and 14 for the postcode; the supplier keeps the first 50 and
        // the first 10 ("28001-MADR").
        contact.field(QStringLiteral("POBLACION")).setValue(QString(80, QLatin1Char('p')));
        contact.field(QStringLiteral("CDPOSTAL")).setValue(QStringLiteral("28001-MADRID-E"));
        contact.post();
        QVERIFY(pasar_a_proveedor());
        const Dataset &party = m_datos->ZProve;
        QCOMPARE(party.field(QStringLiteral("POBLACION")).asString(), QString(50, QLatin1Char('p')));
        QCOMPARE(party.field(QStringLiteral("CDPOSTAL")).asString(), QStringLiteral("28001-MADR"));
        QCOMPARE(party.state(), Dataset::State::Browse);
    }

    void refusal_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("message");
        // Each cause is run once for customers and once for suppliers. Only a missing name and a
        // database refusal are expected to tell the user; an existing link or no loaded contact is
        // refused silently.
        for (bool customer : {true, false}) {
            const char *kind = customer ? "customer" : "supplier";
            QTest::addRow("%s, contact without name", kind) << customer << "no name" << true;
            QTest::addRow("%s, contact already linked", kind) << customer << "linked" << false;
            QTest::addRow("%s, link refused by the database", kind) << customer << "link refused" << true;
            QTest::addRow("%s, no contact loaded", kind) << customer << "no contact" << false;
        }
    }

    // A refused conversion stores nothing: no new party (not even one the link could not point
    // at), the contact's link as it was, and the party dataset left without the half-made row.
    void refusal()
    {
        QFETCH(bool, customer);
        QFETCH(QString, cause);
        QFETCH(bool, message);
        const QString table = customer ? QStringLiteral("CLIENTES") : QStringLiteral("PROVEEDORES");
        const QString linkColumn = customer ? QStringLiteral("ID_CLIENTE") : QStringLiteral("ID_PROVEEDOR");
        auto convertIt = [customer] { return customer ? pasar_a_cliente() : pasar_a_proveedor(); };
        Dataset &contact = m_datos->ZOtros;
        QVERIFY(buscaOtros(kContact));
        QVariant storedLink;
        if (cause == QLatin1String("no name")) {
            contact.edit();
            contact.field(QStringLiteral("NOMBRE")).setValue(QString());
        } else if (cause == QLatin1String("linked")) {
            // A first conversion succeeds, so the second meets a contact that is already linked;
            // storedLink keeps the id it got.
            QVERIFY(convertIt());
            storedLink = contact.field(linkColumn).value();
        } else if (cause == QLatin1String("link refused")) {
            // The trigger makes every update of OTROS fail, so the contact's link cannot be
            // written. The check on the party count below shows whether the new party was stored
            // anyway.
            m_datos->db().executeImmediate(QStringLiteral("CREATE EXCEPTION E_NO_LINK 'no'"));
            m_datos->db().executeImmediate(
                QStringLiteral("CREATE TRIGGER T_NO_LINK FOR OTROS BEFORE UPDATE AS BEGIN EXCEPTION E_NO_LINK; END"));
        } else {
            // Looking up a missing id leaves ZOtros empty, so the conversion has no contact to
            // work from.
            QVERIFY(!buscaOtros(99999));
        }
        const int parties = count(table);
        // The dataset's link value is taken before the attempt; with no contact loaded there is no
        // field to read, so an empty QVariant stands in.
        const QVariant before = contact.isEmpty() ? QVariant() : contact.field(linkColumn).value();
        // Cleared so that only messages from the refused conversion count, not any from the first
        // conversion in the linked case.
        m_log->said.clear();

        QVERIFY(!convertIt());

        QCOMPARE(count(table), parties);
        QCOMPARE(!m_log->said.isEmpty(), message);
        const Dataset &party = customer ? m_datos->ZCli : m_datos->ZProve;
        QVERIFY(!party.isEditing());
        if (cause != QLatin1String("linked")) // there it still shows the party made first
            QVERIFY(party.isEmpty());
        if (cause == QLatin1String("no contact"))
            return;
        QCOMPARE(contact.field(linkColumn).value(), before);
        // Except in the linked case, storedLink stays an empty QVariant, so the link stored in the
        // database must read as that.
        QCOMPARE(dbValue(QStringLiteral("SELECT %1 FROM OTROS WHERE ID = ?").arg(linkColumn), {kContact}), storedLink);
        // An edit the user had open stays open; one the conversion opened is closed again.
        QCOMPARE(contact.state(), cause == QLatin1String("no name") ? Dataset::State::Edit : Dataset::State::Browse);
    }

private:
    // Any name other than ZCli or ZProve is loaded as a contact.
    bool load(const QString &dataset, int id)
    {
        if (dataset == QLatin1String("ZCli"))
            return buscaCli(id);
        if (dataset == QLatin1String("ZProve"))
            return buscaProve(id);
        return buscaOtros(id);
    }

    // Queries through the TestDb's connection, separate from the data module's db(), with bound
    // parameters.
    QVariant dbValue(const QString &sql, const QVariantList &params = {})
    {
        return fb::queryValue(m_db->connection(), sql, params);
    }

    // The table name is formatted into the SQL; it is only called with the fixed names CLIENTES
    // and PROVEEDORES.
    int count(const QString &table) { return dbValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }

    // The counter's last number, without taking one.
    int current(const QString &counter)
    {
        // For example, current("CLIENTES") reads generator ID_CLIENTES; an increment of 0 returns
        // its value unchanged.
        return dbValue(QStringLiteral("SELECT GEN_ID(ID_%1, 0) FROM RDB$DATABASE").arg(counter)).toInt();
    }

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TDatos> m_datos;
};

QTEST_MAIN(TstParties)
#include "tst_parties.moc"
