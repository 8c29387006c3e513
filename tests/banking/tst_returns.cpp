// Returned debits: the bank's status reports (pain.002) and debit notifications (camt.054) read
// in both versions each, checked against their schemas; a return puts its invoice back to unpaid
// with its history kept, and the invoice goes into the next remittance; returns typed in.
#include "banking/BankIds.h"
#include "banking/RemittanceFile.h"
#include "banking/Remittances.h"
#include "banking/Returns.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"
#include "support/XmlSchema.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

// Both remittances draw on account 920001; kRemittance is dated 5 March 2026 and is handed over
// with both invoices, while kNextRemittance is dated 25 March and stays empty until
// returnedInvoiceGoesIntoTheNextRemittance adds the returned invoice to it.
constexpr int kRemittance = 920001;
constexpr int kNextRemittance = 920002;
constexpr int kReturned = 920101; // the invoice the bank returns
constexpr int kKept = 920102;     // collected, left alone
// Each sample file carries this debit reference. samplesAreRead expects it back unchanged, and
// bankFileFor swaps it for a reference from our own delivered file.
const QString kSampleReference = QStringLiteral("E2E-INV-100234");

// QUORVEL_SOURCE_DIR is joined to the literal at compile time, so the samples are read from the
// source tree and not from the build directory.
QString sample(const QString &message)
{
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/returns/%1.sample.xml").arg(message);
}

// The schema is picked by message name, e.g. "camt.054.001.08" gives
// tests/banking/camt.054.001.08.xsd; callers treat an empty result as valid.
QString schemaErrors(const QString &xmlPath, const QString &message)
{
    return xmlSchemaErrors(xmlPath, QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/%1.xsd").arg(message));
}

// If the file cannot be opened, this returns an empty array rather than failing, so a missing
// sample shows up later as a schema or parse failure.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A mandate callback that answers any request with 15 January 2026, whatever it is asked.
std::optional<QDate> signedInJanuary(const MandateRequest &) { return QDate(2026, 1, 15); }

// A customer with two invoices in a remittance handed to the bank; the debit reference of each,
// as the file carries it.
QHash<int, QString> remittanceHandedOver(fb::Connection &c, const QString &folder)
{
    // The IBAN is bound as a parameter, while the domestic account number is written into the SQL
    // text.
    fb::execute(c, "INSERT INTO CUENTAS (ID, CUENTA, IBAN) VALUES (920001, '2100-0418-45-0200051332', ?)",
                {QStringLiteral("ES9121000418450200051332")});
    // Both remittances get the same account and suffix; only their dates differ.
    for (const int id : {kRemittance, kNextRemittance})
        fb::execute(c,
                    "INSERT INTO REMESA (ID, FECHA, DESCRIPCION, CUENTA, SUFIJO) VALUES (?, ?, 'Marzo', 920001, '000')",
                    {id, QDate(2026, 3, id == kRemittance ? 5 : 25)});
    // The same generated IBAN goes on the customer row and on each invoice row.
    const QString iban = Generar_IBAN(QStringLiteral("ES"), QStringLiteral("0049-0001-50-0000920001"));
    fb::execute(c,
                "INSERT INTO CLIENTES (ID, CODIGO, NOMBRE, CIF, DOMICILIO, POBLACION, CDPOSTAL, PAIS, IBAN) "
                "VALUES (920001, 'R1', 'Devoluciones S.A.', 'A92000001', 'Calle Sol 2', 'Huesca', '22001', '724', ?)",
                {iban});
    // kReturned totals 49.9 to match the 49.90 amount in the samples; kKept totals 75.0.
    for (const int id : {kReturned, kKept})
        fb::execute(
            c,
            "INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, ORIGEN, NOMBRE, CUENTA, CIF, POBLACION, PAIS, TOTAL) "
            "VALUES (?, 'FV', ?, '2026-03-01', 920001, 'Devoluciones S.A.', ?, 'A92000001', 'Huesca', '724', ?)",
            {id, QStringLiteral("R-%1").arg(id), iban, id == kReturned ? 49.9 : 75.0});
    // signedInJanuary supplies the signing date when a mandate is needed for either invoice.
    addInvoicesToRemittance(c, kRemittance, {kReturned, kKept}, signedInJanuary);
    const QString path = folder + QStringLiteral("/remesa.xml");
    RemittanceFileOptions options;
    options.format = kDefaultXmlFormat;
    // The callback returns true for any result it receives.
    deliverRemittanceFile(c, kRemittance, path, options, [](const RemittanceFileResult &) { return true; });

    // If the delivered file is missing or unparsable, the hash comes back empty; callers catch
    // this with references.size() == 2.
    QFile f(path);
    QDomDocument doc;
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
        return {};
    QHash<int, QString> references;
    // Each EndToEndId holds one debit reference. invoiceOfDebitReference maps it back to its
    // invoice, so the keys are kReturned and kKept; a repeated invoice would keep only its last
    // reference.
    const QDomNodeList ids = doc.elementsByTagName(QStringLiteral("EndToEndId"));
    for (int i = 0; i < ids.size(); ++i) {
        const QString reference = ids.at(i).toElement().text();
        references.insert(invoiceOfDebitReference(reference), reference);
    }
    return references;
}

// The bank's sample file made about one of our debits: its reference, and for the notifications
// the bank's fee.
QString bankFileFor(const QString &message, const QString &reference, const QString &folder)
{
    QByteArray xml = readAll(sample(message));
    // Putting our own reference in makes the import match a debit recorded in this database. The
    // unmodified sample matches none, as foreignFiles shows.
    xml.replace(kSampleReference.toLatin1(), reference.toLatin1());
    // The 3.50 fee goes in front of each <RtrInf> element, so a sample without that element gets
    // no fee.
    xml.replace("<RtrInf>", "<Chrgs><Amt Ccy=\"EUR\">3.50</Amt></Chrgs><RtrInf>");
    // Version .08 wants the amount inside a Rcrd element. This second replace only finds the text
    // the first replace inserted, so the order of the two replaces matters.
    if (message == QLatin1String("camt.054.001.08"))
        xml.replace("<Chrgs><Amt Ccy=\"EUR\">3.50</Amt></Chrgs>",
                    "<Chrgs><Rcrd><Amt Ccy=\"EUR\">3.50</Amt></Rcrd></Chrgs>");
    // A failed open is not reported; the path is returned anyway.
    const QString path = folder + QLatin1Char('/') + message + QStringLiteral(".xml");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(xml);
    return path;
}

// Returns the first column of the first row as an int, for the COUNT(*) queries below.
int count(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params).toInt();
}

} // namespace

// Each slot builds its own TestDb and QTemporaryDir, so no database state carries over between
// slots or data rows.
class TstReturns : public QObject
{
    Q_OBJECT

private slots:
    // The two pain.002 versions must give the same MS02 reason and date 2 March 2024, and the two
    // camt.054 versions the same AC04 reason and date 5 March 2024.
    void samplesAreRead_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("information");
        QTest::newRow("pain.002.001.03") << "pain.002.001.03"
                                         << "MS02" << QDate(2024, 3, 2) << "Refused by debtor";
        QTest::newRow("pain.002.001.10") << "pain.002.001.10"
                                         << "MS02" << QDate(2024, 3, 2) << "Refused by debtor";
        QTest::newRow("camt.054.001.02") << "camt.054.001.02"
                                         << "AC04" << QDate(2024, 3, 5) << "Account closed";
        QTest::newRow("camt.054.001.08") << "camt.054.001.08"
                                         << "AC04" << QDate(2024, 3, 5) << "Account closed";
    }

    void samplesAreRead()
    {
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(QDate, date);
        QFETCH(QString, information);
        // The sample is checked against its schema first, so a malformed sample fails here and not
        // inside the reader.
        const QString errors = schemaErrors(sample(message), message);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        const BankReturnFile file = readBankReturnFile(sample(message));
        QCOMPARE(file.message, message);
        QCOMPARE(file.returns.size(), 1);
        const BankReturn &r = file.returns.first();
        QCOMPARE(r.reference, kSampleReference);
        QCOMPARE(r.mandate, QStringLiteral("MNDT-000042"));
        QCOMPARE(r.reason, reason);
        QCOMPARE(r.date, date);
        QCOMPARE(r.amount, 49.90);
        // The samples are read untouched, so every row expects fee 0.0, including the camt.054
        // rows that get 3.5 once bankFileFor has added a charge.
        QCOMPARE(r.fee, 0.0);
        QCOMPARE(r.information, information);
    }

    // Files of other kinds are refused, naming the file; nothing of a debit not made here is
    // recorded.
    void foreignFiles()
    {
        // The three refusals cover malformed XML, a namespace of a message not read here, and a
        // root element with no namespace.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, readBankReturns("not xml <", QStringLiteral("x.xml")));
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            readBankReturns(R"(<Document xmlns="urn:iso:std:iso:20022:tech:xsd:pain.008.001.08"/>)", "p.xml"));
        try {
            readBankReturns("<Report/>", QStringLiteral("informe.xml"));
            QFAIL("a file of another kind was read");
        } catch (const std::runtime_error &e) {
            // The exception text must name the file, here "informe.xml".
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("informe.xml")));
        }

        TestDb db;
        QTemporaryDir dir;
        // A real remittance exists, but the untouched sample's reference matches none of its
        // debits, so the return must be skipped and not recorded.
        remittanceHandedOver(db.connection(), dir.path());
        const ImportedReturns imported =
            importBankReturns(db.connection(), readBankReturnFile(sample("camt.054.001.02")));
        QCOMPARE(imported.invoices, QList<int>());
        QCOMPARE(imported.skipped.size(), 1);
        // The skip message must quote the unmatched reference.
        QVERIFY2(imported.skipped.first().contains(kSampleReference), qPrintable(imported.skipped.first()));
        QCOMPARE(count(db.connection(), "SELECT COUNT(*) FROM DEVOLUCIONES"), 0);
    }

    void eachBankFileReturnsItsDebit_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("fee");
        QTest::newRow("pain.002.001.03") << "pain.002.001.03"
                                         << "MS02" << QDate(2024, 3, 2) << 0.0;
        QTest::newRow("pain.002.001.10") << "pain.002.001.10"
                                         << "MS02" << QDate(2024, 3, 2) << 0.0;
        // Only the camt.054 rows expect the 3.5 fee.
        QTest::newRow("camt.054.001.02") << "camt.054.001.02"
                                         << "AC04" << QDate(2024, 3, 5) << 3.5;
        QTest::newRow("camt.054.001.08") << "camt.054.001.08"
                                         << "AC04" << QDate(2024, 3, 5) << 3.5;
    }

    // The returned invoice is unpaid again, out of its remittance, with the return in its history;
    // the other invoice stays collected. The same file read again records nothing more.
    void eachBankFileReturnsItsDebit()
    {
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(QDate, date);
        QFETCH(double, fee);
        TestDb db;
        fb::Connection &c = db.connection();
        QTemporaryDir dir;
        const QHash<int, QString> references = remittanceHandedOver(c, dir.path());
        QCOMPARE(references.size(), 2);
        // Only kReturned's reference is put in the bank file, so kKept must come out untouched.
        const QString path = bankFileFor(message, references.value(kReturned), dir.path());
        // The edited file is validated again, so the inserted Chrgs element must still satisfy the
        // message's schema.
        const QString errors = schemaErrors(path, message);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));

        const ImportedReturns imported = importBankReturns(c, readBankReturnFile(path));
        QCOMPARE(imported.invoices, QList<int>{kReturned});
        QCOMPARE(imported.skipped, QStringList());
        // A return clears the remittance, mandate, collected flag and collection date on the
        // invoice.
        QCOMPARE(count(c,
                       "SELECT COUNT(*) FROM VENTAS WHERE ID = ? AND REMESA IS NULL AND MANDATO IS NULL "
                       "AND COBRADO = 0 AND F_COBRO IS NULL",
                       {kReturned}),
                 1);
        // kKept is still in kRemittance with COBRADO = 1 after the import.
        QCOMPARE(
            count(c, "SELECT COUNT(*) FROM VENTAS WHERE ID = ? AND REMESA = ? AND COBRADO = 1", {kKept, kRemittance}),
            1);
        // The return row keeps the remittance the invoice was taken out of, even though
        // VENTAS.REMESA is now null.
        fb::Statement st(c, QStringLiteral("SELECT FACTURA, REMESA, FECHA, MOTIVO, GASTOS, IMPORTE, REFERENCIA, "
                                           "MANDATO, ORIGEN FROM DEVOLUCIONES"));
        st.execute();
        QVERIFY(st.fetch());
        QCOMPARE(st.value(0).toInt(), kReturned);
        QCOMPARE(st.value(1).toInt(), kRemittance);
        QCOMPARE(st.value(2).toDate(), date);
        QCOMPARE(st.value(3).toString(), reason);
        QCOMPARE(st.value(4).toDouble(), fee);
        QCOMPARE(st.value(5).toDouble(), 49.9);
        QCOMPARE(st.value(6).toString(), references.value(kReturned));
        QCOMPARE(st.value(7).toString(), QStringLiteral("MNDT-000042")); // as the bank names it
        // ORIGEN records which message the return was read from.
        QCOMPARE(st.value(8).toString(), message);
        QVERIFY(!st.fetch());

        // Reading the same file again finds the reference already recorded. It reports a skip
        // containing "ya está registrada" and leaves exactly one return row.
        const ImportedReturns again = importBankReturns(c, readBankReturnFile(path));
        QCOMPARE(again.invoices, QList<int>());
        QCOMPARE(again.skipped.size(), 1);
        QVERIFY2(again.skipped.first().contains(QStringLiteral("ya está registrada")),
                 qPrintable(again.skipped.first()));
        QCOMPARE(count(c, "SELECT COUNT(*) FROM DEVOLUCIONES"), 1);
    }

    // A return from the bank's notification puts the invoice back among the pending ones, and it
    // goes into the next remittance on the mandate it had.
    void returnedInvoiceGoesIntoTheNextRemittance()
    {
        TestDb db;
        fb::Connection &c = db.connection();
        QTemporaryDir dir;
        const QHash<int, QString> references = remittanceHandedOver(c, dir.path());
        // The mandate is read before the import because the return sets VENTAS.MANDATO to null, as
        // eachBankFileReturnsItsDebit checks.
        const QString mandate =
            fb::queryValue(c, QStringLiteral("SELECT MANDATO FROM VENTAS WHERE ID = ?"), {kReturned}).toString();
        // VFACTURAS_REMESA does not list the invoice while it sits in kRemittance, and lists it
        // once the return frees it.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VFACTURAS_REMESA WHERE ID = ?", {kReturned}), 0);
        importBankReturns(c,
                          readBankReturnFile(bankFileFor("camt.054.001.08", references.value(kReturned), dir.path())));
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VFACTURAS_REMESA WHERE ID = ?", {kReturned}), 1);

        // The callback gives no date and records that it was called. The test requires it is never
        // called and that the old mandate is back on the invoice.
        bool asked = false;
        const AddedInvoices added =
            addInvoicesToRemittance(c, kNextRemittance, {kReturned}, [&](const MandateRequest &) {
                asked = true;
                return std::optional<QDate>();
            });
        QCOMPARE(added.added, 1);
        QVERIFY(!asked);
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT MANDATO FROM VENTAS WHERE ID = ?"), {kReturned}).toString(),
                 mandate);
        // Moving the invoice on to kNextRemittance leaves its return row pointing at kRemittance.
        QCOMPARE(
            count(c, "SELECT COUNT(*) FROM DEVOLUCIONES WHERE FACTURA = ? AND REMESA = ?", {kReturned, kRemittance}),
            1);
    }

    void returnTypedIn_data()
    {
        QTest::addColumn<int>("invoice");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("fee");
        QTest::addColumn<QString>("refusal"); // empty: recorded
        const QDate day(2026, 3, 12);
        // A lowercase code is accepted and stored as "AM04", as the recorded branch checks.
        QTest::newRow("insufficient funds, small letters") << kReturned << "am04" << day << 2.0 << "";
        QTest::newRow("reason not an ISO code") << kReturned << "X1" << day << 0.0 << "no es un código ISO";
        QTest::newRow("negative fee") << kReturned << "AM04" << day << -1.0 << "no pueden ser negativos";
        QTest::newRow("no date") << kReturned << "AM04" << QDate() << 0.0 << "Falta la fecha";
        // Invoice 920103 is inserted in returnTypedIn after the remittance is built, so it belongs
        // to no remittance.
        QTest::newRow("invoice in no remittance") << 920103 << "AM04" << day << 0.0 << "no está en ninguna remesa";
    }

    void returnTypedIn()
    {
        QFETCH(int, invoice);
        QFETCH(QString, reason);
        QFETCH(QDate, date);
        QFETCH(double, fee);
        QFETCH(QString, refusal);
        TestDb db;
        fb::Connection &c = db.connection();
        QTemporaryDir dir;
        remittanceHandedOver(c, dir.path());
        // This row has no customer account or IBAN; it only needs to exist outside any remittance.
        fb::execute(c, "INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, ORIGEN, TOTAL) VALUES (920103, 'FV', 'R-920103', "
                       "'2026-03-01', 920001, 10)");
        DebitReturn r;
        r.invoice = invoice;
        r.reason = reason;
        r.date = date;
        r.fee = fee;
        if (refusal.isEmpty()) {
            recordReturn(c, r);
            QCOMPARE(fb::queryValue(c, "SELECT MOTIVO FROM DEVOLUCIONES WHERE FACTURA = ?", {invoice}).toString(),
                     QStringLiteral("AM04"));
            // returnReasonText gives the stored words for a known code.
            QCOMPARE(returnReasonText(c, QStringLiteral("AM04")), QStringLiteral("Saldo insuficiente"));
            QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE ID = ? AND REMESA IS NULL AND COBRADO = 0", {invoice}),
                     1);
            return;
        }
        // Each refusal must throw RemittanceRefused whose message contains the row's fragment.
        try {
            recordReturn(c, r);
            QFAIL("the return was recorded");
        } catch (const RemittanceRefused &e) {
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
        }
        // After a refusal, no return row exists and kReturned is still collected in kRemittance.
        // This holds even for the 920103 row, where kReturned was never targeted.
        QCOMPARE(count(c, "SELECT COUNT(*) FROM DEVOLUCIONES"), 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE ID = ? AND REMESA = ? AND COBRADO = 1",
                       {kReturned, kRemittance}),
                 1);
    }

    // The reasons the bank may give, each with its words.
    void reasonList()
    {
        TestDb db;
        QStringList codes;
        // Every listed reason must pass isReturnReasonCode and have a description; the eight codes
        // below must all be present.
        for (const ReturnReason &r : returnReasons(db.connection())) {
            QVERIFY(isReturnReasonCode(r.code));
            QVERIFY(!r.description.isEmpty());
            codes << r.code;
        }
        for (const char *code : {"AC01", "AC04", "AC06", "AM04", "MD01", "MD06", "MS02", "MS03"})
            QVERIFY2(codes.contains(QLatin1String(code)), code);
        // An unknown code comes back as the code itself instead of an empty text.
        QCOMPARE(returnReasonText(db.connection(), QStringLiteral("ZZ99")), QStringLiteral("ZZ99"));
    }
};

// No GUI application is created. The moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TstReturns)
#include "tst_returns.moc"
