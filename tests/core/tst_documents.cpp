// Creating sales documents, expenses and products in the data module's datasets, filling lines
// from products, turning a quote into an invoice, duplicating and deleting, over a real database.
#include "banking/Remittances.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Totals.h"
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
// Customer id inserted by init and used as ORIGEN by the quote, invoice and delete tests.
constexpr int kCustomer = 990001;
// Payment method id inserted by init with DIAS = 30; the due-date and conversion tests expect 30
// days added to the document date.
constexpr int kPayment30 = 990;
// The customer's IBAN from init with its spaces removed; the quote-to-invoice test expects the
// invoice's CUENTA in this form, not the spaced form stored on the customer or the CUENTA set on
// the quote.
const QString kIban = QStringLiteral("ES9121000418450200051332");
} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after every one, so each
// test gets a fresh TestDb, fixture rows and TDatos; data-driven slots run once per row of their
// _data function.
class TstDocuments : public QObject
{
    Q_OBJECT

private slots:
    // Runs once for the whole run, so every relative path opened by the code under test is
    // resolved from the source resources folder.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        // globals() is process-wide, so it is set again before each test rather than once; the
        // expected totals below are compared exactly.
        globals().roundingFactor = 100;
        // Created per test; quoteToInvoice expects it empty after a good conversion, and
        // failedConversionLeavesNoTrace expects exactly one entry after a failed one.
        m_log = std::make_unique<MessageLog>();
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        fb::Connection &c = m_db->connection();
        m_db->freeDocumentNumbers();
        // The company rates feed each new document's IVA1..IVA3 and RE1..RE3 (slot 4 stays 0), and
        // the counters fix numbering: the next series A invoice gets 41 and the next series B
        // invoice gets 8.
        fb::execute(c, QStringLiteral("UPDATE EMPRESA SET IVA_GENERAL = 21, IVA_REDUCIDO = 10, "
                                      "IVA_SUPERREDUCIDO = 4, RE_GENERAL = 5.2, RE_REDUCIDO = 1.4, "
                                      "RE_SUPERREDUCIDO = 0.5, FACTURA_A = 40, FACTURA_B = 7"));
        // A payment method with DIAS = 30, so a document dated 2026-03-01 falls due on 2026-03-31.
        fb::execute(c, QStringLiteral("INSERT INTO FPAGO (ID, DESCRIPCION, DIAS, RECIBO) VALUES (?, 'Thirty', 30, 1)"),
                    {kPayment30});
        // The customer keeps a bank account and a spaced IBAN; conversion is expected to take the
        // IBAN, with spaces removed.
        fb::execute(c, QStringLiteral("INSERT INTO CLIENTES (ID, NOMBRE, CUENTA, IBAN) VALUES (?, 'Buyer', ?, ?)"),
                    {kCustomer, QStringLiteral("21000418450200051332"), QStringLiteral("ES91 2100 0418 4502 0005 1332")});
        // FAMILIA takes the smallest existing family id, so these inserts rely on the test
        // database already holding a family row.
        const QString product = QStringLiteral(
            "INSERT INTO ARTICULOS (ARTICULO, DESCRIPCION, TEXTO, IVA, PVP, TOTAL, SERVICIO, ACTIVO, FAMILIA) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, 1, (SELECT MIN(ID) FROM FAMILIA))");
        // Goods at 21% VAT: 0.25 net, 0.30 gross, SERVICIO 0.
        fb::execute(c, product, {"TORN-8", "Screw 8 mm", "Steel screw, 8 mm", 21.0, 0.25, 0.30, 0});
        // A service at 10% VAT: 30 net, 33 gross, SERVICIO 1.
        fb::execute(c, product, {"SRV-H", "Labour hour", "One hour of work", 10.0, 30.0, 33.0, 1});
        // A 16-character code with empty TEXTO; duplicating it must cut " (Bis)" to fit 20
        // characters, and in conversions it adds 7 × 1.04.
        fb::execute(c, product, {"ABCDEFGHIJKLMNOP", "Long code", "", 4.0, 1.0, 1.04, 0});
        // TDatos opens the same database file as TestDb, after the fixture rows are written.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        // On failure QVERIFY2 prints TDatos's last error, so a broken setup reports its cause.
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        // Installed after TDatos exists; cleanup resets them before TDatos is destroyed.
        installCommercialHooks();
    }

    void cleanup()
    {
        // The hooks are reset to an empty value first so none outlives the TDatos they were
        // installed alongside.
        commercialHooks() = {};
        // TDatos goes before TestDb because it was opened on the file TestDb provides.
        m_datos.reset();
        m_db.reset();
        m_log.reset();
    }

    // One row per kind of document: which selects the creator, tipo and serie are the expected
    // defaults, and paidFlag names the column that must start at 0.
    void newDocumentDefaults_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("paidFlag");
        QTest::newRow("invoice") << 0 << "FV" << "A" << "COBRADO";
        QTest::newRow("quote") << 1 << "PV" << "P" << "COBRADO";
        // Expenses have no series default to check; newDocumentDefaults skips SERIE when which is
        // 2.
        QTest::newRow("expense") << 2 << "FC" << "" << "PAGADO";
    }

    void newDocumentDefaults()
    {
        QFETCH(int, which);
        QFETCH(QString, tipo);
        QFETCH(QString, serie);
        QFETCH(QString, paidFlag);
        Dataset *ds = nullptr;
        if (which == 0) {
            nuevaFac();
            ds = &m_datos->ZCab;
            // A new invoice also opens its line dataset and has an ID (greater than 0) before
            // being saved.
            QVERIFY(m_datos->ZLin.isActive());
            QVERIFY(ds->field("ID").asInteger() > 0);
        } else if (which == 1) {
            nuevoPres();
            ds = &m_datos->ZPres;
            QVERIFY(m_datos->ZLinPres.isActive());
        } else {
            nuevoGasto();
            ds = &m_datos->ZGasto;
        }
        // Each creator leaves its header in Insert state, so it is not yet posted.
        QCOMPARE(ds->state(), Dataset::State::Insert);
        QCOMPARE(ds->field("TIPO").asString(), tipo);
        if (which != 2)
            QCOMPARE(ds->field("SERIE").asString(), serie);
        QCOMPARE(ds->field("FECHA").value().toDate(), QDate::currentDate());
        // asInteger alone could read a NULL as 0; the next check requires a stored 0.
        QCOMPARE(ds->field(paidFlag).asInteger(), 0);
        QCOMPARE(ds->field(paidFlag).isNull(), false);
        // Expected rates from the company row set in init, with the fourth slot 0.
        const QList<double> iva{21, 10, 4, 0}, re{5.2, 1.4, 0.5, 0};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ds->field(QStringLiteral("IVA%1").arg(i + 1)).asFloat(), iva[i]);
            QCOMPARE(ds->field(QStringLiteral("RE%1").arg(i + 1)).asFloat(), re[i]);
        }
    }

    // A new product opens ZArt for insert on an empty set with a blank code.
    void newProductIsEmptyInsert()
    {
        nuevoProducto();
        QCOMPARE(m_datos->ZArt.state(), Dataset::State::Insert);
        QCOMPARE(m_datos->ZArt.recordCount(), 0);
        QCOMPARE(m_datos->ZArt.field("ARTICULO").asString(), QString());
    }

    void lineFromProduct_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("headerIva");
        QTest::addColumn<QString>("descripcion");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QVariant>("iva");
        QTest::addColumn<double>("pvp");
        QTest::addColumn<int>("servicio");
        // Expected invoice TOTAL once the line with 4 units is posted.
        QTest::addColumn<double>("total"); // invoice total for 4 units
        // 4 × 0.25 = 1.00 net, × 1.21 = 1.21.
        QTest::newRow("product, VAT") << "TORN-8" << 1 << "Screw 8 mm" << "Steel screw, 8 mm" << QVariant(21.0) << 0.25
                                      << 0 << 1.21;
        // 4 × 30 = 120 net, × 1.10 = 132.
        QTest::newRow("service, VAT") << "SRV-H" << 1 << "Labour hour" << "One hour of work" << QVariant(10.0) << 30.0
                                      << 1 << 132.0;
        // With the header's IVA flag at 0 the line gets no VAT rate (NULL) and the total is just 4
        // × 30 = 120.
        QTest::newRow("customer without VAT") << "SRV-H" << 0 << "Labour hour" << "One hour of work" << QVariant()
                                              << 30.0 << 1 << 120.0;
        // An unknown code fills nothing and the total stays 0.
        QTest::newRow("unknown code") << "NOPE" << 1 << "" << "" << QVariant() << 0.0 << 0 << 0.0;
    }

    void lineFromProduct()
    {
        QFETCH(QString, code);
        QFETCH(int, headerIva);
        QFETCH(QString, descripcion);
        QFETCH(QString, texto);
        QFETCH(QVariant, iva);
        QFETCH(double, pvp);
        QFETCH(int, servicio);
        QFETCH(double, total);
        nuevaFac();
        // The header's IVA flag is set and posted before the line is added, so the line's rule can
        // see it when it chooses whether to fill IVA.
        m_datos->ZCab.field("IVA").setValue(headerIva);
        m_datos->ZCab.post();
        Dataset &l = m_datos->ZLin;
        l.append();
        l.field("UNIDADES").setValue(4);
        l.field("ARTICULO").setValue(code); // the field rule fills the line
        QCOMPARE(l.field("DESCRIPCION").asString(), descripcion);
        QCOMPARE(l.field("TEXTO").asString(), texto);
        // A NULL expected rate means the line's IVA must stay NULL, not 0.
        QCOMPARE(l.field("IVA").isNull(), iva.isNull());
        if (!iva.isNull())
            QCOMPARE(l.field("IVA").asFloat(), iva.toDouble());
        QCOMPARE(l.field("PVP").asFloat(), pvp);
        QCOMPARE(l.field("SERVICIO").asInteger(), servicio);
        QCOMPARE(l.field("UNIDADES").asFloat(), 4.0);
        // Posting the line must bring the header TOTAL up to date without an explicit save.
        l.post();
        QCOMPARE(m_datos->ZCab.field("TOTAL").asFloat(), total);
    }

    // The same rule on quote lines: 2 × 30 = 60 net, × 1.10 = 66 on the header.
    void quoteLineFromProduct()
    {
        nuevoPres();
        m_datos->ZPres.field("IVA").setValue(1);
        m_datos->ZPres.post();
        Dataset &l = m_datos->ZLinPres;
        l.append();
        l.field("UNIDADES").setValue(2);
        l.field("ARTICULO").setValue(QStringLiteral("SRV-H"));
        l.post();
        QCOMPARE(l.field("DESCRIPCION").asString(), QStringLiteral("Labour hour"));
        QCOMPARE(m_datos->ZPres.field("TOTAL").asFloat(), 66.0);
    }

    void dueDateFromPaymentMethod_data()
    {
        QTest::addColumn<int>("formaPago");
        QTest::addColumn<QDate>("due");
        // 2026-03-01 plus 30 days is 2026-03-31.
        QTest::newRow("30 days") << kPayment30 << QDate(2026, 3, 31);
        // An id with no payment method row must clear the due date, not keep the one set before.
        QTest::newRow("no such method") << 424242 << QDate();
    }

    void dueDateFromPaymentMethod()
    {
        QFETCH(int, formaPago);
        QFETCH(QDate, due);
        nuevaFac();
        m_datos->ZCab.field("FECHA").setValue(QDate(2026, 3, 1));
        // A due date is set beforehand so the test shows the payment method overwrites it, and
        // clears it in the unknown case.
        m_datos->ZCab.field("F_VENCIMIENTO").setValue(QDate(2026, 1, 1));
        // Setting FORMAPAGO alone must recompute F_VENCIMIENTO from FECHA.
        m_datos->ZCab.field("FORMAPAGO").setValue(formaPago);
        QCOMPARE(m_datos->ZCab.field("F_VENCIMIENTO").value().toDate(), due);
    }

    void quoteToInvoice()
    {
        nuevoPres();
        Dataset &p = m_datos->ZPres;
        p.field("ORIGEN").setValue(kCustomer);
        p.field("IVA").setValue(1);
        p.field("CUENTA").setValue(QStringLiteral("21000418450200051332"));
        p.field("BANCO").setValue(QStringLiteral("2100"));
        p.field("FORMAPAGO").setValue(kPayment30);
        p.field("PDF").setValue(5); // a generated document of the quote
        p.post();
        Dataset &l = m_datos->ZLinPres;
        const QList<QPair<QString, int>> lines{{"TORN-8", 100}, {"SRV-H", 3}, {"ABCDEFGHIJKLMNOP", 7}};
        for (const auto &[code, units] : lines) {
            l.append();
            l.field("UNIDADES").setValue(units);
            l.field("ARTICULO").setValue(code);
            l.post();
        }
        // The quote must be saved before it can be looked up and converted.
        grabaPresupuesto();
        const int quoteId = p.field("ID").asInteger();
        const double total = p.field("TOTAL").asFloat();
        // 100 × 0.25 × 1.21 = 30.25, 3 × 30 × 1.10 = 99, 7 × 1 × 1.04 = 7.28, so 136.53 in all.
        QCOMPARE(total, 25.0 * 1.21 + 90 * 1.1 + 7 * 1.04);

        // hazFactura is called with the quote found by buscaPresupuestoV.
        QVERIFY(buscaPresupuestoV(quoteId));
        const QDate fecha(2026, 5, 10);
        // Converts into series B on a given date; the invoice takes that date, not the quote's.
        QVERIFY(hazFactura(quoteId, QStringLiteral("B"), fecha));
        // A good conversion logs nothing.
        QCOMPARE(m_log->texts(), QStringList());

        // The quote's PASA_A must point at the new invoice both in the dataset and in the
        // database.
        const int invoiceId = p.field("PASA_A").asInteger();
        QVERIFY(invoiceId > 0);
        QCOMPARE(fb::queryValue(m_db->connection(), "SELECT PASA_A FROM VENTAS WHERE ID = ?", {quoteId}).toInt(),
                 invoiceId);
        // The quote dataset is left with nothing to save, so the link is already stored.
        QVERIFY(!p.updatesPending());
        QVERIFY(buscaFacturaV(invoiceId));
        Dataset &c = m_datos->ZCab;
        QCOMPARE(c.field("TIPO").asString(), QStringLiteral("FV"));
        QCOMPARE(c.field("SERIE").asString(), QStringLiteral("B"));
        // FACTURA_B was 7 in init, so this invoice takes 8, shown as B-00008 with five padded
        // digits.
        QCOMPARE(c.field("NUMERO").asInteger(), 8);
        QCOMPARE(c.field("NUMDOCU").asString(), QStringLiteral("B-00008"));
        QCOMPARE(c.field("FECHA").value().toDate(), fecha);
        // The due date is computed again from the invoice date: 2026-05-10 plus 30 days.
        QCOMPARE(c.field("F_VENCIMIENTO").value().toDate(), fecha.addDays(30));
        QCOMPARE(c.field("TOTAL").asFloat(), total);
        // The account comes from the customer's IBAN, not from the CUENTA set on the quote.
        QCOMPARE(c.field("CUENTA").asString(), kIban);
        QCOMPARE(c.field("BANCO").asString(), QStringLiteral("2100"));
        QVERIFY(c.field("PDF").isNull());
        // The series B counter in the company row has advanced to the number used.
        QCOMPARE(m_datos->empresa("FACTURA_B").toInt(), 8);
        QCOMPARE(m_datos->ZLin.recordCount(), 3);
        QStringList codes;
        // The lines are copied in the quote's order.
        for (m_datos->ZLin.first(); !m_datos->ZLin.eof(); m_datos->ZLin.next())
            codes << m_datos->ZLin.field("ARTICULO").asString();
        QCOMPARE(codes, (QStringList{"TORN-8", "SRV-H", "ABCDEFGHIJKLMNOP"}));
        // The quote keeps its own lines.
        QCOMPARE(fb::queryValue(m_db->connection(), "SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?", {quoteId}).toInt(),
                 3);
    }

    // A conversion whose save fails stores nothing, gives the number back and leaves the quote
    // without its link.
    void failedConversionLeavesNoTrace()
    {
        // A check constraint on VENTAS that rejects series B makes the invoice's save fail inside
        // the database.
        fb::execute(m_db->connection(),
                    QStringLiteral("ALTER TABLE VENTAS ADD CONSTRAINT CK_TEST_NO_B CHECK (SERIE IS NULL OR SERIE <> 'B')"));
        nuevoPres();
        Dataset &p = m_datos->ZPres;
        p.field("ORIGEN").setValue(kCustomer);
        // A quote with a customer and one line is enough to convert.
        p.post();
        m_datos->ZLinPres.append();
        m_datos->ZLinPres.field("ARTICULO").setValue(QStringLiteral("TORN-8"));
        m_datos->ZLinPres.post();
        grabaPresupuesto();
        const int quoteId = p.field("ID").asInteger();
        QVERIFY(buscaPresupuestoV(quoteId));
        const int before = fb::queryValue(m_db->connection(), "SELECT COUNT(*) FROM VENTAS").toInt();
        // The database error comes out of hazFactura as fb::DbError instead of a false return.
        QVERIFY_THROWS_EXCEPTION(fb::DbError, hazFactura(quoteId, QStringLiteral("B"), QDate(2026, 5, 10)));
        // The failure is also reported as exactly one logged message.
        QCOMPARE(m_log->said.size(), 1);
        // No row was added to VENTAS, so the invoice's header was not left behind.
        QCOMPARE(fb::queryValue(m_db->connection(), "SELECT COUNT(*) FROM VENTAS").toInt(), before);
        // The counter is back at 7: the drawn number was returned.
        QCOMPARE(fb::queryValue(m_db->connection(), "SELECT FACTURA_B FROM EMPRESA").toInt(), 7);
        // Neither the stored quote nor its dataset keep a PASA_A link to an invoice that does not
        // exist.
        QVERIFY(fb::queryValue(m_db->connection(), "SELECT PASA_A FROM VENTAS WHERE ID = ?", {quoteId}).isNull());
        QVERIFY(p.field("PASA_A").isNull());
        // With the cause gone the conversion goes through and takes the next number.
        fb::execute(m_db->connection(), QStringLiteral("ALTER TABLE VENTAS DROP CONSTRAINT CK_TEST_NO_B"));
        // The retry gets B-00008, the number the failed attempt gave back.
        QVERIFY(hazFactura(quoteId, QStringLiteral("B"), QDate(2026, 5, 10)));
        QCOMPARE(fb::queryValue(m_db->connection(), "SELECT NUMDOCU FROM VENTAS WHERE ID = ?",
                                {p.field("PASA_A").asInteger()})
                     .toString(),
                 QStringLiteral("B-00008"));
    }

    // A customer without IBAN: the invoice's account is empty (NULL), not ''.
    void quoteToInvoiceWithoutIban()
    {
        // The customer's IBAN is cleared, leaving only the CUENTA column.
        fb::execute(m_db->connection(), "UPDATE CLIENTES SET IBAN = NULL WHERE ID = ?", {kCustomer});
        nuevoPres();
        Dataset &p = m_datos->ZPres;
        p.field("ORIGEN").setValue(kCustomer);
        p.post();
        grabaPresupuesto();
        const int quoteId = p.field("ID").asInteger();
        QVERIFY(buscaPresupuestoV(quoteId));
        QVERIFY(hazFactura(quoteId, QStringLiteral("A"), QDate(2026, 5, 10)));
        // CUENTA on the invoice must be NULL, so it is not filled from the customer's CUENTA
        // either.
        QVERIFY(fb::queryValue(m_db->connection(), "SELECT CUENTA FROM VENTAS WHERE ID = ?", {p.field("PASA_A").asInteger()})
                    .isNull());
    }

    void quoteToInvoiceRefused_data()
    {
        QTest::addColumn<int>("quoteId");
        // Zero, negative and absent ids are each refused with false, not an exception.
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
        QTest::newRow("missing") << 987654;
    }

    void quoteToInvoiceRefused()
    {
        QFETCH(int, quoteId);
        QCOMPARE(hazFactura(quoteId, QStringLiteral("A"), QDate(2026, 1, 1)), false);
        // The company row is reread from the database, so the check sees the stored counter, not a
        // cached one; 40 means no number was drawn.
        m_datos->reloadEmpresa();
        QCOMPARE(m_datos->empresa("FACTURA_A").toInt(), 40);
    }

    void duplicateInvoice()
    {
        nuevaFac();
        Dataset &c = m_datos->ZCab;
        c.field("IVA").setValue(1);
        c.field("ORIGEN").setValue(kCustomer);
        // The header is posted before lines are appended, as in the other tests.
        c.post();
        for (const char *code : {"TORN-8", "SRV-H"}) {
            m_datos->ZLin.append();
            m_datos->ZLin.field("ARTICULO").setValue(QString::fromLatin1(code));
            m_datos->ZLin.post();
        }
        grabaFactura();
        const int sourceId = c.field("ID").asInteger();
        // FACTURA_A was 40, so the first saved series A invoice is 41.
        QCOMPARE(c.field("NUMERO").asInteger(), 41);
        const double total = c.field("TOTAL").asFloat();

        // dupRecVen returns the id of the stored copy, distinct from the source.
        const int copyId = dupRecVen(c);
        QVERIFY(copyId > 0 && copyId != sourceId);
        QVERIFY(buscaFacturaV(copyId));
        // The copy draws the next number, 42, rather than reusing the source's.
        QCOMPARE(c.field("NUMERO").asInteger(), 42);
        QCOMPARE(c.field("NUMDOCU").asString(), QStringLiteral("A-00042"));
        QCOMPARE(c.field("ORIGEN").asInteger(), kCustomer);
        // The copy keeps the customer and the total of the source.
        QCOMPARE(c.field("TOTAL").asFloat(), total);
        QCOMPARE(m_datos->ZLin.recordCount(), 2);
        // The source still has its two lines after the copy.
        QCOMPARE(fb::queryValue(m_db->connection(), "SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?", {sourceId}).toInt(),
                 2);
    }

    // A copy of a collected invoice of a remittance, or of an invoiced quote, is a new document:
    // it is not collected, in no remittance and nobody's invoice.
    void duplicateIsNotCollectedNorInvoiced()
    {
        // The demo remittance's file handed to the bank: its invoices collected.
        const int remittance =
            fb::queryValue(m_db->connection(), "SELECT MAX(REMESA) FROM VENTAS WHERE TIPO = 'FV'").toInt();
        // Relies on the test database already holding a series FV invoice in a remittance.
        QVERIFY(remittance > 0);
        // Must report at least one invoice marked collected, so the query below can find one.
        QVERIFY(markRemittanceCollected(m_db->connection(), remittance) > 0);
        // An invoice in that remittance that is now collected and has a collection date.
        const int collected = fb::queryValue(m_db->connection(),
                                             "SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'FV' AND REMESA IS NOT NULL "
                                             "AND COBRADO = 1 AND F_COBRO IS NOT NULL")
                                  .toInt();
        QVERIFY(collected > 0);
        QVERIFY(buscaFacturaV(collected));
        // The copy starts outside any remittance, uncollected and dated today.
        const int invoiceCopy = dupRecVen(m_datos->ZCab);
        QVERIFY(buscaFacturaV(invoiceCopy));
        QVERIFY(m_datos->ZCab.field("REMESA").isNull());
        QVERIFY(m_datos->ZCab.field("F_COBRO").isNull());
        // Today rather than the source's date, so the copy's later number never carries an earlier
        // date.
        QCOMPARE(m_datos->ZCab.field("FECHA").asDate(), QDate::currentDate()); // a later number, not an earlier date
        QCOMPARE(m_datos->ZCab.field("COBRADO").asInteger(), 0);
        // The source invoice keeps its remittance.
        QCOMPARE(fb::queryValue(m_db->connection(), "SELECT REMESA FROM VENTAS WHERE ID = ?", {collected}).isNull(),
                 false);

        // A quote from the test database already converted into an invoice.
        const int invoiced =
            fb::queryValue(m_db->connection(), "SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = 'PV' AND PASA_A IS NOT NULL")
                .toInt();
        QVERIFY(invoiced > 0);
        QVERIFY(buscaPresupuestoV(invoiced));
        const int quoteCopy = dupRecVen(m_datos->ZPres);
        QVERIFY(buscaPresupuestoV(quoteCopy));
        // The copied quote has no PASA_A, so it is not linked to the source's invoice.
        QVERIFY(m_datos->ZPres.field("PASA_A").isNull());
        // All the source quote's lines are copied.
        QCOMPARE(m_datos->ZLinPres.recordCount(),
                 fb::queryValue(m_db->connection(), "SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?", {invoiced}).toInt());
    }

    // An expense copied: a new identifier, every other column as the original's.
    void duplicateExpense()
    {
        // The newest expense in the test database; the test needs at least one.
        const int source = fb::queryValue(m_db->connection(), "SELECT MAX(ID) FROM GASTOS").toInt();
        QVERIFY(buscaGasto(source));
        Dataset &g = m_datos->ZGasto;
        // Every column of the source is recorded by name before copying.
        QVariantMap before;
        for (int i = 0; i < g.fieldCount(); ++i)
            before.insert(g.field(i).name(), g.field(i).value());
        // dupRecID returns the new id, which must be above the source's.
        const int copy = dupRecID(g);
        QVERIFY(copy > source);
        QVERIFY(buscaGasto(copy));
        // Every column but ID must hold the same value as in the recorded source.
        for (int i = 0; i < g.fieldCount(); ++i) {
            const QString name = g.field(i).name();
            if (name != QLatin1String("ID"))
                QVERIFY2(g.field(i).value() == before.value(name), qPrintable(name));
        }
    }

    void duplicateProduct_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("copy");
        // "TORN-8" + " (Bis)" is 12 characters and fits.
        QTest::newRow("short") << "TORN-8" << "TORN-8 (Bis)";
        // 16 + 6 = 22 characters are cut to the first 20.
        QTest::newRow("cut at 20") << "ABCDEFGHIJKLMNOP" << "ABCDEFGHIJKLMNOP (Bi";
    }

    void duplicateProduct()
    {
        QFETCH(QString, code);
        QFETCH(QString, copy);
        QVERIFY(buscaProducto(code));
        // dupRecArt returns the code of the stored copy.
        const QString first = dupRecArt(m_datos->ZArt);
        QCOMPARE(first, copy);
        QVERIFY(buscaProducto(first));
        // The copy keeps the source's description.
        QCOMPARE(m_datos->ZArt.field("DESCRIPCION").asString(),
                 fb::queryValue(m_db->connection(), "SELECT DESCRIPCION FROM ARTICULOS WHERE ARTICULO = ?", {code})
                     .toString());
        if (code == QLatin1String("TORN-8"))
            QCOMPARE(dupRecArt(m_datos->ZArt), QStringLiteral("TORN-8 (Bis) (Bis)"));
    }

    void deleteInvoiceDeletesLines()
    {
        nuevaFac();
        Dataset &c = m_datos->ZCab;
        // The header is posted empty before three lines are added.
        c.post();
        for (int i = 0; i < 3; ++i) {
            m_datos->ZLin.append();
            m_datos->ZLin.field("ARTICULO").setValue(QStringLiteral("TORN-8"));
            m_datos->ZLin.post();
        }
        grabaFactura();
        const int id = c.field("ID").asInteger();
        fb::Connection &db = m_db->connection();
        // The three lines are stored under the header's id before the delete.
        QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?", {id}).toInt(), 3);
        QVERIFY(buscaFacturaV(id));
        // Deleting the document removes the header row and all its lines, and leaves ZLin empty.
        borraDocumento(c, m_datos->ZLin);
        QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM VENTAS WHERE ID = ?", {id}).toInt(), 0);
        QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?", {id}).toInt(), 0);
        QVERIFY(m_datos->ZLin.isEmpty());
    }

    // Invoices are numbered without gaps: only the last of its series, neither collected nor in a
    // remittance, may go, and its number goes back to the counter with it. Proformas go freely.
    void deleteRules_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<QString>("change"); // what is done to the second of two saved invoices
        QTest::addColumn<bool>("deleteFirst");
        QTest::addColumn<int>("refusal");    // InvoiceDeletion
        QTest::addColumn<int>("counterAfter");
        using D = InvoiceDeletion;
        QTest::newRow("last, unpaid") << "A" << "" << false << int(D::Allowed) << 41;
        QTest::newRow("not the last") << "A" << "" << true << int(D::NotLastOfSeries) << 42;
        QTest::newRow("last, collected") << "A" << "COBRADO = 1, F_COBRO = CURRENT_DATE" << false << int(D::Collected) << 42;
        QTest::newRow("last, in a remittance") << "A" << "REMESA = 1" << false << int(D::InRemittance) << 42;
        QTest::newRow("series B, last") << "B" << "" << false << int(D::Allowed) << 8;
        // -1 stands for no give-back: the proforma counter must stay at before + 2.
        QTest::newRow("proforma, not last") << "P" << "" << true << int(D::Allowed) << -1;
    }

    void deleteRules()
    {
        QFETCH(QString, serie);
        QFETCH(QString, change);
        QFETCH(bool, deleteFirst);
        QFETCH(int, refusal);
        QFETCH(int, counterAfter);
        fb::Connection &db = m_db->connection();
        // Column of the company row that numbers this series.
        const QString counter = serie == QLatin1String("A") ? QStringLiteral("FACTURA_A")
                                : serie == QLatin1String("B") ? QStringLiteral("FACTURA_B")
                                                              : QStringLiteral("PROFORMA");
        // Read before the two saves so the expected counter can be worked out.
        const int before = fb::queryValue(db, QStringLiteral("SELECT %1 FROM EMPRESA").arg(counter)).toInt();
        int ids[2];
        // Two invoices of the same series, each with one SRV-H line; in series A they take 41 and
        // 42.
        for (int &id : ids) {
            nuevaFac();
            Dataset &c = m_datos->ZCab;
            c.field("SERIE").setValue(serie);
            c.field("ORIGEN").setValue(kCustomer);
            c.post();
            m_datos->ZLin.append();
            m_datos->ZLin.field("ARTICULO").setValue(QStringLiteral("SRV-H"));
            m_datos->ZLin.post();
            grabaFactura();
            id = c.field("ID").asInteger();
        }
        // The change is made directly in the database to the second invoice only.
        if (!change.isEmpty())
            fb::execute(db, QStringLiteral("UPDATE VENTAS SET %1 WHERE ID = ?").arg(change), {ids[1]});
        // deleteFirst picks the earlier invoice, which is not the last of its series.
        const int victim = ids[deleteFirst ? 0 : 1];
        QVERIFY(buscaFacturaV(victim));
        Dataset &c = m_datos->ZCab;
        // puedeBorrarFactura gives the reason before any delete is tried.
        QCOMPARE(int(puedeBorrarFactura(c)), refusal);
        // Kept to check that the refusal message names this document.
        const QString numdocu = c.field("NUMDOCU").asString();
        if (refusal == int(InvoiceDeletion::Allowed)) {
            borraDocumento(c, m_datos->ZLin);
            QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM VENTAS WHERE ID = ?", {victim}).toInt(), 0);
            QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?", {victim}).toInt(), 0);
        } else {
            // A refused delete throws DocumentRefused with the same reason as puedeBorrarFactura.
            try {
                borraDocumento(c, m_datos->ZLin);
                QFAIL("the delete was not refused");
            } catch (const DocumentRefused &e) {
                QCOMPARE(int(e.why()), refusal);
                QVERIFY2(e.message().contains(numdocu), qPrintable(e.message()));
                // The message must also mention a rectifying invoice.
                QVERIFY(e.message().contains(QStringLiteral("rectificativa")));
            }
            // Nothing was deleted: the header and its one line are still stored.
            QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM VENTAS WHERE ID = ?", {victim}).toInt(), 1);
            QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?", {victim}).toInt(), 1);
            // The refusal leaves the header dataset with no pending changes.
            QVERIFY(!c.updatesPending());
        }
        const int after = fb::queryValue(db, QStringLiteral("SELECT %1 FROM EMPRESA").arg(counter)).toInt();
        // Series A: 42 becomes 41 when the last is deleted and stays 42 when refused; series B: 9
        // becomes 8.
        QCOMPARE(after, counterAfter < 0 ? before + 2 : counterAfter);
        // Confirms series A started at 40, so 41 can only come from the number given back.
        if (counterAfter >= 0 && serie == QLatin1String("A"))
            QCOMPARE(before, 40);
    }

    // Another workstation drew a number between the check and the delete: nothing is deleted.
    void deleteOvertakenByAnotherDraw()
    {
        nuevaFac();
        Dataset &c = m_datos->ZCab;
        c.field("ORIGEN").setValue(kCustomer);
        c.post();
        // Saving draws 41 from FACTURA_A, which was 40 in init.
        grabaFactura();
        const int id = c.field("ID").asInteger();
        QVERIFY(buscaFacturaV(id));
        fb::Connection &db = m_db->connection();
        // Another draw made behind the loaded invoice's back, taking the counter to 42.
        fb::execute(db, "UPDATE EMPRESA SET FACTURA_A = FACTURA_A + 1");
        // The invoice is no longer the last of its series, so the delete is refused.
        QVERIFY_THROWS_EXCEPTION(DocumentRefused, borraDocumento(c, m_datos->ZLin));
        QCOMPARE(fb::queryValue(db, "SELECT COUNT(*) FROM VENTAS WHERE ID = ?", {id}).toInt(), 1);
        // The counter stays at 42; nothing was given back for the invoice that was kept.
        QCOMPARE(fb::queryValue(db, "SELECT FACTURA_A FROM EMPRESA").toInt(), 42);
        // ZCab still holds the invoice after the refusal.
        QVERIFY(!c.isEmpty());
    }

    // The offer made when a delete is refused: a rectifying invoice that reverses the original.
    void rectifyingInvoice()
    {
        nuevaFac();
        Dataset &c = m_datos->ZCab;
        c.field("ORIGEN").setValue(kCustomer);
        c.post();
        for (const char *code : {"TORN-8", "SRV-H"}) {
            m_datos->ZLin.append();
            m_datos->ZLin.field("ARTICULO").setValue(QString::fromLatin1(code));
            // Three units of each product.
            m_datos->ZLin.field("UNIDADES").setValue(3);
            m_datos->ZLin.post();
        }
        calculo();
        // The original is saved as A-00041, the first series A number after 40.
        grabaFactura();
        const int id = c.field("ID").asInteger();
        const double total = c.field("TOTAL").asFloat();
        // Read before the rectifying invoice is saved, so its expected number can be worked out.
        const int before = fb::queryValue(m_db->connection(), "SELECT FACTURA_R FROM EMPRESA").toInt();
        // nuevaRectificativa opens a new series R invoice in ZCab that links back to the original
        // and has the same customer.
        QVERIFY(nuevaRectificativa(id));
        QCOMPARE(c.field("SERIE").asString(), QStringLiteral("R"));
        QCOMPARE(c.field("IDFAC_ORIGEN").asInteger(), id);
        QCOMPARE(c.field("NUMDOCU_ORIGEN").asString(), QStringLiteral("A-00041"));
        QCOMPARE(c.field("ORIGEN").asInteger(), kCustomer);
        // The original's total with its sign reversed.
        QCOMPARE(c.field("TOTAL").asFloat(), -total);
        grabaFactura();
        // On saving it takes the next R number, padded to five digits; if FACTURA_R was 0 it is
        // R-00001.
        QCOMPARE(c.field("NUMDOCU").asString(), QStringLiteral("R-%1").arg(before + 1, 5, 10, QLatin1Char('0')));
        QCOMPARE(c.field("RECTIFICATIVA").asInteger(), 1);
        // A negative id is refused with false.
        QVERIFY(!nuevaRectificativa(-5));
    }

private:
    // Test database per test; owns the file TDatos opens.
    std::unique_ptr<TestDb> m_db;
    // Data module whose datasets hold the documents under test; made again in every init.
    std::unique_ptr<TDatos> m_datos;
    // Receives the messages the code under test reports; checked by the conversion tests.
    std::unique_ptr<MessageLog> m_log;
};

// Creates the application object and runs every private slot.
QTEST_MAIN(TstDocuments)
#include "tst_documents.moc"
