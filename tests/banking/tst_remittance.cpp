// A remittance's file from the database: references, mandates, concepts, countries and
// addresses; the flat file's records; the XML message checked against the pain.008 schema and
// against the flat file's totals; refusals.
#include "banking/BankIds.h"
#include "banking/RemittanceFile.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"
#include "support/XmlSchema.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

// IDs above 900000 keep the fixture apart from the template's demo data, which
// demoRemittancesAreValid selects with R.ID < 900000.
constexpr int kRemittance = 900001;
// A remittance with no invoices and an empty suffix, used only by refusals.
constexpr int kEmptyRemittance = 900002;
// No Spanish bank code can be read from this IBAN, so the debtor gets no BIC: blanks in the flat
// file, NOTPROVIDED in the XML.
const QString kPtIban = QStringLiteral("PT50000201231234567890154");

// Generar_IBAN turns a dashed account code into a Spanish IBAN. The bank code 0049 used below is
// in the BIC table.
QString spanishIban(const QString &ccc) { return Generar_IBAN(QStringLiteral("ES"), ccc); }

// Two customers, three invoices in the remittance (two of the same customer, added before
// mandates were kept; one of a Portuguese customer without tax id, added with its mandate, whose
// invoice carries no address), and rows that must stay out of it: a quote pointing at the
// remittance and an invoice in none.
void insertFixture(fb::Connection &c)
{
    const QString iban1 = spanishIban(QStringLiteral("0049-0001-50-0000000001"));
    // The creditor account, which both remittances point at through CUENTA. Its bank and branch
    // fill positions 159 to 166 of the 01 record, and its IBAN fills the 02 record.
    fb::execute(c, "INSERT INTO CUENTAS (ID, CUENTA, IBAN) VALUES (900001, '2100-0418-45-0200051332', ?)",
                {QStringLiteral("ES9121000418450200051332")});
    fb::execute(c, "INSERT INTO REMESA (ID, FECHA, DESCRIPCION, CUENTA, SUFIJO) VALUES (?, ?, 'Marzo', 900001, '001')",
                {kRemittance, QDate(2025, 3, 20)});
    fb::execute(c, "INSERT INTO REMESA (ID, FECHA, DESCRIPCION, CUENTA, SUFIJO) VALUES (?, ?, 'Vacia', 900001, '')",
                {kEmptyRemittance, QDate(2025, 3, 21)});
    // PROVINCIA 8 and PAIS '724' are keys into other tables. The flat file shows them as Barcelona
    // and ES.
    fb::execute(
        c,
        "INSERT INTO CLIENTES (ID, NOMBRE, CIF, DOMICILIO, POBLACION, CDPOSTAL, PROVINCIA, PAIS, IBAN) "
        "VALUES (900001, 'Peña Hermanos S.L.', 'B11111111', 'Calle Ñandú, 3', 'Barcelona', '08001', 8, '724', ?)",
        {iban1});
    // A customer with no CIF and no province. Its country key '620' is written as PT.
    fb::execute(c,
                "INSERT INTO CLIENTES (ID, NOMBRE, CIF, DOMICILIO, POBLACION, CDPOSTAL, PROVINCIA, PAIS, IBAN) "
                "VALUES (900002, 'Cliente Sin NIF', NULL, 'Rua Augusta 10', 'Lisboa', '1100-053', NULL, '620', ?)",
                {kPtIban});
    // A one-off mandate: with the debits made before mandates were kept, every debit of the file
    // is one-off and the message has one payment block.
    fb::execute(c,
                "INSERT INTO MANDATOS (ID, REFERENCIA, CLIENTE, IBAN, F_FIRMA, TIPO) "
                "VALUES (900001, 'SINNIF-1', 900002, ?, ?, 'OOFF')",
                {kPtIban, QDate(2024, 1, 10)});
    // The column order here matches the value lists of the inserts below.
    const QString insert = QStringLiteral(
        "INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, ORIGEN, NOMBRE, CUENTA, CIF, DOMICILIO, CDPOSTAL, POBLACION, "
        "PROVINCIA, PAIS, TOTAL, REMESA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QVariant none;
    fb::execute(c, insert,
                {900001, "FV", "A-900001", QDate(2025, 3, 1), 900001, "Peña Hermanos S.L.", iban1, "B11111111",
                 "Calle Ñandú, 3", "08001", "Barcelona", 8, "724", 121.0, kRemittance});
    fb::execute(c, insert,
                {900002, "FV", "A-900002", QDate(2025, 3, 5), 900001, "Peña Hermanos S.L.", iban1, "B11111111",
                 "Calle Ñandú, 3", "08001", "Barcelona", 8, "724", 50.5, kRemittance});
    // This invoice carries no address; loading takes the customer's instead.
    fb::execute(c, insert,
                {900003, "FV", "A-900003", QDate(2025, 3, 7), 900002, "Cliente Sin NIF", kPtIban, none, none, none,
                 none, none, "620", 1234.56, kRemittance});
    fb::execute(c, "UPDATE VENTAS SET MANDATO = 'SINNIF-1' WHERE ID = 900003");
    // A quote (TIPO 'PR') that points at the remittance yet must not become a debit.
    fb::execute(c, insert,
                {900004, "PR", "P-900004", QDate(2025, 3, 7), 900001, "Peña Hermanos S.L.", iban1, "B11111111", none,
                 none, none, none, "724", 99.0, kRemittance});
    // An invoice with no REMESA, which no remittance may pick up.
    fb::execute(c, insert,
                {900005, "FV", "A-900005", QDate(2025, 3, 8), 900001, "Peña Hermanos S.L.", iban1, "B11111111", none,
                 none, none, none, "724", 77.0, none});
}

// The clock is fixed, so references, creation date, file id and MsgId come out the same on every
// run.
RemittanceFileOptions fixedOptions(QStringList *messages = nullptr)
{
    RemittanceFileOptions o;
    o.clock = [] { return QDateTime(QDate(2025, 3, 18), QTime(10, 42, 17, 5)); };
    // A null list throws messages away, for tests that do not check them.
    o.onMessage = [messages](const QString &m) {
        if (messages)
            *messages << m;
    };
    return o;
}

// The file is cut every 602 bytes, keeping each "\r\n" on its record. A file that cannot be opened
// gives an empty list, so the size checks that follow fail.
QList<QByteArray> readRecords(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> out;
    const QByteArray all = f.readAll();
    // A size that is not a multiple of 602 leaves a short last piece, which the size checks then
    // catch.
    for (qsizetype at = 0; at < all.size(); at += 602)
        out << all.mid(at, 602);
    return out;
}

// 1-based like the layout tables. mid() past the end of a record gives an empty string.
QString field(const QByteArray &record, int pos, int len) { return QString::fromLatin1(record.mid(pos - 1, len)); }

// Collects the text of every element with that tag, at any depth, in document order.
QStringList texts(const QDomDocument &doc, const QString &tag)
{
    QStringList out;
    const QDomNodeList nodes = doc.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        out << nodes.at(i).toElement().text();
    return out;
}

// Validates against the schema copied beside this test (pain.008.001.02, or .08 with v08); the
// error text when it fails.
QString schemaErrors(const QString &xmlPath, bool v08 = false)
{
    return xmlSchemaErrors(xmlPath, v08 ? QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/pain.008.001.08.xsd")
                                        : QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/pain.008.001.02.xsd"));
}

// The flat file's debits next to the XML's, field by field.
void compareXmlWithFlat(const QString &xmlPath, const QString &flatPath)
{
    // The flat file serves as the reference. Fields of each 03 record are gathered in file order
    // and compared with the XML elements in document order, so both formats must list the debits
    // in the same order.
    const QList<QByteArray> recs = readRecords(flatPath);
    QVERIFY(recs.size() >= 6);
    QStringList refs, mandates, amounts, names, ibans, concepts;
    for (const QByteArray &r : recs) {
        if (!r.startsWith("03"))
            continue;
        refs << field(r, 11, 35).trimmed();
        mandates << field(r, 46, 35).trimmed();
        // The 11-digit cents field is passed through sepaAmount, so it can be compared with
        // InstdAmt as text.
        const qint64 cents = field(r, 89, 11).toLongLong();
        amounts << sepaAmount(cents);
        names << field(r, 119, 70).trimmed();
        // Position 404 skips the A marker at 403.
        ibans << field(r, 404, 34).trimmed();
        concepts << field(r, 442, 140).trimmed();
    }
    const QByteArray &totals = recs.last();
    QCOMPARE(field(totals, 1, 2), QStringLiteral("99"));

    QFile f(xmlPath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    QVERIFY(doc.setContent(&f));
    // NbOfTxs and CtrlSum appear once in the group header and once per payment block. Expecting
    // exactly two means one payment block, and both must match the 99 record's count and total.
    QCOMPARE(texts(doc, "NbOfTxs"), QStringList(2, QString::number(field(totals, 20, 8).toInt())));
    QCOMPARE(texts(doc, "CtrlSum"), QStringList(2, sepaAmount(field(totals, 3, 17).toLongLong())));
    QCOMPARE(texts(doc, "EndToEndId"), refs);
    QCOMPARE(texts(doc, "MndtId"), mandates);
    QCOMPARE(texts(doc, "InstdAmt"), amounts);
    QCOMPARE(texts(doc, "Ustrd"), concepts);
    QStringList xmlNames = texts(doc, "Nm").mid(2); // initiating party and creditor first
    QCOMPARE(xmlNames, names);
    QStringList xmlIbans = texts(doc, "IBAN").mid(1); // the creditor's first
    QCOMPARE(xmlIbans, ibans);
    // The creditor identifier from the 01 record must be one of the Id texts.
    QCOMPARE(texts(doc, "Id").contains(field(recs.first(), 11, 35).trimmed()), true);
}

} // namespace

class TstRemittance : public QObject
{
    Q_OBJECT

private slots:
    // The fixture goes into m_db once. Tests that change data build their own TestDb, so m_db
    // stays exactly as inserted.
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), "template database missing");
        insertFixture(m_db.connection());
    }

    void debitsCarryReferencesMandatesAndConcepts()
    {
        // Loading builds the remittance in memory and writes no file.
        const SepaRemittance r = loadRemittance(m_db.connection(), kRemittance, fixedOptions());
        QCOMPARE(r.debits.size(), 3);
        // In the order of their references: invoice date, invoice ID, the moment they were made.
        const SepaDebit &first = r.debits[0], &second = r.debits[1], &pt = r.debits[2];
        // A reference is the invoice date as yyyyMMdd, the invoice ID zero-filled to ten digits,
        // and the fixed clock as yyMMddhhmmsszzz: 33 characters in all.
        QCOMPARE(first.reference, QStringLiteral("20250301"
                                                 "0000900001"
                                                 "250318104217005"));
        QCOMPARE(second.reference, QStringLiteral("20250305"
                                                  "0000900002"
                                                  "250318104217005"));
        QCOMPARE(pt.reference, QStringLiteral("20250307"
                                              "0000900003"
                                              "250318104217005"));
        QCOMPARE(first.invoice, QStringLiteral("A-900001"));
        // Invoices added before mandates were kept: the digest of the customer's tax id, the same
        // for both. The invoice added with its mandate carries that mandate and its signature date.
        QCOMPARE(first.mandate, QStringLiteral("0693B0A9B6B5A4E5B12200A5FEFF0987"));
        QCOMPARE(second.mandate, first.mandate);
        QCOMPARE(first.mandateSigned, QDate());
        QCOMPARE(pt.mandate, QStringLiteral("SINNIF-1"));
        QCOMPARE(pt.mandateSigned, QDate(2024, 1, 10));
        // The concept is the company name, "Factura", the document number and the total with a
        // decimal comma (121.0 gives "121,00"). toSepaText converts it, and the trailing blanks
        // are trimmed for the comparison.
        QCOMPARE(toSepaText(first.remittanceInfo).trimmed(),
                 QStringLiteral("Comercial Quorvel Demo S.L. - Factura A-900001 : 121,00"));
        QCOMPARE(toSepaText(pt.remittanceInfo).trimmed(),
                 QStringLiteral("Comercial Quorvel Demo S.L. - Factura A-900003 : 1234,56"));
        QCOMPARE(first.amount, 121.0);
        QCOMPARE(first.address.country, QStringLiteral("ES"));
        QCOMPARE(first.address.province, QStringLiteral("Barcelona"));
        QCOMPARE(first.address.street, QStringLiteral("Calle Ñandú, 3"));
        // The invoice without an address takes its customer's.
        QCOMPARE(pt.address.country, QStringLiteral("PT"));
        QCOMPARE(pt.address.street, QStringLiteral("Rua Augusta 10"));
        QCOMPARE(pt.address.postCode, QStringLiteral("1100-053"));
        // The customer's province is NULL, so it loads as an empty string.
        QCOMPARE(pt.address.province, QString());

        QCOMPARE(r.collectionDate, QDate(2025, 3, 20));
        QCOMPARE(r.suffix, QStringLiteral("001"));
        // The remittance's own address is the company's.
        QCOMPARE(r.address.country, QStringLiteral("ES"));
        QCOMPARE(r.address.province, QStringLiteral("Madrid"));

        // Another run, another moment: no reference is used twice, from one run to the next.
        RemittanceFileOptions later = fixedOptions();
        later.clock = [] { return QDateTime(QDate(2025, 4, 18), QTime(10, 42, 17, 5)); };
        const SepaRemittance again = loadRemittance(m_db.connection(), kRemittance, later);
        // Only the clock changed between the two loads, so every difference lies in the last 15
        // characters of each reference.
        for (const SepaDebit &d : again.debits)
            for (const SepaDebit &e : r.debits)
                QVERIFY(d.reference != e.reference);
    }

    // The debits follow their references whatever the invoices' IDs, in both formats alike.
    void bothFormatsSortedByDebitReference()
    {
        TestDb db;
        insertFixture(db.connection());
        // Moving invoice 900001's date after the other two puts its reference last. The order
        // follows the references, not the invoice IDs.
        fb::execute(db.connection(), QStringLiteral("UPDATE VENTAS SET FECHA = '2025-03-09' WHERE ID = 900001"));
        QTemporaryDir dir;
        const QString flat = dir.filePath(QStringLiteral("remesa.txt"));
        const QString xml = dir.filePath(QStringLiteral("remesa.xml"));
        RemittanceFileOptions o = fixedOptions();
        // The same options write the flat file first; only format changes before the XML is
        // written, so both use the same clock and references.
        writeRemittanceFile(db.connection(), kRemittance, flat, o);
        o.format = SepaFormat::Pain008;
        writeRemittanceFile(db.connection(), kRemittance, xml, o);
        QStringList refs;
        for (const QByteArray &r : readRecords(flat))
            if (r.startsWith("03"))
                refs << field(r, 11, 35).trimmed();
        QCOMPARE(refs.size(), 3);
        QVERIFY(refs[0].contains(QLatin1String("0000900002")));
        QVERIFY(refs[1].contains(QLatin1String("0000900003")));
        QVERIFY(refs[2].contains(QLatin1String("0000900001")));
        QStringList sorted = refs;
        sorted.sort();
        QCOMPARE(refs, sorted);
        compareXmlWithFlat(xml, flat);
    }

    // Record indexes: 0 is 01, 1 is 02, 2 to 4 are the three debits in reference order (invoice
    // 900003 is index 4), 5 is 04, 6 is 05 and 7 is 99.
    void flatFileOfTheRemittance_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("len");
        QTest::addColumn<QString>("expected");
        QTest::newRow("01 creditor id with business code") << 0 << 11 << 16 << "ES87001B28765436";
        QTest::newRow("01 creation date is the day the file is made") << 0 << 116 << 8 << "20250318";
        // PRE, the clock's date, its time down to milliseconds, then 00 and the company's tax id.
        QTest::newRow("01 file id") << 0 << 124 << 31 << "PRE2025031810421700500B28765436";
        QTest::newRow("01 bank and branch of the account") << 0 << 159 << 8 << "21000418";
        QTest::newRow("02 collection date and name") << 1 << 46 << 35 << "20250320Comercial Quorvel Demo S.L.";
        QTest::newRow("02 street") << 1 << 124 << 15 << "Calle Mayor, 12";
        QTest::newRow("02 postcode and town") << 1 << 174 << 14 << "28013 - Madrid";
        QTest::newRow("02 province name") << 1 << 224 << 40 << QStringLiteral("Madrid").leftJustified(40);
        QTest::newRow("02 country and IBAN") << 1 << 264 << 26 << "ESES9121000418450200051332";
        // The ñ of the customer's name is written as n.
        QTest::newRow("03 converted debtor name") << 2 << 119 << 20 << "Pena Hermanos S.L.  ";
        // Each of the three address lines is 50 characters wide, so the "." placeholders fall at
        // 189, 239 and 289.
        QTest::newRow("03 address placeholders")
            << 2 << 189 << 101 << "." + QString(49, u' ') + "." + QString(49, u' ') + ".";
        QTest::newRow("03 Spanish debtor") << 2 << 329 << 2 << "ES";
        QTest::newRow("03 debtor bank") << 2 << 108 << 11 << "BSCHESMMXXX";
        QTest::newRow("03 Portuguese debtor") << 4 << 329 << 2 << "PT";
        QTest::newRow("03 no BIC for a foreign bank") << 4 << 108 << 11 << QString(11, u' ');
        QTest::newRow("03 amount") << 4 << 89 << 11 << "00000123456";
        // 121.00 + 50.50 + 1234.56 = 1406.06, which is 140606 cents, over 3 debits in a file of 8
        // records.
        QTest::newRow("99 totals") << 7 << 3 << 35 << QStringLiteral("00000000000140606") + "00000003" + "0000000008";
    }

    void flatFileOfTheRemittance()
    {
        QFETCH(int, record);
        QFETCH(int, pos);
        QFETCH(int, len);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remesa.txt"));
        QStringList messages;
        const RemittanceFileResult res =
            writeRemittanceFile(m_db.connection(), kRemittance, path, fixedOptions(&messages));
        QCOMPARE(res.debits, 3);
        // The result gives the same count and total as the 99 record; a complete fixture sends no
        // messages.
        QCOMPARE(res.totalCents, 140606);
        QCOMPARE(messages, QStringList());
        const QList<QByteArray> recs = readRecords(path);
        QCOMPARE(recs.size(), 8);
        for (const QByteArray &r : recs)
            QVERIFY(r.size() == 602 && r.endsWith("\r\n"));
        QCOMPARE(field(recs.value(record), pos, len), expected);
    }

    // With no company province, the 40-character province field of the 02 record is blank, and the
    // country ES still follows at 264.
    void companyWithoutProvince()
    {
        TestDb db;
        insertFixture(db.connection());
        fb::execute(db.connection(), QStringLiteral("UPDATE EMPRESA SET PROVINCIA = NULL"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remesa.txt"));
        writeRemittanceFile(db.connection(), kRemittance, path, fixedOptions());
        // The field starts at the province (224) and runs into the country, so one comparison
        // checks both.
        QCOMPARE(field(readRecords(path).value(1), 224, 42), QString(40, u' ') + "ES");
    }

    // Both files come from m_db with the same fixed clock, so their references and ids agree and
    // can be compared field by field.
    void xmlIsValidAndAgreesWithTheFlatFile()
    {
        QTemporaryDir dir;
        const QString flat = dir.filePath(QStringLiteral("remesa.txt"));
        const QString xml = dir.filePath(QStringLiteral("remesa.xml"));
        RemittanceFileOptions o = fixedOptions();
        writeRemittanceFile(m_db.connection(), kRemittance, flat, o);
        o.format = SepaFormat::Pain008;
        const RemittanceFileResult res = writeRemittanceFile(m_db.connection(), kRemittance, xml, o);
        QCOMPARE(res.debits, 3);
        QCOMPARE(res.totalCents, 140606);
        const QString errors = schemaErrors(xml);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        compareXmlWithFlat(xml, flat);

        QFile f(xml);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        // Each of these elements occurs once: a single payment block for all three debits.
        QCOMPARE(texts(doc, "ReqdColltnDt"), QStringList{"2025-03-20"});
        QCOMPARE(texts(doc, "SeqTp"), QStringList{"OOFF"});
        QCOMPARE(texts(doc, "LclInstrm"), QStringList{"CORE"});
        QCOMPARE(texts(doc, "CtgyPurp"), QStringList{"SUPP"});
        // The creditor's BIC comes first, then the two Spanish debtors'. The Portuguese debtor has
        // no BIC element.
        QCOMPARE(texts(doc, "BIC"), QStringList({"CAIXESBBXXX", "BSCHESMMXXX", "BSCHESMMXXX"}));
        QCOMPARE(texts(doc, "Othr").last(), QStringLiteral("NOTPROVIDED")); // the Portuguese debtor's bank
        // CreDtTm is the fixed clock to the second, without milliseconds.
        QCOMPARE(texts(doc, "CreDtTm"), QStringList{"2025-03-18T10:42:17"});
        QCOMPARE(texts(doc, "MsgId"), QStringList{"PRE2025031810421700500B28765436"});
        // Postal addresses hybrid in version 02 as well (unstructured ones are refused): the
        // company's, then each debtor's (the last from its customer record).
        QCOMPARE(texts(doc, "TwnNm"), QStringList({"Madrid", "Barcelona", "Barcelona", "Lisboa"}));
        // Postcodes are written as stored; the Portuguese one keeps its dash.
        QCOMPARE(texts(doc, "PstCd"), QStringList({"28013", "08001", "08001", "1100-053"}));
        QCOMPARE(texts(doc, "Ctry"), QStringList({"ES", "ES", "ES", "PT"}));
        // As in the flat file, Ñ and ú lose their marks in AdrLine.
        QCOMPARE(texts(doc, "AdrLine"),
                 QStringList({"Calle Mayor, 12", "Calle Nandu, 3", "Calle Nandu, 3", "Rua Augusta 10"}));
        // The signature date of the mandate where it is known; the collection date stands in for
        // the debits made before mandates were kept.
        QCOMPARE(texts(doc, "DtOfSgntr"), QStringList({"2025-03-20", "2025-03-20", "2024-01-10"}));
    }

    // pain.008.001.08: the same debits, valid against its schema, with the hybrid address (town
    // and country structured) and the BIC as BICFI.
    void version08()
    {
        QTemporaryDir dir;
        const QString flat = dir.filePath(QStringLiteral("remesa.txt"));
        const QString xml = dir.filePath(QStringLiteral("remesa.xml"));
        RemittanceFileOptions o = fixedOptions();
        writeRemittanceFile(m_db.connection(), kRemittance, flat, o);
        // Same remittance and clock; only the message version changes.
        o.format = SepaFormat::Pain008v8;
        const RemittanceFileResult res = writeRemittanceFile(m_db.connection(), kRemittance, xml, o);
        QCOMPARE(res.totalCents, 140606);
        const QString errors = schemaErrors(xml, true);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        compareXmlWithFlat(xml, flat);
        QFile f(xml);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        // The root element carries the version 08 namespace.
        QCOMPARE(doc.documentElement().attribute(QStringLiteral("xmlns")),
                 QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.001.08"));
        QCOMPARE(texts(doc, "BICFI"), QStringList({"CAIXESBBXXX", "BSCHESMMXXX", "BSCHESMMXXX"}));
        QCOMPARE(texts(doc, "TwnNm"), QStringList({"Madrid", "Barcelona", "Barcelona", "Lisboa"}));
        // Only three CtrySubDvsn: the Portuguese customer has no province, so none is written for
        // it.
        QCOMPARE(texts(doc, "CtrySubDvsn"), QStringList({"Madrid", "Barcelona", "Barcelona"}));
        QCOMPARE(texts(doc, "Ctry"), QStringList({"ES", "ES", "ES", "PT"}));
        QCOMPARE(texts(doc, "PstCd"), QStringList({"28013", "08001", "08001", "1100-053"}));
        QCOMPARE(texts(doc, "AdrLine"),
                 QStringList({"Calle Mayor, 12", "Calle Nandu, 3", "Calle Nandu, 3", "Rua Augusta 10"}));
    }

    // Every demo remittance with at least one invoice (TIPO 'FV') must give a flat file with no
    // messages, and two XML versions that each pass their schema and agree with that flat file.
    void demoRemittancesAreValid()
    {
        // R.ID < 900000 leaves out this test's own fixture rows.
        fb::Statement st(
            m_db.connection(),
            QStringLiteral("SELECT R.ID FROM REMESA R WHERE R.ID < 900000 AND EXISTS "
                           "(SELECT 1 FROM VENTAS V WHERE V.REMESA = R.ID AND V.TIPO = 'FV') ORDER BY R.ID"));
        st.execute();
        QList<int> ids;
        while (st.fetch())
            ids << st.value(0).toInt();
        if (ids.isEmpty())
            QSKIP("the demo data holds no remittance");
        for (int id : ids) {
            QTemporaryDir dir;
            const QString flat = dir.filePath(QStringLiteral("remesa.txt"));
            const QString xml = dir.filePath(QStringLiteral("remesa.xml"));
            QStringList messages;
            RemittanceFileOptions o = fixedOptions(&messages);
            writeRemittanceFile(m_db.connection(), id, flat, o);
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
            o.format = SepaFormat::Pain008;
            writeRemittanceFile(m_db.connection(), id, xml, o);
            const QString errors = schemaErrors(xml);
            QVERIFY2(errors.isEmpty(), qPrintable(errors));
            compareXmlWithFlat(xml, flat);
            const QString xml8 = dir.filePath(QStringLiteral("remesa8.xml"));
            o.format = SepaFormat::Pain008v8;
            writeRemittanceFile(m_db.connection(), id, xml8, o);
            const QString errors8 = schemaErrors(xml8, true);
            QVERIFY2(errors8.isEmpty(), qPrintable(errors8));
            compareXmlWithFlat(xml8, flat);
        }
    }

    // 899999 is no remittance, and kEmptyRemittance has no invoices. Both throw
    // std::runtime_error.
    void refusals()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remesa.txt"));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 writeRemittanceFile(m_db.connection(), 899999, path, fixedOptions()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 writeRemittanceFile(m_db.connection(), kEmptyRemittance, path, fixedOptions()));
        // Neither refusal left a file at the path.
        QVERIFY(!QFile::exists(path));
    }

    // Every problem of the remittance is listed, naming the invoice, and no file is written in
    // any format: the file that was there is left alone and nothing is left beside it.
    void problemsAreListedAndNothingIsWritten_data()
    {
        QTest::addColumn<QString>("sql");    // run on a private copy first (may be empty)
        QTest::addColumn<int>("debit");      // debit changed in memory (-1: none)
        QTest::addColumn<QString>("change"); // what is changed in it
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("xmlOnly");
        // The check digits 00 make the IBAN fail validation.
        QTest::newRow("IBAN check digits") << "" << 1 << "iban=ES0021000418450200051332"
                                           << "Factura A-900002 (Peña Hermanos S.L.): la cuenta a domiciliar "
                                              "«ES0021000418450200051332» no es un IBAN válido"
                                           << false;
        // An IBAN of blanks counts as missing.
        QTest::newRow("no IBAN") << "" << 2 << "iban=   "
                                 << "Factura A-900003 (Cliente Sin NIF): falta la cuenta a domiciliar" << false;
        QTest::newRow("no name") << "" << 0 << "name= "
                                 << "Factura A-900001: falta el nombre del titular" << false;
        // The expected text is matched as a substring, so some rows give only part of the message.
        QTest::newRow("no mandate") << "" << 0 << "mandate="
                                    << "falta la referencia del mandato" << false;
        QTest::newRow("zero amount") << "" << 1 << "amount=0"
                                     << "Factura A-900002 (Peña Hermanos S.L.): el importe es cero" << false;
        QTest::newRow("negative amount") << "" << 1 << "amount=-5"
                                         << "el importe es negativo (-5.00)" << false;
        QTest::newRow("unknown country key")
            << "UPDATE VENTAS SET PAIS = '999' WHERE ID = 900003" << -1 << ""
            << "Factura A-900003 (Cliente Sin NIF): el país «999» no está en la tabla de países" << false;
        QTest::newRow("country key not a number")
            << "UPDATE VENTAS SET PAIS = 'PT' WHERE ID = 900003" << -1 << ""
            << "el país «PT» no es una clave de país (debe ser un número)" << false;
        QTest::newRow("company country unknown") << "UPDATE EMPRESA SET PAIS = '0'" << -1 << ""
                                                 << "Empresa: el país «0» no está en la tabla de países" << false;
        // The suffix must be exactly three digits; one digit or a letter is refused.
        QTest::newRow("business code of one digit") << "UPDATE REMESA SET SUFIJO = '1' WHERE ID = 900001" << -1 << ""
                                                    << "el sufijo «1» no es válido; deben ser tres cifras" << false;
        QTest::newRow("business code with a letter") << "UPDATE REMESA SET SUFIJO = '0A1' WHERE ID = 900001" << -1 << ""
                                                     << "el sufijo «0A1» no es válido" << false;
        QTest::newRow("company without tax id") << "UPDATE EMPRESA SET CIF = NULL" << -1 << ""
                                                << "Empresa: falta el NIF/CIF" << false;
        // xmlOnly rows: the town is needed only by the XML formats. The flat format must not
        // report it, but it still refuses the file for the second problem.
        QTest::newRow("debtor without town (XML)") << "" << 2 << "town="
                                                   << "Factura A-900003 (Cliente Sin NIF): falta la "
                                                      "población del deudor"
                                                   << true;
        QTest::newRow("company without town (XML)") << "UPDATE EMPRESA SET POBLACION = NULL" << -1 << ""
                                                    << "Empresa: falta la población" << true;
        // A customer without tax id never shares the digest of an empty text with the others.
        QTest::newRow("no tax id and no mandate")
            << "UPDATE VENTAS SET MANDATO = NULL WHERE ID = 900003" << -1 << ""
            << "Factura A-900003 (Cliente Sin NIF): no tiene mandato: el cliente no tiene NIF/CIF" << false;
        // By the expected message, ESTADO = 1 makes mandate SINNIF-1 revoked, and the invoice that
        // uses it is refused.
        QTest::newRow("revoked mandate") << "UPDATE MANDATOS SET ESTADO = 1 WHERE ID = 900001" << -1 << ""
                                         << "Factura A-900003 (Cliente Sin NIF): el mandato SINNIF-1 está revocado"
                                         << false;
    }

    void problemsAreListedAndNothingIsWritten()
    {
        QFETCH(QString, sql);
        QFETCH(int, debit);
        QFETCH(QString, change);
        QFETCH(QString, expected);
        QFETCH(bool, xmlOnly);
        TestDb db;
        insertFixture(db.connection());
        // Database changes act through loading. In-memory changes below reach only the writer.
        if (!sql.isEmpty())
            fb::execute(db.connection(), sql);
        // The remittance is loaded once, then each format is written from the same changed copy.
        SepaRemittance r = loadRemittance(db.connection(), kRemittance, fixedOptions());
        if (debit >= 0) {
            SepaDebit &d = r.debits[debit];
            // section(…, 1) keeps everything after the first '=', so "iban=   " gives the field
            // "iban" and a value of three blanks.
            const QString value = change.section(QLatin1Char('='), 1);
            const QString what = change.section(QLatin1Char('='), 0, 0);
            if (what == QLatin1String("iban"))
                d.iban = value;
            else if (what == QLatin1String("name"))
                d.name = value;
            else if (what == QLatin1String("mandate"))
                d.mandate = value;
            else if (what == QLatin1String("amount"))
                d.amount = value.toDouble();
            else if (what == QLatin1String("town"))
                d.address.town = value;
        }
        // A second problem in another debit is listed too.
        r.debits[debit == 0 ? 1 : 0].amount = 0;
        // The second problem is in debit 1 (A-900002) when debit 0 was changed, otherwise in debit
        // 0 (A-900001). For example, the "zero amount" row (debit 1) also zeroes A-900001.
        const QString second = QStringLiteral("Factura A-90000%1").arg(debit == 0 ? 2 : 1);

        // Each format gets its own folder, with an old file already at the path.
        for (const SepaFormat format : {SepaFormat::Norma1914, SepaFormat::Pain008, SepaFormat::Pain008v8}) {
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("remesa.out"));
            {
                // The scope closes the old file before the writer runs.
                QFile old(path);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write("last month's file");
            }
            QStringList messages;
            RemittanceFileOptions o = fixedOptions(&messages);
            o.format = format;
            try {
                writeRemittanceFile(r, path, o);
                QFAIL("a remittance with problems was written");
            } catch (const SepaFileError &e) {
                // expectIt is false only for an xmlOnly row written as the flat file.
                const bool expectIt = !xmlOnly || format != SepaFormat::Norma1914;
                QVERIFY2(e.message().contains(expected) == expectIt, qPrintable(e.message()));
                QVERIFY2(e.message().contains(second + QStringLiteral(" (")), qPrintable(e.message()));
            }
            // After the refusal the folder holds only the old file, hidden files included, and
            // below it still has its old bytes.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("remesa.out")});
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("last month's file"));
        }
    }

    // Accounts as typed (lower case, blanks) are written upper-cased and without blanks, and
    // the BIC is found from them.
    void accountsAreNormalised()
    {
        // Both the creditor's account and a debtor's account are given in lower case with blanks.
        SepaRemittance r = loadRemittance(m_db.connection(), kRemittance, fixedOptions());
        r.debits[0].iban = QStringLiteral(" es91 2100 0418 4502 0005 1332 ");
        r.iban = QStringLiteral("es91 2100 0418 4502 0005 1332");
        QTemporaryDir dir;
        const QString flat = dir.filePath(QStringLiteral("remesa.txt"));
        writeRemittanceFile(r, flat, fixedOptions());
        const QList<QByteArray> recs = readRecords(flat);
        // Position 266 follows the country ES at 264 in the 02 record.
        QCOMPARE(field(recs[1], 266, 24), QStringLiteral("ES9121000418450200051332"));
        // The IBAN at 404 comes out upper-cased with no blanks, and the BIC lookup at 108 works on
        // that cleaned IBAN.
        QCOMPARE(field(recs[2], 404, 34).trimmed(), QStringLiteral("ES9121000418450200051332"));
        QCOMPARE(field(recs[2], 108, 11), QStringLiteral("CAIXESBBXXX"));
    }

    // The XML writer on its own: a problem far into a large message, after blocks of it were
    // written, leaves nothing beside the file that was there.
    void lateProblemLeavesNothingBehind()
    {
        QStringList messages;
        SepaRemittance r = loadRemittance(m_db.connection(), kRemittance, fixedOptions());
        const QList<SepaDebit> three = r.debits;
        r.debits.clear();
        // 6000 debits cycle through the three loaded ones, each with its own reference.
        for (int i = 0; i < 6000; ++i) {
            SepaDebit d = three.at(i % 3);
            // With no invoice number, the message names the debit by its 1-based position, so
            // index 5800 appears as "Adeudo 5801".
            d.invoice.clear();
            d.reference = QStringLiteral("REF%1").arg(i, 6, 10, QLatin1Char('0'));
            r.debits << d;
        }
        // Only debit 5800 of the 6000 lacks its mandate.
        r.debits[5800].mandate.clear();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remesa.xml"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("previous file");
        }
        SepaXmlWriter w;
        w.onMessage = [&messages](const QString &m) { messages << m; };
        // SepaXmlWriter is used directly, not through writeRemittanceFile. A single message shows
        // that only that debit was reported.
        QVERIFY_THROWS_EXCEPTION(SepaFileError, w.write(r, path));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].contains(QStringLiteral("Adeudo 5801 (")));
        QVERIFY(messages[0].contains(QStringLiteral("falta la referencia del mandato")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("remesa.xml")});
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("previous file"));
    }

    void xmlTextsAreConvertedAndCut()
    {
        RemittanceFileOptions o = fixedOptions();
        o.format = SepaFormat::Pain008;
        SepaRemittance r = loadRemittance(m_db.connection(), kRemittance, o);
        // N plus 80 x is 81 characters. It becomes "N" and 69 x, the 70-character limit checked
        // below.
        r.debits[0].name = QStringLiteral("Ñ") + QString(80, u'x');
        // 150 y and a € sign become 140 y.
        r.debits[0].remittanceInfo = QString(150, u'y') + QStringLiteral("€");
        // The apostrophe is the one character of the SEPA set that XML free text must escape.
        r.debits[1].name = QStringLiteral("O'Brien & <Sons>");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remesa.xml"));
        writeRemittanceFile(r, path, o);
        QVERIFY2(schemaErrors(path).isEmpty(), qPrintable(schemaErrors(path)));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The raw bytes are checked because the DOM would undo the escape. The apostrophe is
        // written as &apos;, while &, < and > became blanks, leaving four blanks between O'Brien
        // and Sons.
        QVERIFY(f.readAll().contains("<Nm>O&apos;Brien    Sons</Nm>"));
        f.seek(0);
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        // Nm index 2 is the first debtor, after the initiating party and the creditor.
        QCOMPARE(texts(doc, "Nm").value(2), QStringLiteral("N") + QString(69, u'x'));
        QCOMPARE(texts(doc, "Nm").value(3), QStringLiteral("O'Brien    Sons"));
        QCOMPARE(texts(doc, "Ustrd").value(0), QString(140, u'y'));
    }

    // A message larger than the blocks it is written in: every debit once, in order, and valid.
    void largeXmlMessage()
    {
        RemittanceFileOptions o = fixedOptions();
        o.format = SepaFormat::Pain008;
        SepaRemittance r = loadRemittance(m_db.connection(), kRemittance, o);
        const QList<SepaDebit> three = r.debits;
        r.debits.clear();
        QStringList references;
        // 1500 debits cycle the three loaded ones, so the total is 500 × 140606 = 70303000 cents.
        for (int i = 0; i < 1500; ++i) {
            SepaDebit d = three.at(i % 3);
            d.reference = QStringLiteral("REF%1").arg(i, 6, 10, QLatin1Char('0'));
            references << d.reference;
            r.debits << d;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remesa.xml"));
        const RemittanceFileResult res = writeRemittanceFile(r, path, o);
        QCOMPARE(res.debits, 1500);
        // Count and total come from the result and are checked again in the message below.
        QCOMPARE(res.totalCents, 500 * 140606);
        // Over 1 MiB, so the message spans several of the blocks it is written in.
        QVERIFY(QFileInfo(path).size() > 1024 * 1024);
        QVERIFY2(schemaErrors(path).isEmpty(), qPrintable(schemaErrors(path)));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        // Every reference appears once, in the order given.
        QCOMPARE(texts(doc, "EndToEndId"), references);
        QCOMPARE(texts(doc, "NbOfTxs"), QStringList(2, QStringLiteral("1500")));
        QCOMPARE(texts(doc, "CtrlSum"), QStringList(2, sepaAmount(500 * 140606)));
    }

private:
    // The template database with the fixture inserted once in initTestCase, shared by the tests
    // that only read it.
    TestDb m_db;
};

QTEST_GUILESS_MAIN(TstRemittance)
#include "tst_remittance.moc"
