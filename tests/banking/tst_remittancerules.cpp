// The rules of a remittance over a real database: invoices added all or none with their
// customers' mandates (made, adopted from earlier debits, or refused), a workstation that took an
// invoice first named, the file written and validated with the invoices collected only once it
// was handed to the bank, invoices taken out and remittances deleted; mandates expiring.
#include "banking/BankIds.h"
#include "banking/Mandates.h"
#include "banking/RemittanceFile.h"
#include "banking/Remittances.h"
#include "data/Dataset.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"
#include "support/XmlSchema.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

constexpr int kRemittance = 910001;
constexpr int kOtherRemittance = 910002;
constexpr int kNoTaxIdCustomer = 910009;
const QDate kCollection(2026, 12, 20);

QString ibanOf(int customer)
{
    return Generar_IBAN(QStringLiteral("ES"),
                        QStringLiteral("2100-0418-45-%1").arg(customer, 10, 10, QLatin1Char('0')));
}

QList<int> tenInvoices()
{
    QList<int> ids;
    for (int id = 910101; id <= 910110; ++id)
        ids << id;
    return ids;
}

// Nine customers (the last without tax id) and ten pending invoices: two of customer 910001,
// who was debited last year before mandates were kept, one of each other customer. Besides
// them a rectifying invoice (nothing to collect) and the invoice collected last year.
void insertFixture(fb::Connection &c)
{
    fb::execute(c, "INSERT INTO CUENTAS (ID, CUENTA, IBAN) VALUES (910001, '2100-0418-45-0200051332', ?)",
                {QStringLiteral("ES9121000418450200051332")});
    fb::execute(c, "INSERT INTO REMESA (ID, FECHA, DESCRIPCION, CUENTA, SUFIJO) VALUES (910000, '2025-06-20', "
                   "'Junio 2025', 910001, '000')");
    for (const int id : {kRemittance, kOtherRemittance})
        fb::execute(
            c, "INSERT INTO REMESA (ID, FECHA, DESCRIPCION, CUENTA, SUFIJO) VALUES (?, ?, 'Diciembre', 910001, '000')",
            {id, kCollection});
    for (int customer = 910001; customer <= kNoTaxIdCustomer; ++customer) {
        const bool taxId = customer != kNoTaxIdCustomer;
        fb::execute(c,
                    "INSERT INTO CLIENTES (ID, CODIGO, NOMBRE, CIF, DOMICILIO, POBLACION, CDPOSTAL, PAIS, IBAN) "
                    "VALUES (?, ?, ?, ?, 'Calle Mayor 1', 'Zaragoza', '50001', '724', ?)",
                    {customer, taxId ? QStringLiteral("C%1").arg(customer) : QStringLiteral("SN9"),
                     taxId ? QStringLiteral("Cliente %1 S.L.").arg(customer) : QStringLiteral("Vecino Sin NIF"),
                     taxId ? QVariant(QStringLiteral("B%1").arg(customer - 910000 + 91000000)) : QVariant(),
                     ibanOf(customer)});
    }
    const QString insert = QStringLiteral(
        "INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, ORIGEN, NOMBRE, CUENTA, CIF, DOMICILIO, POBLACION, CDPOSTAL, "
        "PAIS, TOTAL, REMESA, COBRADO, F_COBRO) "
        "SELECT ?, 'FV', ?, ?, ID, NOMBRE, IBAN, CIF, DOMICILIO, POBLACION, CDPOSTAL, PAIS, ?, ?, ?, ? "
        "FROM CLIENTES WHERE ID = ?");
    const auto invoice = [&](int id, int customer, double total, QVariant remittance = {}, QVariant collected = {}) {
        fb::execute(c, insert,
                    {id, QStringLiteral("F-%1").arg(id), QDate(2026, 12, 1), total, remittance,
                     collected.isNull() ? QVariant(0) : QVariant(1), collected, customer});
    };
    invoice(910100, 910001, 80.0, 910000, QDate(2025, 6, 20));
    invoice(910101, 910001, 121.0);
    invoice(910102, 910001, 60.5);
    for (int k = 3; k <= 10; ++k)
        invoice(910100 + k, 910000 + k - 1, 100.0 + k);
    invoice(910120, 910002, -50.0);
}

QList<int> column(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    fb::Statement st(c, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params.at(i));
    st.execute();
    QList<int> out;
    while (st.fetch())
        out << st.value(0).toInt();
    return out;
}

QString mandateOf(fb::Connection &c, int invoice)
{
    return fb::queryValue(c, QStringLiteral("SELECT MANDATO FROM VENTAS WHERE ID = ?"), {invoice}).toString();
}

std::optional<QDate> signedInNovember(const MandateRequest &) { return QDate(2026, 11, 2); }

QString schemaErrors(const QString &xmlPath)
{
    return xmlSchemaErrors(xmlPath, QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/pain.008.001.08.xsd"));
}

} // namespace

class TstRemittanceRules : public QObject
{
    Q_OBJECT

private slots:
    // The data module reads its text file from the working folder.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->isValid(), "template database missing");
        insertFixture(m_db->connection());
    }

    void cleanup() { m_db.reset(); }

    // The pending list leaves out what has nothing to collect, and says why.
    void pendingInvoices()
    {
        fb::Connection &c = m_db->connection();
        QCOMPARE(column(c, "SELECT ID FROM VFACTURAS_REMESA WHERE ID BETWEEN 910100 AND 910199 ORDER BY ID"),
                 tenInvoices());
        const QList<LeftOutInvoice> out = invoicesLeftOutOfRemittances(c);
        const auto rectifying =
            std::find_if(out.begin(), out.end(), [](const LeftOutInvoice &i) { return i.id == 910120; });
        QVERIFY(rectifying != out.end());
        QCOMPARE(rectifying->number, QStringLiteral("F-910120"));
        QVERIFY2(rectifying->reason.contains(QStringLiteral("cero o negativo")), qPrintable(rectifying->reason));
        // Nor can it be added by its ID.
        QVERIFY_THROWS_EXCEPTION(RemittanceRefused,
                                 addInvoicesToRemittance(c, kRemittance, {910120}, signedInNovember));
    }

    // Ten invoices: refused as a whole while the customer without tax id has no mandate, then
    // added with one mandate per customer and account, nothing marked collected.
    void tenInvoicesWithTheirMandates()
    {
        fb::Connection &c = m_db->connection();
        QList<int> asked;
        const auto noneForTheCustomerWithoutTaxId = [&](const MandateRequest &r) -> std::optional<QDate> {
            asked << r.customer;
            if (r.customer == kNoTaxIdCustomer)
                return std::nullopt;
            return QDate(2026, 11, 2);
        };
        try {
            addInvoicesToRemittance(c, kRemittance, tenInvoices(), noneForTheCustomerWithoutTaxId);
            QFAIL("added without a mandate");
        } catch (const RemittanceRefused &e) {
            QCOMPARE(e.invoices(), QList<int>{910110});
            QVERIFY2(e.message().contains(QStringLiteral("Factura F-910110 (Vecino Sin NIF): el cliente no tiene un "
                                                         "mandato en vigor")),
                     qPrintable(e.message()));
        }
        // Customer 910001 is not asked: its earlier debits name the mandate the bank knows.
        QCOMPARE(asked, QList<int>({910002, 910003, 910004, 910005, 910006, 910007, 910008, 910009}));
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ?", {kRemittance}).toInt(), 0);
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM MANDATOS WHERE CLIENTE BETWEEN 910001 AND 910009").toInt(), 0);

        asked.clear();
        const auto everyone = [&](const MandateRequest &r) -> std::optional<QDate> {
            asked << r.customer;
            return QDate(2026, 11, 2);
        };
        const AddedInvoices added = addInvoicesToRemittance(c, kRemittance, tenInvoices(), everyone);
        QCOMPARE(added.added, 10);
        QCOMPARE(added.newMandates.size(), 9);
        QCOMPARE(asked.size(), 8);
        QCOMPARE(column(c, "SELECT ID FROM VENTAS WHERE REMESA = ? ORDER BY ID", {kRemittance}), tenInvoices());
        QCOMPARE(fb::queryValue(c,
                                "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ? AND (COALESCE(COBRADO, 0) <> 0 "
                                "OR F_COBRO IS NOT NULL)",
                                {kRemittance})
                     .toInt(),
                 0);

        // Two invoices of one customer, one mandate: the one adopted from its earlier debits.
        QCOMPARE(mandateOf(c, 910101), EnDeCrypt(QStringLiteral("B91000001")));
        QCOMPARE(mandateOf(c, 910102), mandateOf(c, 910101));
        const std::optional<Mandate> adopted = mandateByReference(c, mandateOf(c, 910101));
        QVERIFY(adopted);
        QCOMPARE(adopted->signedOn, QDate(2025, 6, 20));
        QCOMPARE(adopted->lastUse, QDate(2025, 6, 20));
        // New mandates: the customer's code and a sequence, never the digest of an empty tax id.
        const QString own = mandateOf(c, 910110);
        QVERIFY2(own.startsWith(QStringLiteral("SN9-")), qPrintable(own));
        QVERIFY(own != EnDeCrypt(QString()));
        QVERIFY(mandateOf(c, 910103).startsWith(QStringLiteral("C910002-")));
        QCOMPARE(mandateByReference(c, own)->signedOn, QDate(2026, 11, 2));
        QCOMPARE(mandateByReference(c, own)->iban, ibanOf(kNoTaxIdCustomer));

        // Once in, an invoice is no longer pending and cannot be added again.
        QCOMPARE(column(c, "SELECT ID FROM VFACTURAS_REMESA WHERE ID BETWEEN 910100 AND 910199"), QList<int>());
        QVERIFY_THROWS_EXCEPTION(RemittanceRefused,
                                 addInvoicesToRemittance(c, kOtherRemittance, {910105}, signedInNovember));
    }

    // Another workstation takes an invoice between the reading and the writing: nothing is added,
    // and the invoice it took is named.
    void invoiceTakenByAnotherWorkstation()
    {
        fb::Connection &c = m_db->connection();
        fb::Connection other;
        other.open(m_db->params());
        const auto takeOneMeanwhile = [&](const MandateRequest &r) -> std::optional<QDate> {
            if (r.customer == 910005)
                fb::execute(other, "UPDATE VENTAS SET REMESA = ? WHERE ID = 910106", {kOtherRemittance});
            return QDate(2026, 11, 2);
        };
        try {
            addInvoicesToRemittance(c, kRemittance, tenInvoices(), takeOneMeanwhile);
            QFAIL("an invoice taken by another workstation was added");
        } catch (const RemittanceRefused &e) {
            QCOMPARE(e.invoices(), QList<int>{910106});
            QVERIFY2(e.message().contains(QStringLiteral("Otro puesto")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("F-910106")), qPrintable(e.message()));
        }
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ?", {kRemittance}).toInt(), 0);
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM MANDATOS WHERE CLIENTE BETWEEN 910001 AND 910009").toInt(), 0);
        QCOMPARE(fb::queryValue(c, "SELECT REMESA FROM VENTAS WHERE ID = 910106").toInt(), kOtherRemittance);
    }

    // The file is written and valid; the invoices are collected only once the caller confirms it
    // was handed to the bank, and their mandates count as used.
    void collectedOnlyAfterTheFileIsHandedOver()
    {
        fb::Connection &c = m_db->connection();
        addInvoicesToRemittance(c, kRemittance, tenInvoices(), signedInNovember);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("remesa.xml"));
        RemittanceFileOptions options;
        options.format = kDefaultXmlFormat;
        const RemittanceFileResult kept =
            deliverRemittanceFile(c, kRemittance, path, options, [](const RemittanceFileResult &) { return false; });
        QCOMPARE(kept.debits, 10);
        const QString errors = schemaErrors(path);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QCOMPARE(
            fb::queryValue(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ? AND COBRADO = 1", {kRemittance}).toInt(),
            0);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QDomDocument doc;
        QVERIFY(doc.setContent(&f));
        QStringList mandates;
        const QDomNodeList ids = doc.elementsByTagName(QStringLiteral("MndtId"));
        for (int i = 0; i < ids.size(); ++i)
            mandates << ids.at(i).toElement().text();
        QCOMPARE(mandates.size(), 10);
        QCOMPARE(mandates.count(EnDeCrypt(QStringLiteral("B91000001"))), 2);
        QVERIFY(mandates.contains(mandateOf(c, 910110)));

        deliverRemittanceFile(c, kRemittance, path, options,
                              [](const RemittanceFileResult &r) { return r.debits == 10; });
        QCOMPARE(column(c, "SELECT ID FROM VENTAS WHERE REMESA = ? AND COBRADO = 1 AND F_COBRO = ? ORDER BY ID",
                        {kRemittance, kCollection}),
                 tenInvoices());
        QCOMPARE(mandateByReference(c, mandateOf(c, 910110))->lastUse, kCollection);
        QCOMPARE(mandateByReference(c, mandateOf(c, 910101))->lastUse, kCollection);
    }

    // Taking an invoice out, and deleting a remittance: refused while it has invoices, or with
    // them released in the same step; its documents no longer point at it.
    void removeAndDelete()
    {
        fb::Connection &c = m_db->connection();
        addInvoicesToRemittance(c, kRemittance, tenInvoices(), signedInNovember);
        markRemittanceCollected(c, kRemittance);
        removeInvoiceFromRemittance(c, kRemittance, 910103);
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM VENTAS WHERE ID = 910103 AND REMESA IS NULL AND COBRADO = 0 "
                                   "AND F_COBRO IS NULL AND MANDATO IS NULL")
                     .toInt(),
                 1);
        QVERIFY_THROWS_EXCEPTION(RemittanceRefused, removeInvoiceFromRemittance(c, kRemittance, 910103));

        fb::execute(c,
                    "INSERT INTO DOCUMENTOS (ID, TIPO, ORIGEN, NOMBRE, REMESA) VALUES (910001, 8, ?, 'banco.pdf', ?)",
                    {kRemittance, kRemittance});
        try {
            deleteRemittance(c, kRemittance, false);
            QFAIL("a remittance with invoices was deleted");
        } catch (const RemittanceRefused &e) {
            QVERIFY2(e.message().contains(QStringLiteral("9 facturas")), qPrintable(e.message()));
        }
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM REMESA WHERE ID = ?", {kRemittance}).toInt(), 1);
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ?", {kRemittance}).toInt(), 9);

        deleteRemittance(c, kRemittance, true);
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM REMESA WHERE ID = ?", {kRemittance}).toInt(), 0);
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ?", {kRemittance}).toInt(), 0);
        QCOMPARE(fb::queryValue(c, "SELECT REMESA FROM DOCUMENTOS WHERE ID = 910001"), QVariant());
        // Released means pending again, not collected.
        QCOMPARE(column(c, "SELECT ID FROM VFACTURAS_REMESA WHERE ID BETWEEN 910100 AND 910199 ORDER BY ID"),
                 tenInvoices());
        // An empty remittance goes without asking.
        deleteRemittance(c, kOtherRemittance, false);
        QCOMPARE(fb::queryValue(c, "SELECT COUNT(*) FROM REMESA WHERE ID = ?", {kOtherRemittance}).toInt(), 0);
    }

    // The data module's remittance row, new and found again, as the edit window uses it.
    void newAndFoundInTheDataModule()
    {
        TDatos d(TDatos::Location{QString(), m_db->path(), QString()});
        QString failure;
        QVERIFY2(d.crea([&](const QString &, const QString &m) { failure = m; }), qPrintable(failure));
        nuevaRemesa(d);
        QCOMPARE(d.ZRemesa.state(), Dataset::State::Insert);
        QCOMPARE(d.ZRemesa.field("FECHA").value().toDate(), QDate::currentDate());
        QCOMPARE(d.ZRemesa.field("SUFIJO").asString(), QStringLiteral("000"));
        d.ZRemesa.field("DESCRIPCION").setValue(QStringLiteral("Enero"));
        d.ZRemesa.post();
        const int id = d.ZRemesa.field("ID").asInteger();
        QVERIFY(id > 0 && id != kRemittance && id != kOtherRemittance);
        QVERIFY(buscaRemesa(d, kRemittance));
        QCOMPARE(d.ZRemesa.field("DESCRIPCION").asString(), QStringLiteral("Diciembre"));
        QVERIFY(buscaRemesa(d, id));
        QCOMPARE(d.ZRemesa.field("DESCRIPCION").asString(), QStringLiteral("Enero"));
        QVERIFY(!buscaRemesa(d, -7));
    }

    // The sequence type of each debit follows its mandate: FRST on a recurrent mandate's first
    // collection, RCUR after, OOFF on a one-off mandate. The XML message has one payment block
    // per type, each with its own count and sum; the flat file carries the type per debit.
    void sequenceTypesFollowTheMandates()
    {
        fb::Connection &c = m_db->connection();
        // Customer 910001 was debited in June 2025 (its mandate is adopted, used before).
        addInvoicesToRemittance(c, kRemittance, tenInvoices(), signedInNovember);
        fb::execute(c, "UPDATE MANDATOS SET TIPO = 'OOFF' WHERE CLIENTE = 910003");
        QTemporaryDir dir;
        RemittanceFileOptions options;
        options.format = SepaFormat::Pain008v8;
        const QString xml = dir.filePath(QStringLiteral("remesa.xml"));
        writeRemittanceFile(c, kRemittance, xml, options);
        const QString errors = schemaErrors(xml);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QFile f(xml);
        QDomDocument doc;
        QVERIFY(f.open(QIODevice::ReadOnly) && doc.setContent(&f));
        const QDomNodeList blocks = doc.elementsByTagName(QStringLiteral("PmtInf"));
        struct Block { QString type, count, sum; QList<int> invoices; };
        const QList<Block> expected = {
            {"FRST", "7", "748.00", {910103, 910105, 910106, 910107, 910108, 910109, 910110}},
            {"RCUR", "2", "181.50", {910101, 910102}},
            {"OOFF", "1", "104.00", {910104}},
        };
        QCOMPARE(blocks.size(), expected.size());
        QSet<QString> ids;
        for (int b = 0; b < blocks.size(); ++b) {
            const QDomElement block = blocks.at(b).toElement();
            const auto first = [&block](const char *tag) {
                return block.elementsByTagName(QLatin1String(tag)).at(0).toElement().text();
            };
            QCOMPARE(first("SeqTp"), expected[b].type);
            QCOMPARE(first("NbOfTxs"), expected[b].count);
            QCOMPARE(first("CtrlSum"), expected[b].sum);
            ids.insert(first("PmtInfId"));
            QList<int> invoices;
            const QDomNodeList refs = block.elementsByTagName(QStringLiteral("EndToEndId"));
            for (int i = 0; i < refs.size(); ++i)
                invoices << invoiceOfDebitReference(refs.at(i).toElement().text());
            std::sort(invoices.begin(), invoices.end());
            QCOMPARE(invoices, expected[b].invoices);
        }
        QCOMPARE(ids.size(), 3); // each block named apart
        QCOMPARE(doc.elementsByTagName(QStringLiteral("NbOfTxs")).at(0).toElement().text(), QStringLiteral("10"));

        options.format = SepaFormat::Norma1914;
        const QString flat = dir.filePath(QStringLiteral("remesa.txt"));
        writeRemittanceFile(c, kRemittance, flat, options);
        QFile ff(flat);
        QVERIFY(ff.open(QIODevice::ReadOnly));
        QHash<int, QString> typeOf;
        for (const QByteArray &line : ff.readAll().split('\n'))
            if (line.startsWith("03"))
                typeOf.insert(invoiceOfDebitReference(QString::fromLatin1(line.mid(10, 35)).trimmed()),
                              QString::fromLatin1(line.mid(80, 8)));
        for (const Block &b : expected)
            for (const int invoice : b.invoices)
                QCOMPARE(typeOf.value(invoice), b.type + QStringLiteral("SUPP"));
    }

    void sequenceTypeOf_data()
    {
        QTest::addColumn<QString>("mandateType");
        QTest::addColumn<QDate>("lastUse");
        QTest::addColumn<QString>("expected");
        QTest::newRow("recurrent, never used") << "RCUR" << QDate() << "FRST";
        QTest::newRow("recurrent, used on an earlier collection") << "RCUR" << kCollection.addMonths(-1) << "RCUR";
        // Its own remittance's file written again after it was handed over is still the first.
        QTest::newRow("recurrent, used on this collection") << "RCUR" << kCollection << "FRST";
        QTest::newRow("one-off") << "OOFF" << QDate() << "OOFF";
    }

    void sequenceTypeOf()
    {
        QFETCH(QString, mandateType);
        QFETCH(QDate, lastUse);
        QFETCH(QString, expected);
        QCOMPARE(quorvel::sequenceTypeOf(mandateType, lastUse, kCollection), expected);
    }

    void mandateUsable_data()
    {
        QTest::addColumn<QDate>("signedOn");
        QTest::addColumn<QDate>("lastUse");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("usable");
        const QDate on = kCollection;
        QTest::newRow("signed, never used") << QDate(2026, 1, 5) << QDate() << 0 << "RCUR" << true;
        QTest::newRow("used 36 months ago to the day") << QDate(2020, 1, 1) << on.addMonths(-36) << 0 << "RCUR" << true;
        QTest::newRow("used 36 months and a day ago")
            << QDate(2020, 1, 1) << on.addMonths(-36).addDays(-1) << 0 << "RCUR" << false;
        QTest::newRow("signed 37 months ago, never used") << on.addMonths(-37) << QDate() << 0 << "RCUR" << false;
        QTest::newRow("revoked") << QDate(2026, 1, 5) << QDate() << 1 << "RCUR" << false;
        QTest::newRow("one-off, not used") << QDate(2026, 1, 5) << QDate() << 0 << "OOFF" << true;
        QTest::newRow("one-off, used once") << QDate(2026, 1, 5) << QDate(2026, 2, 5) << 0 << "OOFF" << false;
        QTest::newRow("signed after the collection date") << on.addDays(1) << QDate() << 0 << "RCUR" << false;
    }

    // Whether a mandate carries a debit on the collection date; one found expired is marked so.
    void mandateUsable()
    {
        QFETCH(QDate, signedOn);
        QFETCH(QDate, lastUse);
        QFETCH(int, state);
        QFETCH(QString, type);
        QFETCH(bool, usable);
        fb::Connection &c = m_db->connection();
        fb::execute(c,
                    "INSERT INTO MANDATOS (ID, REFERENCIA, CLIENTE, IBAN, F_FIRMA, TIPO, F_ULTIMO_USO, ESTADO) "
                    "VALUES (910001, 'M-1', 910002, ?, ?, ?, ?, ?)",
                    {ibanOf(910002), signedOn, type, lastUse.isValid() ? QVariant(lastUse) : QVariant(), state});
        QCOMPARE(mandateByReference(c, QStringLiteral("M-1"))->usableOn(kCollection), usable);
        // The account as typed, with blanks and small letters, is the same account.
        const QString typed = ibanOf(910002).toLower().insert(4, QLatin1Char(' '));
        QCOMPARE(activeMandate(c, 910002, typed, kCollection).has_value(), usable);
        const bool expired = state == 0 && mandateByReference(c, QStringLiteral("M-1"))->expiredOn(kCollection);
        QCOMPARE(fb::queryValue(c, "SELECT ESTADO FROM MANDATOS WHERE ID = 910001").toInt(), expired ? 2 : state);
    }

    void mandateReferences()
    {
        QCOMPARE(mandateReference(QStringLiteral("000123"), 5, 7), QStringLiteral("000123-7"));
        QCOMPARE(mandateReference(QStringLiteral(" a/b c "), 5, 12), QStringLiteral("ABC-12"));
        QCOMPARE(mandateReference(QString(), 910009, 3), QStringLiteral("C910009-3"));
        QCOMPARE(mandateReference(QString(40, u'9'), 1, 123456).size(), 35);
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TstRemittanceRules)
#include "tst_remittancerules.moc"
