// The remittance window over a copy of the demo company: ten pending invoices added (a customer
// without tax id refused until the user gives the date of a mandate), the bank file written and
// checked (the XML against its schema, the flat file by position), the invoices collected only
// once the user says the file went to the bank, a debit marked returned by hand, a bank
// notification read back, and a returned invoice going into the next remittance.
#include "../browse/EditFixture.h"
#include "banking/BankIds.h"
#include "banking/Remittances.h"
#include "data/fb/Statement.h"
#include "reports/TInformes.h"
#include "support/XmlSchema.h"
#include "windows/DocumentWindows.h"
#include "windows/TFBscRemesa.h"
#include "windows/TFRemesa.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;

namespace {

constexpr int kFirstCustomer = 930001;
constexpr int kNoTaxIdCustomer = 930009;
constexpr int kTwiceCustomer = 930001; // has two of the ten invoices
const QDate kCollection(2026, 12, 20);
const QDate kNextCollection(2027, 1, 20);

QList<int> tenInvoices()
{
    QList<int> ids;
    for (int id = 930101; id <= 930110; ++id)
        ids << id;
    return ids;
}

// Nine customers, the last without tax id, and ten pending invoices: two of the first customer,
// one of each other.
void insertInvoices(fb::Connection &c)
{
    fb::execute(c, "INSERT INTO CUENTAS (ID, CUENTA, IBAN) VALUES (930001, '2100-0418-45-0200051332', ?)",
                {QStringLiteral("ES9121000418450200051332")});
    for (int customer = kFirstCustomer; customer <= kNoTaxIdCustomer; ++customer) {
        const bool taxId = customer != kNoTaxIdCustomer;
        const QString iban = Generar_IBAN(QStringLiteral("ES"),
                                          QStringLiteral("2100-0418-45-%1").arg(customer, 10, 10, QLatin1Char('0')));
        fb::execute(
            c,
            "INSERT INTO CLIENTES (ID, CODIGO, NOMBRE, CIF, DOMICILIO, POBLACION, CDPOSTAL, PAIS, IBAN) "
            "VALUES (?, ?, ?, ?, 'Calle Mayor 1', 'Zaragoza', '50001', '724', ?)",
            {customer, QStringLiteral("R%1").arg(customer - 930000),
             taxId ? QStringLiteral("Remesado %1 S.L.").arg(customer - 930000) : QStringLiteral("Vecino Sin NIF"),
             taxId ? QVariant(QStringLiteral("B%1").arg(customer - 930000 + 93000000)) : QVariant(), iban});
    }
    for (int k = 1; k <= 10; ++k) {
        const int customer = k <= 2 ? kTwiceCustomer : kFirstCustomer + k - 2;
        fb::execute(
            c,
            "INSERT INTO VENTAS (ID, TIPO, NUMDOCU, FECHA, ORIGEN, NOMBRE, CUENTA, CIF, DOMICILIO, POBLACION, "
            "CDPOSTAL, PAIS, TOTAL, COBRADO) SELECT ?, 'FV', ?, '2026-12-01', ID, NOMBRE, IBAN, CIF, DOMICILIO, "
            "POBLACION, CDPOSTAL, PAIS, ?, 0 FROM CLIENTES WHERE ID = ?",
            {930100 + k, QStringLiteral("RW-%1").arg(k, 2, 10, QLatin1Char('0')), 100.0 + k, customer});
    }
}

int count(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params).toInt();
}

QDomDocument readXml(const QString &path)
{
    QFile f(path);
    QDomDocument doc;
    if (f.open(QIODevice::ReadOnly))
        doc.setContent(&f);
    return doc;
}

QStringList texts(const QDomDocument &doc, const QString &tag)
{
    QStringList out;
    const QDomNodeList nodes = doc.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i)
        out << nodes.at(i).toElement().text();
    return out;
}

QStringList records(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList out;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out << QString::fromLatin1(line);
    }
    return out;
}

// A new remittance typed into the window and saved: description, collection date, account.
void typeRemittance(TFRemesa &w, const QDate &collection)
{
    w.abreRegistro(QStringLiteral("new"));
    Dataset &r = datos().ZRemesa;
    r.field(QStringLiteral("DESCRIPCION")).setText(QStringLiteral("Remesa de prueba"));
    r.field(QStringLiteral("FECHA")).setValue(collection);
    r.field(QStringLiteral("CUENTA")).setValue(930001);
    w.btOk()->click();
}

} // namespace

class TstRemittanceWindow : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    TFRemesa::Asks m_saved;
    QList<MandateRequest> m_asked;

    // The user gives 2 November as the signature date of every mandate asked for, except for the
    // customer refused (0: none).
    void answerSignatures(int refused)
    {
        m_asked.clear();
        TFRemesa::asks().signatureDate = [this, refused](QWidget *, const MandateRequest &request,
                                                         const QDate &) -> std::optional<QDate> {
            m_asked << request;
            if (request.customer == refused)
                return std::nullopt;
            return QDate(2026, 11, 2);
        };
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerDocumentWindows(); // the list edits through the remittance window
        m_saved = TFRemesa::asks();
    }

    void init()
    {
        QVERIFY(m_fx.open());
        insertInvoices(m_fx.datos->db());
        TFRemesa::asks().pendingInvoices = [](QWidget *) { return tenInvoices(); };
        answerSignatures(kNoTaxIdCustomer);
    }

    void cleanup()
    {
        TFRemesa::asks() = m_saved;
        m_fx.close();
    }

    void remittanceFromTenPendingInvoices()
    {
        fb::Connection &c = m_fx.datos->db();
        TFRemesa w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeRemittance(w, kCollection);
        const int id = w.remesaId();
        QVERIFY(id > 0);
        auto *btDisk = w.findChild<QToolButton *>(QStringLiteral("btDisk"));
        QVERIFY(btDisk && !btDisk->isEnabled()); // nothing to write yet

        // The customer without tax id has no mandate, and the user gives no signature date:
        // nothing is added, and the message names the customer.
        m_fx.log->said.clear();
        w.btAddFacClick();
        QCOMPARE(m_fx.log->said.size(), 1);
        const QString refusal = m_fx.log->said.first().text;
        QVERIFY2(refusal.contains(QStringLiteral("Vecino Sin NIF")) && refusal.contains(QStringLiteral("mandato")),
                 qPrintable(refusal));
        QCOMPARE(w.ZFacturas().recordCount(), 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ?", {id}), 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM MANDATOS WHERE CLIENTE BETWEEN 930001 AND 930009"), 0);

        // Once the date is given, all ten go in, each customer with one new mandate.
        answerSignatures(0);
        m_fx.log->said.clear();
        w.btAddFacClick();
        QCOMPARE(m_fx.log->texts(), QStringList());
        QCOMPARE(w.ZFacturas().recordCount(), 10);
        QCOMPARE(m_asked.size(), 9); // once per customer and account
        QCOMPARE(count(c, "SELECT COUNT(DISTINCT MANDATO) FROM VENTAS WHERE REMESA = ?", {id}), 9);
        QCOMPARE(
            count(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ? AND (COBRADO = 1 OR F_COBRO IS NOT NULL)", {id}), 0);
        QVERIFY(btDisk->isEnabled());
        EditFixture::grab(&w, QStringLiteral("remesa"));

        // The XML file: valid, one first debit per mandate; the user has not handed it over yet.
        QTemporaryDir dir;
        const QString xml = dir.filePath(QStringLiteral("remesa.xml"));
        TFRemesa::asks().fileToWrite = [&xml](QWidget *) {
            return std::optional<TFRemesa::FileChoice>({xml, SepaFormat::Pain008v8});
        };
        m_fx.log->said.clear();
        m_fx.log->answers = {QMessageBox::No};
        w.btDiskClick();
        QCOMPARE(m_fx.log->said.size(), 1); // the question, with what was written
        QVERIFY2(m_fx.log->said.first().text.contains(QStringLiteral("10 adeudos")) &&
                     m_fx.log->said.first().text.contains(QStringLiteral("1.055,00 €")),
                 qPrintable(m_fx.log->said.first().text));
        const QString errors =
            xmlSchemaErrors(xml, QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/pain.008.001.08.xsd"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        const QDomDocument doc = readXml(xml);
        QCOMPARE(texts(doc, QStringLiteral("SeqTp")), QStringList{QStringLiteral("FRST")});
        QCOMPARE(texts(doc, QStringLiteral("EndToEndId")).size(), 10);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ? AND COBRADO = 1", {id}), 0);

        // The flat file, handed to the bank: now the ten are collected on the remittance's date.
        const QString flat = dir.filePath(QStringLiteral("remesa.txt"));
        TFRemesa::asks().fileToWrite = [&flat](QWidget *) {
            return std::optional<TFRemesa::FileChoice>({flat, SepaFormat::Norma1914});
        };
        m_fx.log->answers = {QMessageBox::Yes};
        w.btDiskClick();
        const QStringList lines = records(flat);
        QCOMPARE(lines.size(), 10 + 5);
        QString mandates;
        for (const QString &line : lines) {
            QCOMPARE(line.size(), 600);
            if (!line.startsWith(QLatin1String("03")))
                continue;
            const int invoice = invoiceOfDebitReference(line.mid(10, 35).trimmed());
            QVERIFY2(tenInvoices().contains(invoice), qPrintable(line.left(45)));
            const QString mandate = line.mid(45, 35).trimmed();
            QCOMPARE(mandate, fb::queryValue(c, QStringLiteral("SELECT MANDATO FROM VENTAS WHERE ID = ?"), {invoice})
                                  .toString()
                                  .trimmed());
            QCOMPARE(line.mid(80, 8), QStringLiteral("FRSTSUPP"));
            QCOMPARE(line.mid(88, 11),
                     QStringLiteral("%1").arg(10000 + 100 * (invoice - 930100), 11, 10, QLatin1Char('0')));
            QCOMPARE(line.mid(99, 8), QStringLiteral("20261102")); // the signature date given
        }
        QCOMPARE(
            count(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = ? AND COBRADO = 1 AND F_COBRO = ?", {id, kCollection}),
            10);

        // A debit marked returned by hand: unpaid again, out of the remittance, its fee kept.
        QVERIFY(w.ZFacturas().locate(QStringLiteral("ID"), 930104));
        TFRemesa::asks().debitReturn = [](QWidget *, int invoice, const QString &) {
            DebitReturn r;
            r.invoice = invoice;
            r.reason = QStringLiteral("MD06");
            r.date = QDate(2026, 12, 28);
            r.fee = 2.5;
            return std::optional<DebitReturn>(r);
        };
        w.btDevolucionClick();
        QCOMPARE(w.ZFacturas().recordCount(), 9);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE ID = 930104 AND REMESA IS NULL AND COBRADO = 0"), 1);
        QCOMPARE(count(c,
                       "SELECT COUNT(*) FROM DEVOLUCIONES WHERE FACTURA = 930104 AND MOTIVO = 'MD06' "
                       "AND GASTOS = 2.5 AND REMESA = ?",
                       {id}),
                 1);

        // The bank's notification returns another debit, found by its reference.
        QString reference;
        for (const QString &r : texts(doc, QStringLiteral("EndToEndId")))
            if (invoiceOfDebitReference(r) == 930102)
                reference = r;
        QVERIFY(!reference.isEmpty());
        QFile sample(QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/returns/camt.054.001.08.sample.xml"));
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QString notification = dir.filePath(QStringLiteral("camt054.xml"));
        {
            QFile out(notification);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(sample.readAll().replace("E2E-INV-100234", reference.toLatin1()));
        }
        TFRemesa::asks().bankReturnFile = [&notification](QWidget *) { return notification; };
        m_fx.log->said.clear();
        w.btImportarClick();
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY2(m_fx.log->said.first().text.startsWith(QStringLiteral("Devoluciones registradas: 1")),
                 qPrintable(m_fx.log->said.first().text));
        QCOMPARE(w.ZFacturas().recordCount(), 8);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE ID = 930102 AND REMESA IS NULL AND COBRADO = 0 "
                          "AND F_COBRO IS NULL"),
                 1);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VFACTURAS_REMESA WHERE ID IN (930102, 930104)"), 2);

        // The next remittance takes the returned invoice on the same mandate, now a later debit.
        TFRemesa next;
        next.show();
        QVERIFY(QTest::qWaitForWindowExposed(&next));
        typeRemittance(next, kNextCollection);
        TFRemesa::asks().pendingInvoices = [](QWidget *) { return QList<int>{930102}; };
        m_asked.clear();
        next.btAddFacClick();
        QCOMPARE(m_asked.size(), 0); // the mandate is there
        QCOMPARE(next.ZFacturas().recordCount(), 1);
        const QString again = dir.filePath(QStringLiteral("siguiente.xml"));
        TFRemesa::asks().fileToWrite = [&again](QWidget *) {
            return std::optional<TFRemesa::FileChoice>({again, SepaFormat::Pain008});
        };
        m_fx.log->answers = {QMessageBox::No};
        next.btDiskClick();
        const QString errors02 =
            xmlSchemaErrors(again, QStringLiteral(QUORVEL_SOURCE_DIR "/tests/banking/pain.008.001.02.xsd"));
        QVERIFY2(errors02.isEmpty(), qPrintable(errors02));
        QCOMPARE(texts(readXml(again), QStringLiteral("SeqTp")), QStringList{QStringLiteral("RCUR")});
    }

    // The printed remittance: its header, each debit with its customer and amount, the total.
    void printedWithItsDebits()
    {
        TInformes host(m_fx.datos->db(), QStringLiteral(QUORVEL_BINARY_DIR "/Data/Reports/"));
        QList<reports::PageList> shown;
        TInformes::setPreviewHandler([&shown](const reports::PageList &pages, const QString &,
                                              std::function<reports::PageList()>) { shown << pages; });
        TFRemesa w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeRemittance(w, kCollection);
        answerSignatures(0);
        w.btAddFacClick();
        auto *btPrint = w.findChild<QToolButton *>(QStringLiteral("btPrint"));
        QVERIFY(btPrint && btPrint->isEnabled());
        btPrint->click();
        TInformes::setPreviewHandler({});
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().warnings.isEmpty());
        QString text;
        for (int p = 0; p < shown.first().pages.size(); ++p)
            text += shown.first().pageText(p);
        for (const QString &expected :
             {QStringLiteral("Remesa de prueba"), QStringLiteral("20/12/2026"), QStringLiteral("RW-01"),
              QStringLiteral("RW-10"), QStringLiteral("Vecino Sin NIF"), QStringLiteral("110,00 €"),
              QStringLiteral("1.055,00 €"), QStringLiteral("Adeudos: 10")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    }

    // Deleting a remittance that has invoices asks first; they go back to pending only on yes.
    void listDeletesAfterAsking()
    {
        fb::Connection &c = m_fx.datos->db();
        fb::execute(c, "INSERT INTO REMESA (ID, FECHA, DESCRIPCION, CUENTA, SUFIJO) "
                       "VALUES (930001, '2026-12-20', 'Para borrar', 930001, '000')");
        addInvoicesToRemittance(c, 930001, {930101, 930103},
                                [](const MandateRequest &) { return std::optional<QDate>(QDate(2026, 11, 2)); });
        TFBscRemesa list;
        list.resize(1200, 700);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(QTest::qWaitFor([&list] { return list.listaCompleta(); }, 20000));
        QVERIFY(list.ZBusca.locate(QStringLiteral("ID"), 930001));
        QCOMPARE(list.ZBusca.field(QStringLiteral("IMPORTE")).asFloat(), 101.0 + 103.0);
        auto *borrar = list.findChild<QAction *>(QStringLiteral("aBorrar"));
        QVERIFY(borrar && borrar->isEnabled());

        m_fx.log->said.clear();
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::No};
        borrar->trigger();
        QCOMPARE(m_fx.log->said.size(), 2);
        QVERIFY2(m_fx.log->said.at(1).text.contains(QStringLiteral("2 facturas")),
                 qPrintable(m_fx.log->said.at(1).text));
        QCOMPARE(count(c, "SELECT COUNT(*) FROM REMESA WHERE ID = 930001"), 1);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE REMESA = 930001"), 2);

        QVERIFY(list.ZBusca.locate(QStringLiteral("ID"), 930001));
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::Yes};
        borrar->trigger();
        QCOMPARE(count(c, "SELECT COUNT(*) FROM REMESA WHERE ID = 930001"), 0);
        QCOMPARE(count(c, "SELECT COUNT(*) FROM VENTAS WHERE ID IN (930101, 930103) AND REMESA IS NULL "
                          "AND MANDATO IS NULL AND COBRADO = 0"),
                 2);
        QVERIFY(!list.ZBusca.locate(QStringLiteral("ID"), 930001));
    }

    // Nothing to write: said so, no file asked for.
    void emptyRemittanceWritesNothing()
    {
        TFRemesa w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        typeRemittance(w, kCollection);
        bool asked = false;
        TFRemesa::asks().fileToWrite = [&asked](QWidget *) {
            asked = true;
            return std::optional<TFRemesa::FileChoice>();
        };
        m_fx.log->said.clear();
        w.btDiskClick();
        QVERIFY(!asked);
        QCOMPARE(m_fx.log->texts(), QStringList{QStringLiteral("La remesa no tiene facturas.")});
    }
};

QTEST_MAIN(TstRemittanceWindow)
#include "tst_remittancewindow.moc"
