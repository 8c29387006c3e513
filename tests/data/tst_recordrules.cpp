// The record rules on the data module's datasets over a real database: defaults of new rows,
// refusals that take no identifier, identifiers and codes from the counters, the fixed groups,
// product prices, accounts and IBANs, country changes, and the sales and expense rules that call
// the commercial core.
#include "banking/BankIds.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <memory>

using namespace quorvel;

namespace {

// What the commercial operations were asked, when the test installs them.
struct CoreCalls
{
    // Each "tipo/serie" pair that the number hook was asked for, in call order, so a test can
    // prove no document number was drawn.
    QStringList nextCab;
    // Product codes sent to the line hooks, each prefixed with the lines dataset it came from, for
    // example "ZLin:P0001".
    QStringList articulos;
    // How many times each recompute hook ran; the typed-text tests compare these counts against
    // their expected rows.
    int calculo = 0, calculoPresupuestos = 0, calculoGastos = 0;

    // Replaces the global commercial hooks with recorders. The lambdas hold this, so they must not
    // run after this object ends; cleanup resets the hooks after every test. Calling install again
    // swaps the hooks, which is how one test changes the days of payment within a single run.
    void install(int number = 42, int days = 30)
    {
        CommercialHooks &h = commercialHooks();
        // Always returns the same number, whatever type and series are asked for, and logs the
        // request.
        h.nextCab = [this, number](const QString &tipo, const QString &serie) {
            nextCab.append(tipo + QLatin1Char('/') + serie);
            return number;
        };
        // Series, a dash, then the number padded to five digits: series "A" and number 7 give
        // "A-00007", the NUMDOCU that the save rows expect.
        h.componeNumDocu = [](const QString &serie, int numero) {
            return serie + QLatin1Char('-') + QString::number(numero).rightJustified(5, QLatin1Char('0'));
        };
        h.calculo = [this] { ++calculo; };
        h.calculoPresupuestos = [this] { ++calculoPresupuestos; };
        h.calculoGastos = [this] { ++calculoGastos; };
        h.setArticulo = [this](const QString &a) { articulos.append(QStringLiteral("ZLin:") + a); };
        h.setArticuloPres = [this](const QString &a) { articulos.append(QStringLiteral("ZLinPres:") + a); };
        // The method id is ignored: every payment method counts the same days, so a due date is
        // simply the document date plus days.
        h.diasFPago = [days](int) { return days; };
    }
};

} // namespace

// Each test gets a fresh database and data module from init, and cleanup tears them down. The
// private helpers open datasets by name and read the database directly, so the tests can check
// what was written and which counters moved.
class TstRecordRules : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; relative paths are then resolved against the source tree's
    // resources folder.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    // Runs before each test. The globals are set before the data module is built, so every row
    // starts with a five-digit code width and a rounding factor of 100 unless the test changes
    // them.
    void init()
    {
        globals().codeWidth = 5;
        globals().roundingFactor = 100;
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_log = std::make_unique<MessageLog>();
        // The data module is pointed only at the test database path; the other two location parts
        // stay empty.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
    }

    void cleanup()
    {
        // Hooks go first, since they may hold a CoreCalls that has already ended; then everything
        // is released in the reverse order of creation.
        commercialHooks() = {};
        m_datos.reset();
        m_log.reset();
        m_db.reset();
    }

    // One row per dataset, mapping field names to the value a freshly appended row must carry.
    void newRowDefaults_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("customer") << "ZCli" << QVariantMap{{"ACTIVO", 1}, {"IVA", 1}, {"RECARGO", 0}, {"PAIS", "724"}};
        QTest::newRow("supplier") << "ZProve" << QVariantMap{{"ACTIVO", 1}, {"PAIS", "724"}};
        QTest::newRow("other contact") << "ZOtros" << QVariantMap{{"PAIS", "724"}};
        QTest::newRow("product") << "ZArt" << QVariantMap{{"ACTIVO", 1}, {"SERVICIO", 0}, {"IVA", 21.0}};
        QTest::newRow("payment method") << "ZFPago" << QVariantMap{{"DIAS", 0}, {"RECIBO", 0}};
        QTest::newRow("template") << "ZPlantillas" << QVariantMap{{"TIPO", 3}};
    }

    // Values are compared through the field's own conversion, so an expected 1 matches a float or
    // string column. A new row holding only its defaults must not count as modified.
    void newRowDefaults()
    {
        QFETCH(QString, dataset);
        QFETCH(QVariantMap, expected);
        Dataset &ds = ready(dataset);
        ds.append();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(ds.field(it.key()).value(), ds.field(it.key()).convert(it.value()));
        QVERIFY(!ds.modified());
    }

    // Codes are the counter's number padded with zeros to the code width; a longer number is kept.
    void partyCodes_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<int>("restart");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("code");
        QTest::newRow("customer 42") << "ZCli"
                                     << "CLIENTES" << 41 << 5 << "00042";
        QTest::newRow("customer longer than the width") << "ZCli"
                                                        << "CLIENTES" << 123455 << 5 << "123456";
        QTest::newRow("customer, wider code") << "ZCli"
                                              << "CLIENTES" << 41 << 8 << "00000042";
        QTest::newRow("supplier 42") << "ZProve"
                                     << "PROVEEDORES" << 41 << 5 << "00042";
    }

    void partyCodes()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, counter);
        QFETCH(int, restart);
        QFETCH(int, width);
        QFETCH(QString, code);
        // The width must be set before the save, because the code is padded while the row is
        // posted.
        globals().codeWidth = width;
        m_db->connection().executeImmediate(
            QStringLiteral("ALTER SEQUENCE ID_%1 RESTART WITH %2").arg(counter).arg(restart));
        // The identifier comes from the general CONTADOR counter and the code from the table's own
        // counter, so both are checked.
        const int contador = current(QStringLiteral("CONTADOR"));

        Dataset &ds = ready(dataset);
        ds.append();
        ds.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Nueva parte"));
        ds.post();
        QCOMPARE(ds.field(QStringLiteral("CODIGO")).asString(), code);
        QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), contador + 1);
        // Only the two party datasets appear in the rows; anything that is not ZCli is read back
        // from PROVEEDORES.
        const QString table =
            dataset == QLatin1String("ZCli") ? QStringLiteral("CLIENTES") : QStringLiteral("PROVEEDORES");
        QCOMPARE(dbValue(QStringLiteral("SELECT CODIGO FROM %1 WHERE ID = ?").arg(table), {contador + 1}).toString(),
                 code);
        // A successful save shows no message at all.
        QVERIFY(m_log->said.isEmpty());
    }

    // A refused save shows the two texts once, keeps the row being inserted with what was typed,
    // and takes no identifier or code.
    void refusalsTakeNothing_data()
    {
        // Each row gives the values typed, the two text numbers whose texts form the single
        // message, and the counters that must not move. The party rows check all three party
        // counters; products list none.
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<int>("textA");
        QTest::addColumn<int>("textB");
        QTest::addColumn<QStringList>("counters");
        const QStringList party{"CONTADOR", "CLIENTES", "PROVEEDORES"};
        QTest::newRow("customer without name") << "ZCli" << QVariantMap{{"CIF", "B1"}} << 51 << 273 << party;
        QTest::newRow("customer without country")
            << "ZCli" << QVariantMap{{"NOMBRE", "Sin país"}, {"PAIS", QVariant()}} << 253 << 273 << party;
        QTest::newRow("supplier without name") << "ZProve" << QVariantMap{{"CIF", "B2"}} << 51 << 273 << party;
        QTest::newRow("supplier without country")
            << "ZProve" << QVariantMap{{"NOMBRE", "Sin país"}, {"PAIS", ""}} << 253 << 273 << party;
        QTest::newRow("other contact without name") << "ZOtros" << QVariantMap{{"CIF", "B3"}} << 51 << 273 << party;
        QTest::newRow("product without code")
            << "ZArt" << QVariantMap{{"DESCRIPCION", "Tornillo"}} << 101 << 273 << QStringList();
        QTest::newRow("product without description")
            << "ZArt" << QVariantMap{{"ARTICULO", "NUEVO"}} << 70 << 273 << QStringList();
        QTest::newRow("expense without reference")
            << "ZGasto" << QVariantMap{{"FECHA", QDate(2025, 2, 1)}} << 43 << 272 << QStringList{"VVEN_GAS"};
        QTest::newRow("payment method without description")
            << "ZFPago" << QVariantMap{{"DIAS", 30}} << 51 << 273 << QStringList{"FPAGO"};
        QTest::newRow("sector without description") << "ZSector" << QVariantMap() << 51 << 273 << QStringList{"SECTOR"};
        QTest::newRow("group without description") << "ZGrupo" << QVariantMap() << 51 << 273 << QStringList{"GRUPO"};
        QTest::newRow("expense type without description")
            << "ZTipoGasto" << QVariantMap() << 51 << 273 << QStringList{"TIPO_GASTO"};
        QTest::newRow("agent without description")
            << "ZAgentes" << QVariantMap() << 70 << 273 << QStringList{"AGENTES"};
    }

    // Counters are read before the refused post, so it can be shown that the refusal did not draw
    // a number from any of them.
    void refusalsTakeNothing()
    {
        QFETCH(QString, dataset);
        QFETCH(QVariantMap, typed);
        QFETCH(int, textA);
        QFETCH(int, textB);
        QFETCH(QStringList, counters);
        QList<int> before;
        for (const QString &c : counters)
            before.append(current(c));
        Dataset &ds = ready(dataset);
        const int rows = ds.recordCount();

        ds.append();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            ds.field(it.key()).setValue(it.value());
        // The refusal surfaces as an Abort exception out of post, not as a return value.
        QVERIFY_THROWS_EXCEPTION(Abort, ds.post());

        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].kind, MessageKind::Mensaje);
        // The message is the two texts joined with nothing between them.
        QCOMPARE(m_log->said[0].text, txt(textA) + txt(textB));
        QCOMPARE(ds.state(), Dataset::State::Insert);
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            QCOMPARE(ds.field(it.key()).value(), ds.field(it.key()).convert(it.value()));
        // Products are exempt from the empty-ID check; every other refused row must still have no
        // identifier.
        QVERIFY(dataset == QLatin1String("ZArt") || ds.field(QStringLiteral("ID")).isNull());
        for (int i = 0; i < counters.size(); ++i)
            QCOMPARE(current(counters[i]), before[i]);
        // Cancelling the still-inserting row must leave the row count as it was before the append.
        ds.cancel();
        QCOMPARE(ds.recordCount(), rows);
    }

    // Each table's identifier rule: some take a number for every new row, others only when the
    // row comes without one.
    void identifiers_data()
    {
        // keepsAGivenId separates the two rule kinds: true means an ID the row already has is kept
        // and the counter is not touched.
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<bool>("keepsAGivenId");
        const QVariantMap desc{{"DESCRIPCION", "Nuevo"}};
        // Second rows append "2" to NOMBRE and CAMPO so they do not repeat the first row's values;
        // the other typed values are reused as they are.
        QTest::newRow("other contact") << "ZOtros"
                                       << "CONTADOR" << QVariantMap{{"NOMBRE", "Otro"}} << false;
        QTest::newRow("payment method") << "ZFPago"
                                        << "FPAGO" << desc << false;
        QTest::newRow("sector") << "ZSector"
                                << "SECTOR" << desc << false;
        QTest::newRow("group") << "ZGrupo"
                               << "GRUPO" << desc << false;
        QTest::newRow("expense type") << "ZTipoGasto"
                                      << "TIPO_GASTO" << desc << true;
        QTest::newRow("agent") << "ZAgentes"
                               << "AGENTES" << desc << true;
        QTest::newRow("family") << "ZFamilia"
                                << "FAMILIA" << desc << false;
        QTest::newRow("incident type") << "ZTipoIncidencia"
                                       << "TIPO_INCIDENCIA" << desc << false;
        QTest::newRow("follow-up") << "ZSeg"
                                   << "SEGUIMIENTO" << desc << true;
        QTest::newRow("document") << "ZDoc"
                                  << "DOCUMENTOS" << QVariantMap{{"NOMBRE", "doc"}} << false;
        QTest::newRow("document folder") << "ZFolders"
                                         << "CARPETAS" << desc << true;
        QTest::newRow("template folder") << "ZCarpetas"
                                         << "PLANTILLA" << QVariantMap{{"DESCRIPCION", "C"}, {"TIPO", 1}} << true;
        QTest::newRow("template") << "ZPlantillas"
                                  << "PLANTILLA" << desc << true;
        QTest::newRow("mailing") << "ZEnvios"
                                 << "ENVIOS" << desc << false;
        QTest::newRow("mailing detail") << "ZEnv"
                                        << "ENVIOS_DETALLE" << desc << false;
        QTest::newRow("mailing detail (insert)") << "ZInsCom"
                                                 << "ENVIOS_DETALLE" << desc << false;
        QTest::newRow("remittance") << "ZRemesa"
                                    << "REMESA" << desc << false;
        QTest::newRow("bank account") << "ZCuentas"
                                      << "CUENTAS" << QVariantMap{{"CUENTA", "1"}} << false;
        QTest::newRow("province") << "ZProvincia"
                                  << "PROVINCIAS" << desc << false;
        QTest::newRow("expense") << "ZGasto"
                                 << "VVEN_GAS" << QVariantMap{{"REFERENCIA", "F-1"}, {"FECHA", QDate(2025, 1, 2)}}
                                 << false;
        QTest::newRow("catalogued table") << "ZTablas"
                                          << "TABLAS" << QVariantMap{{"NOMBRE", "T_NUEVA"}} << true;
        QTest::newRow("catalogue column")
            << "ZCampos"
            << "CAMPOS" << QVariantMap{{"TABLA", "T_NUEVA"}, {"CAMPO", "C1"}, {"IDTABLA", 1}} << true;
        QTest::newRow("window setting") << "ZDBStorage"
                                        << "FORMS" << QVariantMap{{"CLAVE", "Top"}} << false;
    }

    // The first post must take exactly the counter's next number. The second post comes with an ID
    // set by hand, and the expected outcomes differ by rule: with before = 10, a "when empty"
    // table keeps 777010 and its counter stays at 11, while the other tables replace it with 12
    // and move the counter to 12.
    void identifiers()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, counter);
        QFETCH(QVariantMap, typed);
        QFETCH(bool, keepsAGivenId);
        Dataset &ds = ready(dataset);

        const int before = current(counter);
        ds.append();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            ds.field(it.key()).setValue(it.value());
        ds.post();
        QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), before + 1);

        // A row that comes with an identifier: kept by the "when empty" rules only.
        const int given = 777000 + before;
        ds.append();
        for (auto it = typed.cbegin(); it != typed.cend(); ++it)
            ds.field(it.key()).setValue(it.key() == QLatin1String("NOMBRE") || it.key() == QLatin1String("CAMPO")
                                            ? QVariant(it.value().toString() + QLatin1Char('2'))
                                            : it.value());
        ds.field(QStringLiteral("ID")).setValue(given);
        ds.post();
        QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), keepsAGivenId ? given : before + 2);
        QCOMPARE(current(counter), keepsAGivenId ? before + 1 : before + 2);
        QVERIFY(m_log->said.isEmpty());
    }

    // New rows take their parent from another dataset's current row: a template takes the folder
    // under the cursor, and a province takes the current country.
    void templateTakesTheCurrentFolder()
    {
        // Two folders are inserted so that locating the second proves the current row is used, not
        // merely the first one.
        fb::execute(m_db->connection(),
                    QStringLiteral("INSERT INTO PLANTILLA (ID, DESCRIPCION, TIPO) VALUES (501, 'A', 1)"));
        fb::execute(m_db->connection(),
                    QStringLiteral("INSERT INTO PLANTILLA (ID, DESCRIPCION, TIPO) VALUES (502, 'B', 1)"));
        Dataset &folders = ready(QStringLiteral("ZCarpetas"));
        QVERIFY(folders.locate(QStringLiteral("ID"), 502));
        Dataset &templates = ready(QStringLiteral("ZPlantillas"));
        templates.append();
        QCOMPARE(templates.field(QStringLiteral("PADRE")).asInteger(), 502);
        // TIPO still gets its default even though the parent was filled in.
        QCOMPARE(templates.field(QStringLiteral("TIPO")).asInteger(), 3);

        Dataset &provinces = ready(QStringLiteral("ZProvincia"));
        // ZPais is reached as a member of the data module and is not opened through ready here.
        QVERIFY(m_datos->ZPais.locate(QStringLiteral("ID"), QStringLiteral("250")));
        provinces.append();
        QCOMPARE(provinces.field(QStringLiteral("PAIS")).asString(), QStringLiteral("250"));
    }

    // Groups 3 and 5 are refused without a question for every operation. Group 6 is created by the
    // test itself: it can be edited, and deleting it asks a question whose answer decides the
    // outcome.
    void fixedGroups_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("done");
        QTest::newRow("edit group 3") << 3 << "edit" << 0 << false << false;
        QTest::newRow("type into group 5") << 5 << "type" << 0 << false << false;
        QTest::newRow("delete group 3") << 3 << "delete" << 0 << false << false;
        QTest::newRow("delete group 5") << 5 << "delete" << 0 << false << false;
        QTest::newRow("edit group 6") << 6 << "edit" << 0 << false << true;
        QTest::newRow("delete group 6, answer no") << 6 << "delete" << int(QMessageBox::No) << true << false;
        QTest::newRow("delete group 6, answer yes") << 6 << "delete" << int(QMessageBox::Yes) << true << true;
    }

    void fixedGroups()
    {
        QFETCH(int, id);
        QFETCH(QString, operation);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, done);
        // Group 6 is added straight to the table, so the dataset is refreshed before it can be
        // located.
        fb::execute(m_db->connection(), QStringLiteral("INSERT INTO GRUPO (ID, DESCRIPCION) VALUES (6, 'Propio')"));
        Dataset &ds = m_datos->ZGrupo;
        ds.refresh();
        QVERIFY(ds.locate(QStringLiteral("ID"), id));
        // The answer is queued in the message log before the operation; a zero answer queues
        // nothing, because those rows never ask.
        if (answer)
            m_log->answers = {answer};

        // "type" sets text on the field without first calling edit, so the refusal must also
        // happen when typing starts an edit.
        const auto run = [&] {
            if (operation == QLatin1String("edit"))
                ds.edit();
            else if (operation == QLatin1String("type"))
                ds.field(QStringLiteral("DESCRIPCION")).setText(QStringLiteral("Cambiado"));
            else
                ds.remove();
        };
        if (done)
            run();
        else
            QVERIFY_THROWS_EXCEPTION(Abort, run());

        // Refused fixed groups show nothing. Only deleting group 6 asks, and it asks once with
        // text 31.
        QCOMPARE(m_log->said.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(m_log->said[0].text, txt(31));
        const bool deleted = operation == QLatin1String("delete") && done;
        // The database row is gone only when a delete went through; refusals and a "no" answer
        // leave it in place.
        QCOMPARE(dbValue(QStringLiteral("SELECT COUNT(*) FROM GRUPO WHERE ID = ?"), {id}).toInt(), deleted ? 0 : 1);
        // Only an accepted edit leaves the dataset in edit state; refusals, deletes and typing
        // into a fixed group end in browse.
        QCOMPARE(ds.state(),
                 operation == QLatin1String("edit") && done ? Dataset::State::Edit : Dataset::State::Browse);
    }

    // Typing the price, the rate or the total of a product recomputes the other amount.
    void productPriceAndTotal_data()
    {
        // Each row fixes IVA and PVP first and then types one field, so the typed field is the
        // only one that triggers the rule.
        QTest::addColumn<QString>("typedField");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("iva");
        QTest::addColumn<double>("pvp");
        QTest::addColumn<int>("factor");
        QTest::addColumn<double>("expectedPvp");
        QTest::addColumn<double>("expectedTotal");
        // Price 10 at 21% gives a total of 10 × 1.21 = 12.1; typing the rate or that total gives
        // back the same pair.
        QTest::newRow("price typed") << "PVP"
                                     << "10" << 21.0 << 0.0 << 100 << 10.0 << 12.1;
        QTest::newRow("rate typed") << "IVA"
                                    << "21" << 0.0 << 10.0 << 100 << 10.0 << 12.1;
        QTest::newRow("total typed") << "TOTAL"
                                     << "12.1" << 21.0 << 0.0 << 100 << 10.0 << 12.1;
        // Price from a total of 100 at 21% is 100 / 1.21 = 82.6446…, which rounds to 82.64 with
        // factor 100 and to 82.645 with factor 1000.
        QTest::newRow("total, price to cents") << "TOTAL"
                                               << "100" << 21.0 << 0.0 << 100 << 82.64 << 100.0;
        QTest::newRow("total, price to the company's factor") << "TOTAL"
                                                              << "100" << 21.0 << 0.0 << 1000 << 82.645 << 100.0;
        // The price keeps all its decimals, but the total is rounded: 0.125 × 100 = 12.5 rounds to
        // the even 12, so the total is 0.12.
        QTest::newRow("total to cents, half to even") << "PVP"
                                                      << "0.125" << 0.0 << 0.0 << 100 << 0.125 << 0.12;
        // Clearing the price text zeroes both the price and the total, whatever the rate.
        QTest::newRow("price cleared") << "PVP"
                                       << "" << 21.0 << 5.0 << 100 << 0.0 << 0.0;
    }

    void productPriceAndTotal()
    {
        QFETCH(QString, typedField);
        QFETCH(QString, text);
        QFETCH(double, iva);
        QFETCH(double, pvp);
        QFETCH(int, factor);
        QFETCH(double, expectedPvp);
        QFETCH(double, expectedTotal);
        // The rounding factor is a global read by the rule at the moment of typing, so it is set
        // before the field is typed.
        globals().roundingFactor = factor;
        Dataset &ds = ready(QStringLiteral("ZArt"));
        ds.append();
        ds.field(QStringLiteral("IVA")).setValue(iva);
        ds.field(QStringLiteral("PVP")).setValue(pvp);
        // setText is used because the rules react to typed text, not to setValue.
        ds.field(typedField).setText(text);
        QCOMPARE(ds.field(QStringLiteral("PVP")).asFloat(), expectedPvp);
        QCOMPARE(ds.field(QStringLiteral("TOTAL")).asFloat(), expectedTotal);
    }

    // Typing an account stores it and derives the IBAN for the country that applies; a blank
    // masked account gives an empty IBAN, the old short blank leaves the IBAN alone.
    void accountAndIban_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("country"); // the party's PAIS; the company's for ZCuentas
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("iso"); // "-": the IBAN stays as it was
        // The same account is used in every row that is not blank, so only the country decides the
        // prefix.
        const QString account = QStringLiteral("2100-0418-45-0200051332");
        QTest::newRow("customer in Spain") << "ZCli"
                                           << "724" << account << "ES";
        QTest::newRow("customer, account cleared") << "ZCli"
                                                   << "724"
                                                   << "    -    -  -          "
                                                   << "ES";
        QTest::newRow("customer, old blank") << "ZCli"
                                             << "724" << kOldBlankAccount << "-";
        QTest::newRow("supplier in France") << "ZProve"
                                            << "250" << account << "FR";
        QTest::newRow("supplier, country not listed") << "ZProve"
                                                      << "998" << account << "ES";
        QTest::newRow("supplier, no country") << "ZProve"
                                              << "" << account << "ES";
        QTest::newRow("company account") << "ZCuentas"
                                         << "724" << account << "ES";
    }

    // The IBAN is seeded with a known value before typing, so a rule that leaves it alone can be
    // told apart from one that rewrites it.
    void accountAndIban()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, country);
        QFETCH(QString, typed);
        QFETCH(QString, iso);
        const QString previous = QStringLiteral("ES0000000000000000000000");
        Dataset &ds = ready(dataset);
        ds.append();
        // ZCuentas has no PAIS field; its rows rely on the company's country instead.
        if (ds.findField(QStringLiteral("PAIS")))
            ds.field(QStringLiteral("PAIS")).setValue(country);
        ds.field(QStringLiteral("IBAN")).setValue(previous);
        ds.field(QStringLiteral("CUENTA")).setText(typed);
        // The typed account is stored exactly as typed, mask dashes included.
        QCOMPARE(ds.field(QStringLiteral("CUENTA")).asString(), typed);
        const QString iban = ds.field(QStringLiteral("IBAN")).asString();
        if (iso == QLatin1String("-")) {
            QCOMPARE(iban, previous);
            return;
        }
        // The expected IBAN is produced by the same generator, so this compares which country was
        // chosen, not the IBAN arithmetic.
        QCOMPARE(iban, Generar_IBAN(iso, typed));
        // When the account without dashes is only blanks, the generator returns an empty string;
        // otherwise the result must carry the country prefix and pass the IBAN check.
        if (QString(typed).remove(QLatin1Char('-')).trimmed().isEmpty())
            QCOMPARE(iban, QString());
        else
            QVERIFY2(iban.startsWith(iso) && isValidIban(iban), qPrintable(iban));
    }

    // A country that is no number cannot give an IBAN: the conversion fails after the account
    // has been stored.
    void accountWithCountryThatIsNoNumber()
    {
        // The code "XX" is set directly, so it reaches the conversion without passing any country
        // list.
        Dataset &ds = ready(QStringLiteral("ZCli"));
        ds.append();
        ds.field(QStringLiteral("PAIS")).setValue(QStringLiteral("XX"));
        QVERIFY_THROWS_EXCEPTION(FieldValueError,
                                 ds.field(QStringLiteral("CUENTA")).setText(QStringLiteral("2100-0418-45-0200051332")));
        // The order of steps shows here: the account is stored first, and only then does the IBAN
        // derivation throw.
        QCOMPARE(ds.field(QStringLiteral("CUENTA")).asString(), QStringLiteral("2100-0418-45-0200051332"));
        QVERIFY(ds.field(QStringLiteral("IBAN")).isNull());
    }

    // A new country empties the province and limits the province list to that country.
    void countryChangeClearsProvince_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::newRow("customer") << "ZCli";
        QTest::newRow("supplier") << "ZProve";
        QTest::newRow("other contact") << "ZOtros";
        QTest::newRow("company") << "ZEmp";
    }

    // The company dataset works on its existing row, so it is edited; the other datasets get a new
    // row.
    void countryChangeClearsProvince()
    {
        QFETCH(QString, dataset);
        Dataset &ds = ready(dataset);
        if (dataset == QLatin1String("ZEmp"))
            ds.edit();
        else
            ds.append();
        // Province 50 is just a value to be cleared; it only has to be non-null before the country
        // changes.
        ds.field(QStringLiteral("PROVINCIA")).setValue(50);
        ds.field(QStringLiteral("PAIS")).setValue(QStringLiteral("724"));
        QVERIFY(ds.field(QStringLiteral("PROVINCIA")).isNull());
        Dataset &provinces = m_datos->ZProvincia;
        // The country change also opens ZProvincia, filtered to the new country, and its row count
        // is compared with a direct count in the database.
        QVERIFY(provinces.isActive());
        QCOMPARE(provinces.recordCount(),
                 dbValue(QStringLiteral("SELECT COUNT(*) FROM PROVINCIAS WHERE PAIS = '724'")).toInt());
        QVERIFY(provinces.recordCount() > 0);

        ds.field(QStringLiteral("PROVINCIA")).setValue(50);
        // With a country that has no provinces listed, the field is cleared all the same and the
        // list ends up empty.
        ds.field(QStringLiteral("PAIS")).setValue(QStringLiteral("250")); // no provinces listed
        QVERIFY(ds.field(QStringLiteral("PROVINCIA")).isNull());
        QCOMPARE(provinces.recordCount(), 0);
        QVERIFY(!buscaProvincias(*m_datos, QStringLiteral("'OR'1"))); // a value, never statement text
    }

    void salesDocumentSave_data()
    {
        // Each row says whether the core is installed, the expected NUMERO and NUMDOCU, the flags
        // the series must produce, and whether the due date falls on the document date.
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QVariant>("numero");
        QTest::addColumn<bool>("core");
        QTest::addColumn<QVariant>("rectificativa");
        QTest::addColumn<QVariant>("proforma");
        QTest::addColumn<QVariant>("expectedNumero");
        QTest::addColumn<QString>("numdocu");
        QTest::addColumn<bool>("dueFromDate");
        const QVariant none;
        // A post to the cache draws no number: the save draws it in its transaction.
        QTest::newRow("invoice A not numbered by a post")
            << "ZCab"
            << "A" << none << true << QVariant(0) << QVariant(0) << none << "" << true;
        QTest::newRow("invoice keeps its number")
            << "ZCab"
            << "A" << QVariant(7) << true << QVariant(0) << QVariant(0) << QVariant(7) << "A-00007" << true;
        QTest::newRow("invoice R is rectifying")
            << "ZCab"
            << "R" << QVariant(3) << true << QVariant(1) << QVariant(0) << QVariant(3) << "R-00003" << true;
        QTest::newRow("invoice P is proforma")
            << "ZCab"
            << "P" << QVariant(3) << true << QVariant(0) << QVariant(1) << QVariant(3) << "P-00003" << true;
        QTest::newRow("invoice without the core: no number")
            << "ZCab"
            << "A" << none << false << QVariant(0) << QVariant(0) << none << "" << true;
        QTest::newRow("quote: no flags, no due date")
            << "ZPres"
            << "P" << none << true << QVariant(0) << QVariant(0) << none << "" << false;
    }

    // The identifier comes from VENTAS at append, before any field is set. Series R sets
    // RECTIFICATIVA and series P sets PROFORMA, but only on invoices. The post keeps any NUMERO
    // given and builds NUMDOCU from it, draws no number of its own, and leaves the row cached
    // until it is written with its lines.
    void salesDocumentSave()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, serie);
        QFETCH(QVariant, numero);
        QFETCH(bool, core);
        QFETCH(QVariant, rectificativa);
        QFETCH(QVariant, proforma);
        QFETCH(QVariant, expectedNumero);
        QFETCH(QString, numdocu);
        QFETCH(bool, dueFromDate);
        CoreCalls calls;
        if (core)
            calls.install();
        const int ventas = current(QStringLiteral("VENTAS"));
        Dataset &ds = ready(dataset);
        ds.append();
        QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), ventas + 1); // taken at once
        ds.field(QStringLiteral("TIPO")).setValue(dataset == QLatin1String("ZCab") ? "FV" : "PV");
        ds.field(QStringLiteral("SERIE")).setValue(serie);
        ds.field(QStringLiteral("NUMERO")).setValue(numero);
        ds.field(QStringLiteral("FECHA")).setValue(QDate(2025, 4, 1));
        // Both flags are reset to 0 by hand, so any 1 read after the post was set by the save
        // rule.
        ds.field(QStringLiteral("RECTIFICATIVA")).setValue(0);
        ds.field(QStringLiteral("PROFORMA")).setValue(0);
        ds.post();

        QCOMPARE(ds.field(QStringLiteral("RECTIFICATIVA")).value(), rectificativa);
        QCOMPARE(ds.field(QStringLiteral("PROFORMA")).value(), proforma);
        QCOMPARE(ds.field(QStringLiteral("NUMERO")).value(), expectedNumero);
        QCOMPARE(ds.field(QStringLiteral("NUMDOCU")).asString(), numdocu);
        // Invoices fall due on their date when no payment method is set, whether the core is
        // present or not; quotes get no due date.
        QCOMPARE(ds.field(QStringLiteral("F_VENCIMIENTO")).asDate(), dueFromDate ? QDate(2025, 4, 1) : QDate());
        QVERIFY(calls.nextCab.isEmpty());
        QVERIFY(ds.updatesPending()); // cached: written with the lines
    }

    // No core is installed until the loop, so the first FORMAPAGO change shows that the rule does
    // nothing without it.
    void invoiceChangeRules()
    {
        CoreCalls calls;
        Dataset &ds = ready(QStringLiteral("ZCab"));
        ds.append();
        ds.field(QStringLiteral("FECHA")).setValue(QDate(2025, 1, 31));
        ds.field(QStringLiteral("F_VENCIMIENTO")).setValue(QDate(2025, 5, 5));
        ds.field(QStringLiteral("FORMAPAGO")).setValue(2); // no core yet: nothing happens
        QCOMPARE(ds.field(QStringLiteral("F_VENCIMIENTO")).asDate(), QDate(2025, 5, 5));

        // A new series drops the link to the rectified invoice.
        ds.field(QStringLiteral("IDFAC_ORIGEN")).setValue(5);
        ds.field(QStringLiteral("NUMDOCU_ORIGEN")).setValue(QStringLiteral("A-00005"));
        // Changing the series clears both parts of the link to the original invoice.
        ds.field(QStringLiteral("SERIE")).setValue(QStringLiteral("R"));
        QVERIFY(ds.field(QStringLiteral("IDFAC_ORIGEN")).isNull());
        QVERIFY(ds.field(QStringLiteral("NUMDOCU_ORIGEN")).isNull());

        // ZCab is still in insert from above, so it is not appended a second time; ZPres is opened
        // and appended.
        for (const char *name : {"ZCab", "ZPres"}) {
            Dataset &doc = ready(QString::fromLatin1(name));
            if (!doc.isEditing())
                doc.append();
            doc.field(QStringLiteral("FECHA")).setValue(QDate(2025, 1, 31));
            // With 30 days, 2025-01-31 plus 30 days gives 2025-03-02, because February 2025 has 28
            // days.
            calls.install(42, 30);
            doc.field(QStringLiteral("FORMAPAGO")).setValue(2);
            QCOMPARE(doc.field(QStringLiteral("F_VENCIMIENTO")).asDate(), QDate(2025, 3, 2));
            // A method with zero days clears the due date instead of setting it to the document
            // date.
            calls.install(42, 0);
            doc.field(QStringLiteral("FORMAPAGO")).setValue(1);
            QVERIFY(doc.field(QStringLiteral("F_VENCIMIENTO")).isNull());
        }
    }

    // Typed text that recomputes the document: invoices only when the text changed, quotes and
    // expenses every time.
    void typedTextRecomputes_data()
    {
        // The counts are for typing the same text twice with the core installed. For invoices the
        // second typing changes nothing, so the count is 1; quotes and expenses recompute on both
        // typings, so the count is 2.
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("calculo");
        QTest::addColumn<int>("calculoPresupuestos");
        QTest::addColumn<int>("calculoGastos");
        QTest::newRow("invoice discount, same text twice") << "ZCab"
                                                           << "DTO"
                                                           << "5" << 1 << 0 << 0;
        QTest::newRow("invoice withholding") << "ZCab"
                                             << "IRPF"
                                             << "15" << 1 << 0 << 0;
        QTest::newRow("invoice line price") << "ZLin"
                                            << "PVP"
                                            << "10.5" << 1 << 0 << 0;
        QTest::newRow("invoice line description") << "ZLin"
                                                  << "DESCRIPCION"
                                                  << "Tornillos" << 1 << 0 << 0;
        QTest::newRow("quote discount, same text twice") << "ZPres"
                                                         << "DTO"
                                                         << "5" << 0 << 2 << 0;
        QTest::newRow("quote line units") << "ZLinPres"
                                          << "UNIDADES"
                                          << "3" << 0 << 2 << 0;
        QTest::newRow("quote line description: no rule") << "ZLinPres"
                                                         << "DESCRIPCION"
                                                         << "Tornillos" << 0 << 0 << 0;
        QTest::newRow("expense base") << "ZGasto"
                                      << "BASE1"
                                      << "100" << 0 << 0 << 2;
        QTest::newRow("expense withholding") << "ZGasto"
                                             << "IRPF"
                                             << "15" << 0 << 0 << 2;
    }

    // The first typing happens before install, to show the value is stored without the core. The
    // field is then cleared, so the next typing counts as a change.
    void typedTextRecomputes()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(int, calculo);
        QFETCH(int, calculoPresupuestos);
        QFETCH(int, calculoGastos);
        Dataset &ds = ready(dataset);
        ds.append();
        Field &f = ds.field(field);
        f.setText(text); // without the core: stored all the same
        QVERIFY(!f.isNull());
        f.clear();

        CoreCalls calls;
        calls.install();
        f.setText(text);
        // Typing back the displayed text reproduces the case of leaving a control unchanged.
        const QString shown = f.text(); // typing again what the control shows
        f.setText(shown);
        QCOMPARE(f.text(), shown);
        QCOMPARE(calls.calculo, calculo);
        QCOMPARE(calls.calculoPresupuestos, calculoPresupuestos);
        QCOMPARE(calls.calculoGastos, calculoGastos);
    }

    void linesOfADocument_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("textFromDescription");
        QTest::newRow("invoice lines") << "ZCab"
                                       << "ZLin" << true;
        QTest::newRow("quote lines") << "ZPres"
                                     << "ZLinPres" << false;
    }

    // The header is posted first so that the line can take its ID as ORIGEN. The line's own ID
    // comes from LIN_VEN at append, and it defaults to one unit at 21% IVA.
    void linesOfADocument()
    {
        QFETCH(QString, header);
        QFETCH(QString, lines);
        QFETCH(bool, textFromDescription);
        CoreCalls calls;
        calls.install();
        Dataset &head = ready(header);
        head.append();
        head.post();
        const int lineCounter = current(QStringLiteral("LIN_VEN"));
        Dataset &ds = ready(lines);
        ds.append();
        QCOMPARE(ds.field(QStringLiteral("ID")).asInteger(), lineCounter + 1);
        QCOMPARE(ds.field(QStringLiteral("ORIGEN")).asInteger(), head.field(QStringLiteral("ID")).asInteger());
        QCOMPARE(ds.field(QStringLiteral("UNIDADES")).asFloat(), 1.0);
        QCOMPARE(ds.field(QStringLiteral("IVA")).asFloat(), 21.0);
        ds.field(QStringLiteral("ARTICULO")).setValue(QStringLiteral("P0001"));
        // Setting the product code calls the line hook of this lines dataset exactly once, with
        // that code.
        QCOMPARE(calls.articulos, QStringList{lines + QStringLiteral(":P0001")});
        ds.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Tornillo"));
        ds.post();
        // Only invoice lines copy the description into TEXTO on save; quote lines leave it empty.
        QCOMPARE(ds.field(QStringLiteral("TEXTO")).asString(),
                 textFromDescription ? QStringLiteral("Tornillo") : QString());
    }

    // An expense falls due after its payment method's days, chosen in the window or not; one
    // saved without a method (or with a method without days) falls due on its date; a due date
    // typed stands.
    void expenseDueDate_data()
    {
        // A payment method is chosen only when methodChosen is true, and the hook gives every
        // method the same number of days.
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("methodChosen");
        QTest::addColumn<QDate>("due");
        // 2025-06-30 plus 30 days is 2025-07-30; with zero days or no method, the due date stays
        // on 2025-06-30.
        QTest::newRow("30 days chosen") << 30 << true << QDate(2025, 7, 30);
        QTest::newRow("method without days") << 0 << true << QDate(2025, 6, 30);
        QTest::newRow("no method") << 30 << false << QDate(2025, 6, 30);
    }

    void expenseDueDate()
    {
        QFETCH(int, days);
        QFETCH(bool, methodChosen);
        QFETCH(QDate, due);
        CoreCalls calls;
        calls.install(42, days);
        Dataset &ds = ready(QStringLiteral("ZGasto"));
        ds.append();
        ds.field(QStringLiteral("REFERENCIA")).setValue(QStringLiteral("F-7"));
        ds.field(QStringLiteral("FECHA")).setValue(QDate(2025, 6, 30));
        if (methodChosen)
            ds.field(QStringLiteral("FORMAPAGO")).setValue(2);
        ds.post();
        QCOMPARE(ds.field(QStringLiteral("F_VENCIMIENTO")).asDate(), due);
        // Saved without a due date (the method chosen before the date): the method still counts.
        ds.edit();
        // Clearing the due date and saving again recomputes it from the method that is still set,
        // giving the same date.
        ds.field(QStringLiteral("F_VENCIMIENTO")).clear();
        ds.post();
        QCOMPARE(ds.field(QStringLiteral("F_VENCIMIENTO")).asDate(), due);
        ds.edit();
        ds.field(QStringLiteral("F_VENCIMIENTO")).setValue(QDate(2025, 9, 1));
        ds.post();
        // A date typed by hand survives the save, and it is read back from GASTOS, which shows
        // that expenses are written on post.
        QCOMPARE(dbValue(QStringLiteral("SELECT F_VENCIMIENTO FROM GASTOS WHERE REFERENCIA = 'F-7'")).toDate(),
                 QDate(2025, 9, 1));
    }

    // Ticking an invoice collected or an expense paid dates it today, however the tick is made;
    // a date written after the tick (a remittance's) stands, and a tick already there moves nothing.
    void settledDocumentsAreDated_data()
    {
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("date");
        QTest::newRow("invoice collected") << "ZCab" << "COBRADO" << "F_COBRO";
        QTest::newRow("expense paid") << "ZGasto" << "PAGADO" << "F_PAGADO";
    }

    // Setting the flag to 0 does not date the row. Going to 1 writes today's date. Once a date has
    // been written, setting 1 again keeps it, and the row is cancelled so nothing reaches the
    // database.
    void settledDocumentsAreDated()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, flag);
        QFETCH(QString, date);
        Dataset &ds = ready(dataset);
        ds.append();
        QVERIFY(ds.field(date).isNull());
        ds.field(flag).setValue(0);
        QVERIFY(ds.field(date).isNull());
        ds.field(flag).setValue(1);
        QCOMPARE(ds.field(date).asDate(), QDate::currentDate());
        ds.field(date).setValue(QDate(2025, 2, 5));
        ds.field(flag).setValue(1); // still ticked: the date written stands
        QCOMPARE(ds.field(date).asDate(), QDate(2025, 2, 5));
        ds.cancel();
    }

private:
    // Unknown dataset names end the whole test run, so a typo in a data row fails loudly. A
    // dataset that is already open is returned as it is.
    Dataset &ready(const QString &name)
    {
        Dataset *ds = m_datos->dataset(name);
        if (!ds)
            qFatal("no dataset %s", qPrintable(name));
        if (!ds->isActive())
            ds->open();
        return *ds;
    }

    // Reads the first value of a query straight from the connection, bypassing the datasets and
    // their rules.
    QVariant dbValue(const QString &sql, const QVariantList &params = {})
    {
        return fb::queryValue(m_db->connection(), sql, params);
    }

    // The counter's last number, without taking one.
    int current(const QString &counter)
    {
        // GEN_ID with a step of 0 reads the counter without advancing it. Each counter is the
        // sequence ID_ followed by the name, and RDB$DATABASE provides the single row.
        return dbValue(QStringLiteral("SELECT GEN_ID(ID_%1, 0) FROM RDB$DATABASE").arg(counter)).toInt();
    }

    // Created in init and released in cleanup, so no test sees another test's database, message
    // log or data module.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TDatos> m_datos;
};

QTEST_MAIN(TstRecordRules)
#include "tst_recordrules.moc"
