// Invoices and quotes as PDF through the program's templates, over a real database: what a
// Spanish invoice must show, read back from the PDF with pdftotext; PDF generation into the
// document store with failures injected (nothing changes, the old file stays byte for byte);
// batch generation and the stale mark of a stored PDF.
#include "base/Globals.h"
#include "core/Totals.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "documents/PdfDocuments.h"
#include "reports/ReportFormat.h"
#include "reports/ReportPaint.h"
#include "reports/TInformes.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuQr.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/fsuid.h>

using namespace quorvel;
using namespace quorvel::reports;

namespace {

// Customer id that every inserted invoice stores in ORIGEN and that init writes into CLIENTES. The
// zero-rate test sets this row's VAT cause.
constexpr int kCustomer = 990001;
// Next LIN_VEN id. It is file-wide and only rises, so line rows never reuse an id, however many
// invoices a slot inserts.
int g_nextLine = 9900001;

// One invoice line as a test describes it: units, unit price, line discount percent and VAT rate.
// insert turns it into a DocumentLine and a LIN_VEN row.
struct Line
{
    double units, price, dto, iva;
};

// Inputs of one sales document, plus what insert fills in: the id, numdocu and the totals computed
// from the lines.
struct Invoice
{
    int id = 0;
    QString serie = QStringLiteral("A");
    QString numdocu;
    // Four VAT slots, with the equivalence-surcharge rate of each slot at the same index of re.
    // The fourth slot at 0 % is where a base without VAT lands.
    double iva[4] = {21, 10, 4, 0};
    double re[4] = {5.2, 1.4, 0.5, 0};
    // When true, insert sets RECARGO and hands the flag to the totals, so the surcharge rates in
    // re apply.
    bool recargo = false;
    double dto = 0, irpf = 0, gasto1 = 0;
    QList<Line> lines;
    // Number of the corrected invoice and the reason. Only serie R uses them, and insert stores
    // them as NULL when empty.
    QString origen, motivo;
    // Document type written to VENTAS.TIPO. Quotes use PV.
    QString tipo = QStringLiteral("FV");
    // Filled by insert through computeSalesTotals. The amounts the PDF checks expect are formatted
    // from it.
    DocumentTotals totals;
};

// Text of a PDF through pdftotext with its layout kept, so the columns of one row stay on one
// line. If the tool is missing, fails or runs past 30 seconds, whatever it wrote (possibly
// nothing) is returned, and the contains checks then fail naming the text they missed.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Whole content of a file, or an empty array when it can't be opened. A missing file therefore
// never compares equal to a non-empty snapshot.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each slot gets a fresh database and report engine from init and gives them up in cleanup. The
// two temporary folders live as long as the test object: m_docs holds output PDFs and the document
// store root, m_reports holds a copy of the templates.
class TstInvoicePdf : public QObject
{
    Q_OBJECT

private:
    // Rebuilt by init for every slot and reset in cleanup.
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TInformes> m_informes;
    // Output PDFs, rendered pages and the store's Doc tree go here.
    QTemporaryDir m_docs;
    QTemporaryDir m_reports;

    // Writes inv as a VENTAS row with its LIN_VEN lines, after computing its totals as the program
    // does, so the amounts the PDF prints can be checked against inv.totals. The id comes from a
    // static counter, and numdocu is the serie, a dash, T and the id; serie A with id 990101 gives
    // A-T990101. NUMERO takes the id as well.
    void insert(Invoice &inv)
    {
        fb::Connection &c = m_db->connection();
        // Static, so ids keep rising across every slot of the run.
        static int next = 990100;
        inv.id = ++next;
        inv.numdocu = QStringLiteral("%1-T%2").arg(inv.serie).arg(inv.id);
        DocumentTotals &t = inv.totals;
        // The document's rate tables go into the totals before computing, so the computed slots
        // follow inv.iva and inv.re.
        for (int i = 0; i < 4; ++i) {
            t.iva[i] = inv.iva[i];
            t.re[i] = inv.re[i];
        }
        t.recargo = inv.recargo;
        t.dto = inv.dto;
        t.irpf = inv.irpf;
        t.gasto1 = inv.gasto1;
        QList<DocumentLine> lines;
        for (const Line &l : inv.lines)
            lines.append(DocumentLine{l.units, l.price, l.dto, l.iva, 0});
        // Fills the amounts of t that the INSERT below stores; the 100 is passed as it stands.
        computeSalesTotals(t, lines, 100);
        // Only three VAT slots are bound. IVA4 and IMPIVA4 are written as literal zeros, which
        // agrees with the default 0 % fourth rate and its zero VAT. The customer name, tax id and
        // address are literals that the PDF check looks for. RECTIFICATIVA and PROFORMA follow
        // from the series R and P, and an empty origin or reason is stored as NULL.
        fb::execute(
            c,
            QStringLiteral(
                "INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, NUMDOCU, FECHA, ORIGEN, NOMBRE, CIF, NOMBREFISCAL, "
                "DOMICILIO, POBLACION, CDPOSTAL, BASE, BASEDES, BASE1, BASED1, BASE2, BASED2, BASE3, BASED3, BASE4, "
                "BASED4, IMPIVA, IMPRE, IVA1, IMPIVA1, RE1, IMPRE1, IVA2, IMPIVA2, RE2, IMPRE2, IVA3, IMPIVA3, RE3, "
                "IMPRE3, IVA4, IMPIVA4, DTO, IMPDTO, IRPF, IMPIRPF, TOTAL, GASTO1, CONCEPTO1, RECTIFICATIVA, PROFORMA, "
                "NUMDOCU_ORIGEN, MOTIVO, RECARGO) VALUES (?, ?, ?, ?, ?, ?, ?, 'Cliente de Prueba', 'B12345674', "
                "'Cliente de Prueba S.L.', 'Calle Real 1', 'Soria', '42001', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?, ?, ?, ?, ?, 'Portes', ?, ?, ?, ?, ?)"),
            {inv.id,
             inv.tipo,
             inv.serie,
             inv.id,
             inv.numdocu,
             QDate(2025, 3, 21),
             kCustomer,
             t.baseTotal,
             t.basedes,
             t.base[0],
             t.based[0],
             t.base[1],
             t.based[1],
             t.base[2],
             t.based[2],
             t.base[3],
             t.based[3],
             t.impivaTotal,
             t.impreTotal,
             t.iva[0],
             t.impiva[0],
             t.re[0],
             t.impre[0],
             t.iva[1],
             t.impiva[1],
             t.re[1],
             t.impre[1],
             t.iva[2],
             t.impiva[2],
             t.re[2],
             t.impre[2],
             t.dto,
             t.impdto,
             t.irpf,
             t.impirpf,
             t.total,
             t.gasto1,
             inv.serie == QLatin1String("R") ? 1 : 0,
             inv.serie == QLatin1String("P") ? 1 : 0,
             inv.origen.isEmpty() ? QVariant() : QVariant(inv.origen),
             inv.motivo.isEmpty() ? QVariant() : QVariant(inv.motivo),
             inv.recargo ? 1 : 0});
        // ORDEN counts from 1 in list order. Each line gets article P1, P2 and so on, and a
        // matching description, so a cause set on product P1 reaches only the first line.
        int orden = 0;
        for (int i = 0; i < lines.size(); ++i)
            fb::execute(
                c,
                QStringLiteral("INSERT INTO LIN_VEN (ID, ORIGEN, ORDEN, ARTICULO, DESCRIPCION, UNIDADES, PVP, DTO, "
                               "IVA, TOTAL) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {g_nextLine++, inv.id, ++orden, QStringLiteral("P%1").arg(i + 1),
                 QStringLiteral("Artículo número %1").arg(i + 1), inv.lines[i].units, inv.lines[i].price,
                 inv.lines[i].dto, inv.lines[i].iva, lines[i].total});
    }

    // Amount formatted the way the program prints money; 120 gives the "120,00 €" that the
    // charges-only row looks for.
    QString money(double v) { return formatMoney(Decimal::fromDouble(v)); }

private slots:
    // Fresh database per slot, holding the customer every insert points at and the registry
    // mention the invoice must print.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        fb::Connection &c = m_db->connection();
        fb::execute(
            c, QStringLiteral("INSERT INTO CLIENTES (ID, NOMBRE, CIF) VALUES (?, 'Cliente de Prueba', 'B12345674')"),
            {kCustomer});
        fb::execute(
            c, QStringLiteral("UPDATE EMPRESA SET INSCRITO = 'Inscrita en el Registro Mercantil de Soria, tomo 1'"));
        // The program's templates, copied so a test may take one away.
        QDir src(QStringLiteral(QUORVEL_BINARY_DIR "/Data/Reports"));
        // Only .qrt files are copied. init fails unless fv1.qrt is among them, since the invoice
        // tests render with it.
        for (const QString &f : src.entryList({QStringLiteral("*.qrt")}, QDir::Files))
            QFile::copy(src.filePath(f), m_reports.filePath(f));
        QVERIFY(QFileInfo::exists(m_reports.filePath(QStringLiteral("fv1.qrt"))));
        // The engine reads templates from the copy, so removing fv1.qrt in one slot touches
        // neither the build tree nor later slots.
        m_informes = std::make_unique<TInformes>(c, m_reports.path());
        // Stored PDFs go under m_docs/Doc, which cleanup removes again.
        setDocumentsRootForTests(m_docs.path() + QStringLiteral("/Doc"));
    }

    void cleanup()
    {
        // The page hook and the QR URL provider are static, so they are cleared here; otherwise an
        // injected failure or a QR would carry into the next slot. The engine is released before
        // the database it was built on.
        pdfPageHookForTests() = {};
        TInformes::setVerifactuUrlProvider({});
        m_informes.reset();
        m_db.reset();
        setDocumentsRootForTests(QString());
        // Removing the store tree gives each slot an empty document folder, so the "only one file"
        // check counts just that slot's output.
        QDir(m_docs.path() + QStringLiteral("/Doc")).removeRecursively();
    }

    // One row per kind of invoice: series, surcharge flag, discount percent, withholding percent
    // and extra charge. Then the VAT rates cycled over the lines, the line count, the expected
    // page count and the texts specific to that kind.
    void invoiceShowsWhatTheLawAsks_data()
    {
        QTest::addColumn<QString>("serie");
        QTest::addColumn<bool>("recargo");
        QTest::addColumn<double>("dto");
        QTest::addColumn<double>("irpf");
        QTest::addColumn<double>("gasto");
        QTest::addColumn<QList<double>>("lineRates");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("mentions");

        QTest::newRow("surcharge") << "A" << true << 0.0 << 0.0 << 0.0 << QList<double>{21, 10, 4} << 3 << 1
                                   << QStringList{"FACTURA", "5,2 %", "1,4 %", "0,5 %", "Recargo de equivalencia"};
        QTest::newRow("discount") << "A" << false << 7.5 << 0.0 << 0.0 << QList<double>{21, 21} << 2 << 1
                                  << QStringList{"Descuento 7,5 %"};
        QTest::newRow("withholding") << "A" << false << 0.0 << 15.0 << 0.0 << QList<double>{21} << 1 << 1
                                     << QStringList{"Retención IRPF 15 %"};
        QTest::newRow("four rates") << "B" << false << 0.0 << 0.0 << 0.0 << QList<double>{21, 10, 4, 0} << 4 << 1
                                    << QStringList{"0 %", "exenta de IVA (art. 20"};
        QTest::newRow("rectifying") << "R" << false << 0.0 << 0.0 << 0.0 << QList<double>{21} << 1 << 1
                                    << QStringList{"FACTURA RECTIFICATIVA", "A-00001", "Precio mal aplicado"};
        QTest::newRow("proforma") << "P" << false << 0.0 << 0.0 << 0.0 << QList<double>{21} << 1 << 1
                                  << QStringList{"FACTURA PROFORMA", "Factura proforma"};
        QTest::newRow("no lines, charges only")
            << "A" << false << 0.0 << 0.0 << 120.0 << QList<double>{} << 0 << 1 << QStringList{"Portes", "120,00 €"};
        // 80 lines alternating 21 % and 10 % must paginate to three pages. The last line's
        // description shows no line was dropped.
        QTest::newRow("80 lines over three pages") << "A" << false << 0.0 << 0.0 << 0.0 << QList<double>{21, 10} << 80
                                                   << 3 << QStringList{"Artículo número 80"};
    }

    // Renders an inserted invoice to PDF and checks the text for each mention of the row, plus
    // what every invoice must show. That is the number, both tax ids, the customer's name and
    // address, the date, the page counter and the registry mention. It also takes the total, the
    // taxable base and each used slot's base, rate and amounts.
    void invoiceShowsWhatTheLawAsks()
    {
        QFETCH(QString, serie);
        QFETCH(bool, recargo);
        QFETCH(double, dto);
        QFETCH(double, irpf);
        QFETCH(double, gasto);
        QFETCH(QList<double>, lineRates);
        QFETCH(int, lineCount);
        QFETCH(int, pages);
        QFETCH(QStringList, mentions);
        Invoice inv;
        inv.serie = serie;
        inv.recargo = recargo;
        inv.dto = dto;
        inv.irpf = irpf;
        inv.gasto1 = gasto;
        for (int i = 0; i < lineCount; ++i)
            inv.lines.append(Line{double(1 + i % 3), 1234.5 + i, 0, lineRates[i % lineRates.size()]});
        if (serie == QLatin1String("R")) {
            inv.origen = QStringLiteral("A-00001");
            inv.motivo = QStringLiteral("Precio mal aplicado");
            // A rectifying invoice reverses the quantities, so its amounts come out negative.
            for (Line &l : inv.lines)
                l.units = -l.units;
        }
        insert(inv);
        const QString file = m_docs.filePath(QStringLiteral("out.pdf"));
        TInformes::DocumentInfo info;
        QString error;
        // FV is passed for every row; the template is chosen by the series, which the next
        // comparison checks.
        QVERIFY2(m_informes->renderDocument(inv.id, QStringLiteral("FV"), file, &info, &error), qPrintable(error));
        QCOMPARE(info.pages, pages);
        QCOMPARE(info.templateName, serie == "R"   ? QStringLiteral("fr1")
                                    : serie == "P" ? QStringLiteral("fp1")
                                                   : QStringLiteral("fv1"));
        const QString text = pdfText(file);
        QStringList expected = mentions;
        // The page counter reads pages/pages, such as "3/3" for the long invoice, which shows the
        // last page knows the final count.
        expected << inv.numdocu << QStringLiteral("B12345674") << QStringLiteral("Cliente de Prueba S.L.")
                 << QStringLiteral("B28765436") /* issuer's tax id (demo company) */ << QStringLiteral("21/03/2025")
                 << QStringLiteral("Calle Real 1") << money(inv.totals.total) << money(inv.totals.basedes)
                 << QStringLiteral("%1/%1").arg(pages) << QStringLiteral("Registro Mercantil");
        const DocumentTotals &t = inv.totals;
        // Slots without a discounted base are skipped. VAT and surcharge amounts are expected only
        // when non-zero, so the 0 % slot expects its base and "0 %" but no amount.
        for (int i = 0; i < 4; ++i) {
            if (t.based[i] == 0)
                continue;
            expected << money(t.based[i]) << formatPercent(Decimal::fromDouble(t.iva[i]));
            if (t.impiva[i] != 0)
                expected << money(t.impiva[i]);
            if (t.impre[i] != 0)
                expected << money(t.impre[i]);
        }
        if (t.impirpf != 0)
            expected << money(t.impirpf);
        if (t.impdto != 0)
            expected << money(t.impdto);
        // On a miss, the whole text goes to the log and the failure message carries its last 1800
        // characters.
        for (const QString &e : expected) {
            if (!text.contains(e))
                qWarning().noquote() << text;
            QVERIFY2(text.contains(e), qPrintable(QStringLiteral("«%1» missing from:\n%2").arg(e, text.right(1800))));
        }
        // A zero slot prints no base.
        if (t.based[3] == 0)
            QVERIFY(!text.contains(QStringLiteral("exenta de IVA")));
    }

    // A line without VAT carries its cause, from its product before its customer (exempt at home
    // when neither gives one), and an extra charge the cause the user gave it (not subject when
    // none): the invoice prints each cause's legend and the record declares the same causes, the
    // base at 0 % shared among them after the discount.
    void zeroRateCausesPrintedAndDeclared_data()
    {
        QTest::addColumn<QString>("productCause"); // of the first line's product
        QTest::addColumn<QString>("customerCause");
        QTest::addColumn<QList<double>>("rates"); // one line of 100 € each, the first of the product
        QTest::addColumn<double>("dto");
        QTest::addColumn<QString>("chargeCause"); // with a 30 € charge; "-": no charge
        QTest::addColumn<QStringList>("declared");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("notPrinted");

        // XML of an exempt detail: the cause, then the base, as adjacent elements.
        const auto exempt = [](const char *cause, const char *base) {
            return QStringLiteral("<sf:OperacionExenta>%1</sf:OperacionExenta>"
                                  "<sf:BaseImponibleOimporteNoSujeto>%2</sf:BaseImponibleOimporteNoSujeto>")
                .arg(QLatin1String(cause), QLatin1String(base));
        };
        // XML of a detail qualified by a cause, followed by the tail given. Some rows pass an
        // unclosed tail such as "90.00<", so only the start of the amount element is matched.
        const auto qualified = [](const char *cause, const char *rest) {
            return QStringLiteral("<sf:CalificacionOperacion>%1</sf:CalificacionOperacion>%2")
                .arg(QLatin1String(cause), QLatin1String(rest));
        };
        // Reverse charge on a 100 € line: qualified S2, rate 0, base 100.00 and no VAT charged.
        const QString reverse = qualified("S2", "<sf:TipoImpositivo>0</sf:TipoImpositivo>"
                                                "<sf:BaseImponibleOimporteNoSujeto>100.00</"
                                                "sf:BaseImponibleOimporteNoSujeto><sf:CuotaRepercutida>0.00</"
                                                "sf:CuotaRepercutida>");
        QTest::newRow("reverse charge from the product")
            << "S2"
            << "" << QList<double>{0} << 0.0 << "-" << QStringList{reverse}
            << QStringList{"Inversión del sujeto pasivo", "84.Uno.2º"} << QStringList{"exenta"};
        QTest::newRow("export from the customer")
            << ""
            << "E2" << QList<double>{0, 21} << 0.0 << "-" << QStringList{exempt("E2", "100.00")}
            << QStringList{"Exportación exenta de IVA", "art. 21 de la Ley 37/1992"}
            << QStringList{"Inversión", "art. 20"};
        // Three 0 % lines of 100 € with a 10 % discount give a 270 € base. Only the first line's
        // product P1 carries S2, so 90.00 is declared under S2. The other two lines fall to the
        // customer's E5 with 180.00.
        QTest::newRow("product before customer, the discounted base shared")
            << "S2"
            << "E5" << QList<double>{0, 0, 0} << 10.0 << "-"
            << QStringList{qualified("S2", "<sf:TipoImpositivo>0</sf:TipoImpositivo>"
                                           "<sf:BaseImponibleOimporteNoSujeto>90.00<"),
                           exempt("E5", "180.00")}
            << QStringList{"Inversión del sujeto pasivo", "Entrega intracomunitaria exenta"} << QStringList{};
        // Neither the product nor the customer gives a cause, so the line is declared exempt with
        // E1.
        QTest::newRow("exempt at home when nothing says otherwise")
            << ""
            << "" << QList<double>{0} << 0.0 << "-" << QStringList{exempt("E1", "100.00")}
            << QStringList{"Operación exenta de IVA", "art. 20 de la Ley 37/1992"} << QStringList{"Inversión"};
        // One 21 % line and a 30 € charge the user marked E6. Only the charge is declared at 0 %,
        // exempt with 30.00.
        QTest::newRow("charge classified by the user")
            << ""
            << "" << QList<double>{21} << 0.0 << "E6" << QStringList{exempt("E6", "30.00")}
            << QStringList{"Operación exenta de IVA (Ley 37/1992)"} << QStringList{"no sujeta", "art. 20"};
        // An empty charge cause leaves CAUSA_GASTO1 unset, so the charge is declared not subject,
        // under N1.
        QTest::newRow("charge without a cause is not subject")
            << ""
            << "" << QList<double>{21} << 0.0 << ""
            << QStringList{qualified("N1", "<sf:BaseImponibleOimporteNoSujeto>30.00<")}
            << QStringList{"Operación no sujeta al IVA", "arts. 7 y 14"} << QStringList{"exenta"};
        // Both causes are set but every line is taxed. There is no 0 % base, so nothing is
        // declared beyond the taxed rates and no legend prints.
        QTest::newRow("taxed lines only print no legend")
            << "S2"
            << "E2" << QList<double>{21, 10} << 0.0 << "-" << QStringList{} << QStringList{}
            << QStringList{"Ley 37/1992"};
    }

    // Sets the causes on the customer and on product P1, inserts and registers the invoice, then
    // checks both the record's XML and the printed text.
    void zeroRateCausesPrintedAndDeclared()
    {
        QFETCH(QString, productCause);
        QFETCH(QString, customerCause);
        QFETCH(QList<double>, rates);
        QFETCH(double, dto);
        QFETCH(QString, chargeCause);
        QFETCH(QStringList, declared);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, notPrinted);
        fb::Connection &c = m_db->connection();
        // An empty cause is stored as NULL, which is how the row says "no cause".
        fb::execute(c, QStringLiteral("UPDATE CLIENTES SET CAUSA_IVA = ? WHERE ID = ?"),
                    {customerCause.isEmpty() ? QVariant() : QVariant(customerCause), kCustomer});
        // Creates product P1 or updates its cause in place, matched on the article code.
        fb::execute(c,
                    QStringLiteral("UPDATE OR INSERT INTO ARTICULOS (ARTICULO, DESCRIPCION, CAUSA_IVA) "
                                   "VALUES ('P1', 'Obra', ?) MATCHING (ARTICULO)"),
                    {productCause.isEmpty() ? QVariant() : QVariant(productCause)});
        Invoice inv;
        inv.dto = dto;
        // "-" means no charge. Any other value, the empty one included, gives a 30 € charge.
        inv.gasto1 = chargeCause == QLatin1String("-") ? 0 : 30;
        for (double rate : rates)
            inv.lines.append(Line{1, 100, 0, rate});
        insert(inv);
        // Only a non-empty cause other than "-" is written to the invoice.
        if (!chargeCause.isEmpty() && chargeCause != QLatin1String("-"))
            fb::execute(c, QStringLiteral("UPDATE VENTAS SET CAUSA_GASTO1 = ? WHERE ID = ?"), {chargeCause, inv.id});
        // registraFactura runs inside a transaction that is committed, so the query that follows
        // sees the record row. A positive result is taken as success.
        c.startTransaction();
        QVERIFY(verifactu::registraFactura(c, inv.id) > 0);
        c.commit();
        const QString xml =
            fb::queryValue(c, QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE VENTA = ?"), {inv.id}).toString();
        for (const QString &d : declared)
            QVERIFY2(xml.contains(d), qPrintable(QStringLiteral("%1\nmissing from\n%2").arg(d, xml)));
        // Nothing at 0 % but what the causes declare, beside one detail per taxed rate.
        QSet<double> taxed;
        // Each distinct taxed rate brings one detail. With rates {0, 21} and one declared cause,
        // the count is 1 + 1 = 2, so any extra 0 % detail fails the comparison.
        for (double r : rates)
            if (r != 0)
                taxed.insert(r);
        QCOMPARE(xml.count(QStringLiteral("<sf:DetalleDesglose>")), int(taxed.size() + declared.size()));

        const QString file = m_docs.filePath(QStringLiteral("causes.pdf"));
        QString error;
        QVERIFY2(m_informes->renderDocument(inv.id, QStringLiteral("FV"), file, nullptr, &error), qPrintable(error));
        // simplified() folds the layout's line breaks and runs of spaces, so a legend wrapped over
        // two lines still matches.
        const QString text = pdfText(file).simplified();
        for (const QString &p : printed)
            QVERIFY2(text.contains(p), qPrintable(QStringLiteral("«%1» missing from:\n%2").arg(p, text)));
        for (const QString &p : notPrinted)
            QVERIFY2(!text.contains(p), qPrintable(QStringLiteral("«%1» printed:\n%2").arg(p, text)));
    }

    // A quote renders with the quote heading. An invoice prints its QR only while the URL provider
    // returns an address for it.
    void quoteAndVerifactuQr()
    {
        Invoice q;
        q.tipo = QStringLiteral("PV");
        q.lines = {Line{2, 10, 0, 21}};
        insert(q);
        const QString file = m_docs.filePath(QStringLiteral("q.pdf"));
        QString error;
        QVERIFY2(m_informes->renderDocument(q.id, QStringLiteral("PV"), file, nullptr, &error), qPrintable(error));
        QVERIFY(pdfText(file).contains(QStringLiteral("PRESUPUESTO")));

        // The QR prints only when the invoice has registration contents.
        Invoice inv;
        inv.lines = {Line{1, 100, 0, 21}};
        insert(inv);
        QVERIFY(m_informes->renderDocument(inv.id, QStringLiteral("FV"), file, nullptr, &error));
        QVERIFY(!pdfText(file).contains(QStringLiteral("QR tributario")));
        // The provider answers only for this invoice's id; any other id gets an empty string and
        // so no QR.
        TInformes::setVerifactuUrlProvider([&](int id) {
            return id == inv.id
                       ? QStringLiteral("https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=B28765436&numserie=%1")
                             .arg(inv.numdocu)
                       : QString();
        });
        QVERIFY(m_informes->renderDocument(inv.id, QStringLiteral("FV"), file, nullptr, &error));
        QVERIFY(pdfText(file).contains(QStringLiteral("QR tributario")));
        // The PDF is rasterised at 200 dpi. pdftoppm names page 1 under prefix "qr" as qr-1.png,
        // which zbarimg then decodes.
        QProcess ppm;
        ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                                               file, m_docs.filePath(QStringLiteral("qr"))});
        QVERIFY(ppm.waitForFinished(30000));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), m_docs.filePath(QStringLiteral("qr-1.png"))});
        QVERIFY(zbar.waitForFinished(30000));
        // Finding numserie with the invoice number shows that the drawn code carries the
        // provider's address.
        QVERIFY2(QString::fromUtf8(zbar.readAllStandardOutput()).contains(QStringLiteral("numserie=") + inv.numdocu),
                 "the QR does not read back");
    }

    // The QR of a registered invoice as the agency places it: on the first page only, at its top,
    // 30 to 40 mm with at least 2 mm of blank on every side, "QR tributario:" above it and
    // "VERI*FACTU" below it at least as large as the invoice's data; its address is the test
    // portal's when the records go to the test service. Measured on the PDF's first page.
    void verifactuQrOnTheFirstPage()
    {
        // 80 lines alternating 21 % and 10 % make three pages, so the checks can show the QR stays
        // on page one.
        fb::Connection &c = m_db->connection();
        Invoice inv;
        for (int i = 0; i < 80; ++i)
            inv.lines.append(Line{1, 10.5 + i, 0, i % 2 ? 10.0 : 21.0});
        insert(inv);
        c.startTransaction();
        QVERIFY(verifactu::registraFactura(c, inv.id) > 0);
        c.commit();
        // A settings file whose endpoint is the test service. urlQrFactura reads it, which is why
        // the expected address starts with kQrPruebas.
        const QString ini = m_docs.filePath(QStringLiteral("verifactu.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("Envio/Endpoint"),
                       QStringLiteral("https://prewww1.aeat.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP"));
        }
        TInformes::setVerifactuUrlProvider([&](int id) { return verifactu::urlQrFactura(c, id, ini); });

        QString error;
        // The laid-out pages as primitives, checked before anything is painted. Their rectangles
        // are in millimetres, as the perMm conversion below relies on.
        const auto pages = m_informes->documentPages(inv.id, QStringLiteral("FV"), nullptr, &error);
        QVERIFY2(pages, qPrintable(error));
        QCOMPARE(pages->pages.size(), 3);
        // First primitive on the page with the given object name, or null when the page has none.
        const auto find = [&](int page, const char *name) -> const Primitive * {
            for (const Primitive &p : pages->pages[page].items)
                if (p.objectName == QLatin1String(name))
                    return &p;
            return nullptr;
        };
        for (int page = 1; page < 3; ++page)
            QVERIFY2(!find(page, "VerifactuQR") && !find(page, "QrTitulo"), "the QR is printed once only");
        const Primitive *qr = find(0, "VerifactuQR");
        const Primitive *title = find(0, "QrTitulo");
        const Primitive *legend = find(0, "QrLeyenda");
        QVERIFY(qr && title && legend);
        QCOMPARE(title->lines.join(QString()), QStringLiteral("QR tributario:"));
        // The title lies wholly above the code and the legend wholly below it.
        QVERIFY(title->rect.bottom() <= qr->rect.top() && legend->rect.top() >= qr->rect.bottom());
        double dataSize = 0;
        // The largest size among non-bold text items, title and legend excluded, stands for the
        // size of the invoice's data.
        for (const Primitive &p : pages->pages[0].items)
            if (p.kind == Primitive::Kind::Text && !p.font.bold && &p != title && &p != legend)
                dataSize = std::max(dataSize, p.font.size);
        QVERIFY2(title->font.size >= dataSize && legend->font.size >= dataSize,
                 qPrintable(QStringLiteral("legend %1 pt, data %2 pt").arg(title->font.size).arg(dataSize)));

        // The printed page: the code's dark modules measured, and the ring around them blank.
        const QString file = m_docs.filePath(QStringLiteral("long.pdf"));
        QVERIFY2(m_informes->renderDocument(inv.id, QStringLiteral("FV"), file, nullptr, &error), qPrintable(error));
        QProcess ppm;
        ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"),
                                               QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                               QStringLiteral("-png"), file, m_docs.filePath(QStringLiteral("first"))});
        QVERIFY(ppm.waitForFinished(60000));
        const QString png = m_docs.filePath(QStringLiteral("first-1.png"));
        const QImage page = QImage(png).convertToFormat(QImage::Format_Grayscale8);
        QVERIFY(!page.isNull());
        // Pixels per millimetre at 300 dpi, about 11.81.
        const double perMm = 300 / 25.4;
        // Anything darker than grey 250 counts as ink, so anti-aliased module edges belong to the
        // code.
        const auto ink = [&](int x, int y) { return qGray(page.pixel(x, y)) < 250; };
        // Search window: the laid-out QR rectangle widened by 1 mm on each side and converted to
        // pixels, so the drawn code may stray slightly from the layout.
        const QRect hint(QPoint(qFloor((qr->rect.left() - 1) * perMm), qFloor((qr->rect.top() - 1) * perMm)),
                         QPoint(qCeil((qr->rect.right() + 1) * perMm), qCeil((qr->rect.bottom() + 1) * perMm)));
        // Bounding box of all ink in the window; uniting with the initially null QRect starts it
        // at the first ink pixel. With no ink, width and height stay 0 and the size check fails.
        QRect code;
        for (int y = hint.top(); y <= hint.bottom(); ++y)
            for (int x = hint.left(); x <= hint.right(); ++x)
                if (ink(x, y))
                    code |= QRect(x, y, 1, 1);
        // As an example, 413 pixels across give 413 / 11.81 ≈ 35 mm, inside the 30 to 40 range.
        const double widthMm = code.width() / perMm, heightMm = code.height() / perMm;
        QVERIFY2(widthMm >= 30 && widthMm <= 40 && heightMm >= 30 && heightMm <= 40,
                 qPrintable(QStringLiteral("%1 × %2 mm").arg(widthMm).arg(heightMm)));
        // The code's top must lie less than 32 mm below the page top.
        QVERIFY2(code.top() / perMm < 12 + 20, "the QR is not at the top of the page");
        // 2 mm is ceil(23.6) = 24 pixels.
        const int blank = qCeil(2 * perMm);
        const QRect ring = code.adjusted(-blank, -blank, blank, blank);
        // Counts ink in the 24-pixel band around the code, skipping pixels inside its box; any
        // mark in the band fails.
        int marked = 0;
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x)
                if (!code.contains(x, y) && ink(x, y))
                    ++marked;
        QCOMPARE(marked, 0);

        QProcess zbar;
        // --raw prints just the decoded payload, which is compared whole. It holds the test portal
        // address, the issuer's tax id, the number, the date and the amount as verifactu::importe
        // formats it.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), png});
        QVERIFY(zbar.waitForFinished(60000));
        const QString read = QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
        QCOMPARE(read, verifactu::kQrPruebas + QStringLiteral("?nif=B28765436&numserie=") + inv.numdocu +
                           QStringLiteral("&fecha=21-03-2025&importe=") + verifactu::importe(inv.totals.total));
    }

    // Covers batch generation over a comma list holding an unknown id, and cancellation through
    // the progress callback. It also checks the stored file and its DOCUMENTOS row, reuse of that
    // row on regeneration, and the stale mark after a change.
    void creaPdfStoresAndRegenerates()
    {
        Invoice a, b;
        a.lines = {Line{1, 100, 0, 21}};
        b.lines = {Line{2, 50, 0, 10}};
        insert(a);
        insert(b);
        fb::Connection &c = m_db->connection();
        // Ids are processed in list order. 987654 names no invoice and lands in failed, while the
        // other two are done.
        const GeneraDocResult r =
            generaDoc(*m_informes, QStringLiteral("%1,%2,987654").arg(a.id).arg(b.id), QStringLiteral("FV"));
        QCOMPARE(r.done, (QList<int>{a.id, b.id}));
        QCOMPARE(r.failed.size(), 1);
        QCOMPARE(r.failed[0].id, 987654);
        QVERIFY(!r.summary().isEmpty());
        // Stopped after the first: the first is made and kept, the others are counted as left.
        QList<int> asked;
        // The callback receives the count done so far and the total, and returning false stops the
        // batch. It answers true at 0 of 3 and false at 1, so only b is made and the two left are
        // counted as cancelled, not failed.
        const GeneraDocResult stopped = generaDoc(*m_informes, QStringLiteral("%1,%2,987654").arg(b.id).arg(a.id),
                                                  QStringLiteral("FV"), [&asked](int done, int total) {
                                                      asked << done;
                                                      return done < 1 && total == 3;
                                                  });
        QCOMPARE(asked, (QList<int>{0, 1}));
        QCOMPARE(stopped.done, QList<int>{b.id});
        QVERIFY(stopped.failed.isEmpty());
        QCOMPARE(stopped.cancelled, 2);
        // VENTAS.PDF holds the DOCUMENTOS id. The stored file is named after that id with the
        // extension .PDF.
        const int docA = fb::queryValue(c, QStringLiteral("SELECT PDF FROM VENTAS WHERE ID = ?"), {a.id}).toInt();
        QVERIFY(docA > 0);
        const QString path = buscaNombreDoc(c, docA);
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("%1.PDF").arg(docA));
        QVERIFY(pdfText(path).contains(a.numdocu));
        // The row records the type, the invoice id, the customer and a description built from the
        // invoice number.
        QCOMPARE(fb::queryValue(c,
                                QStringLiteral("SELECT TIPO || ':' || ORIGEN || ':' || ID_FICHA || ':' || DESCRIPCION "
                                               "FROM DOCUMENTOS WHERE ID = ?"),
                                {docA})
                     .toString(),
                 QStringLiteral("4:%1:%2:Factura: %3").arg(a.id).arg(kCustomer).arg(a.numdocu));
        QVERIFY(storedPdfIsCurrent(*m_informes, a.id, QStringLiteral("FV")));
        // Again: the same row, the file overwritten.
        const int docs = fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt();
        QCOMPARE(creaPDF(*m_informes, a.id, QStringLiteral("FV")).documentId, docA);
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM DOCUMENTOS")).toInt(), docs);
        // A changed line makes the stored PDF stale; a mail then gets a fresh one.
        fb::execute(c, QStringLiteral("UPDATE LIN_VEN SET DESCRIPCION = 'Cambiada' WHERE ORIGEN = ?"), {a.id});
        QVERIFY(!storedPdfIsCurrent(*m_informes, a.id, QStringLiteral("FV")));
        QString error;
        const QString fresh = currentPdfPath(*m_informes, a.id, QStringLiteral("FV"), &error);
        QVERIFY2(!fresh.isEmpty(), qPrintable(error));
        QVERIFY(pdfText(fresh).contains(QStringLiteral("Cambiada")));
        QVERIFY(storedPdfIsCurrent(*m_informes, a.id, QStringLiteral("FV")));
    }

    // Each failure leaves the rows as they were, the old file byte for byte, and says why.
    void creaPdfFailuresChangeNothing_data()
    {
        // Each row names the injected failure and a fragment the error message must contain,
        // matched ignoring case.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing template") << "template"
                                          << "plantilla";
        QTest::newRow("read-only folder") << "readonly"
                                          << "";
        QTest::newRow("failure mid-render") << "render"
                                            << "página 2";
    }

    // Stores a first PDF, then changes the invoice so a new one would differ. It injects one
    // failure and calls creaPDF again. The file, the link in VENTAS and every DOCUMENTOS row must
    // be as before, with no stray file left in the folder.
    void creaPdfFailuresChangeNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        Invoice inv;
        // 80 lines give a PDF of more than one page, so a failure on the second page happens
        // mid-render.
        for (int i = 0; i < 80; ++i)
            inv.lines.append(Line{1, 10.0 + i, 0, 21});
        insert(inv);
        fb::Connection &c = m_db->connection();
        const PdfResult first = creaPDF(*m_informes, inv.id, QStringLiteral("FV"));
        QVERIFY2(first.ok(), qPrintable(first.error));
        const QString path = buscaNombreDoc(c, first.documentId);
        const QByteArray before = readAll(path);
        QVERIFY(!before.isEmpty());
        // Snapshot of every document row as id, name, extension and HUELLA, compared after the
        // failed call.
        const QString rowsBefore =
            fb::queryValue(
                c,
                QStringLiteral("SELECT LIST(ID || ':' || NOMBRE || ':' || EXT || ':' || HUELLA, ';') FROM DOCUMENTOS"))
                .toString();
        // The invoice changes, so a new PDF would differ from the stored one.
        fb::execute(c, QStringLiteral("UPDATE LIN_VEN SET DESCRIPCION = 'Otra' WHERE ORIGEN = ?"), {inv.id});

        bool fsuidChanged = false;
        const QString folder = QFileInfo(path).absolutePath();
        // Removing the copied template touches only this slot, since init copies the templates
        // afresh.
        if (failure == QLatin1String("template")) {
            QVERIFY(QFile::remove(m_reports.filePath(QStringLiteral("fv1.qrt"))));
        } else if (failure == QLatin1String("readonly")) {
            // The store folder loses write permission, so neither a new file nor a temporary one
            // can be created beside the old file.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::ExeOther);
            QFile::setPermissions(m_reports.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadOther | QFile::ExeOther);
            // The superuser writes anywhere: check the folder's permissions as an ordinary user would.
            if (geteuid() == 0) {
                // setfsuid changes only the identity used for file-access checks, so the folder's
                // permissions apply. It is switched back right after creaPDF.
                setfsuid(65534);
                fsuidChanged = true;
            }
        } else {
            // Throws while drawing page index 1, the second page, which the error must then name.
            pdfPageHookForTests() = [](int page) {
                if (page == 1)
                    throw std::runtime_error("Fallo al dibujar la página 2");
            };
        }
        const PdfResult r = creaPDF(*m_informes, inv.id, QStringLiteral("FV"));
        if (fsuidChanged)
            setfsuid(0);
        // Write permission is restored before the checks, so cleanup can still remove the tree if
        // a check fails.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!r.ok());
        QVERIFY2(r.error.contains(reason, Qt::CaseInsensitive), qPrintable(r.error));
        // The file must be byte for byte the first PDF, even though the invoice changed in
        // between.
        QCOMPARE(readAll(path), before);
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT PDF FROM VENTAS WHERE ID = ?"), {inv.id}).toInt(),
                 first.documentId);
        QCOMPARE(
            fb::queryValue(c, QStringLiteral("SELECT LIST(ID || ':' || NOMBRE || ':' || EXT || ':' || HUELLA, ';') "
                                             "FROM DOCUMENTOS"))
                .toString(),
            rowsBefore);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
    }

    // Covers the static helpers that build report SQL and name data sources, the host values
    // templates can read, and the state kept per request.
    void hostValuesAndKinds()
    {
        // Quoted ids go into the IN list exactly as given. An id list that would break out of the
        // parentheses throws invalid_argument instead.
        QCOMPARE(TInformes::kindSql(400, QStringLiteral("'A1','B''2'"), {}, {}, {}),
                 (QStringList{"SELECT * FROM VARTICULOS", "WHERE ARTICULO IN ('A1','B''2')"}));
        // An explicit view replaces the kind's default, the id list takes precedence over the
        // filter, and the order clause comes last.
        QCOMPARE(TInformes::kindSql(550, QStringLiteral("3,4"), QStringLiteral("TOTAL > 0"), QStringLiteral("FECHA"),
                                    QStringLiteral("VFACTURAS")),
                 (QStringList{"SELECT * FROM VFACTURAS", "WHERE ID IN (3,4)", "ORDER BY FECHA"}));
        QCOMPARE(TInformes::kindSql(550, {}, QStringLiteral("TOTAL > 0"), {}, {}),
                 (QStringList{"SELECT * FROM VFACTURAS_VENTAS", "WHERE TOTAL > 0"}));
        // For this kind the filter yields no WHERE clause.
        QCOMPARE(TInformes::kindSql(100, {}, QStringLiteral("X = 1"), {}, {}),
                 (QStringList{"SELECT * FROM VCLIENTES"}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 TInformes::kindSql(100, QStringLiteral("1) OR (1=1"), {}, {}, {}));
        QCOMPARE(TInformes::kindSourceName(500, QStringLiteral("VPRESUPUESTOS")), QStringLiteral("frxDBPres"));

        // A field set on the engine can be read by name as a host value; an unknown name gives no
        // value.
        m_informes->titulo = QStringLiteral("Diario");
        QCOMPARE(m_informes->getValue(QStringLiteral("titulo"))->toString(), QStringLiteral("Diario"));
        QVERIFY(!m_informes->getValue(QStringLiteral("limites")).has_value());
        QCOMPARE(m_informes->getValue(QStringLiteral("44"))->toString(), QStringLiteral("Factura"));
        // A journal loaded by an earlier request does not name this request's month.
        m_informes->beginRequest();
        m_informes->reload(QStringLiteral("frxDBDiario"), QStringLiteral("SELECT 3 AS MES FROM RDB$DATABASE"));
        QCOMPARE(m_informes->getValue(QStringLiteral("NOMBRE_MES"))->toString(), QStringLiteral("Marzo"));
        m_informes->beginRequest();
        QCOMPARE(m_informes->getValue(QStringLiteral("NOMBRE_MES"))->toString(), QString());
        // The company source lists its columns, passwords left out.
        m_informes->reload(QStringLiteral("frxDBEmp"), QStringLiteral("SELECT * FROM EMPRESA"));
        // The company source lists its columns with the password fields left out.
        const QStringList cols = m_informes->sources().find(QStringLiteral("frxDBEmp"))->columns();
        QVERIFY(cols.contains(QStringLiteral("NOMBRE")) && cols.contains(QStringLiteral("LOGO")));
        QVERIFY(!cols.contains(QStringLiteral("PASS")) && !cols.contains(QStringLiteral("SMTP_PASS")));
    }

    // Runs each listed template over the demo data and expects no warnings, then renders
    // mail-merge letters.
    void everyTemplateRuns()
    {
        // Each list template of the catalogue over the demo data, without a warning.
        const struct
        {
            // Each entry is a template name, its kind and a view; an empty view leaves the kind's
            // default source.
            const char *name;
            int kind;
            const char *view;
        } reports[] = {
            {"lc1", 100, ""},        {"ec1", 100, ""},       {"lp1", 200, ""},          {"ep1", 200, ""},
            {"lo1", 300, ""},        {"eo1", 300, ""},       {"la1", 400, ""},          {"la2", 400, ""},
            {"la3", 400, ""},        {"lpv1", 500, ""},      {"lfv1", 550, ""},         {"lg1", 600, ""},
            {"fct1", 750, ""},       {"ls1", 900, ""},       {"fv1", 550, "VFACTURAS"}, {"pv1", 500, "VPRESUPUESTOS"},
            {"ag1", 700, "VAGENDA"}, {"tr1", 700, "VTAREAS"}};
        // Each template must give a page list with at least one page and no warnings.
        for (const auto &r : reports) {
            const std::optional<PageList> pages =
                m_informes->muestraInforme(QLatin1String(r.name), {}, r.kind, {}, {}, QLatin1String(r.view));
            QVERIFY2(pages.has_value(), r.name);
            QVERIFY2(pages->warnings.isEmpty(), qPrintable(QLatin1String(r.name) + ": " + pages->warnings.join('\n')));
            QVERIFY2(!pages->pages.isEmpty(), r.name);
        }
        // A missing template does nothing.
        QVERIFY(!m_informes->muestraInforme(QStringLiteral("nope"), {}, 100, {}, {}, {}).has_value());
        // Mail-merge letters: one page per letter.
        TableSource &merge = m_informes->mergeTable();
        // One row's text is RTF and the other plain. The RTF paragraph mark comes out as a line
        // break in the page text.
        merge.setData({QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("TEXTO")},
                      {{1, QStringLiteral("Ana"), QStringLiteral("{\\rtf1\\ansi Estimada Ana:\\par Gracias.}")},
                       {2, QStringLiteral("Luis"), QStringLiteral("Estimado Luis")}});
        const std::optional<PageList> letters = m_informes->muestraMerge(false);
        QVERIFY(letters.has_value());
        QCOMPARE(letters->pages.size(), 2);
        QVERIFY(letters->pageText(0).contains(QStringLiteral("Estimada Ana:\nGracias.")));
        // Row index 1 with muestraMerge(true) prints just that letter, and the table keeps both of
        // its rows.
        m_informes->mergeCurrentRow = 1;
        QCOMPARE(m_informes->muestraMerge(true)->pages.size(), 1);
        QCOMPARE(m_informes->mergeTable().rowCount(), 2);
    }
};

QTEST_MAIN(TstInvoicePdf)
#include "tst_invoicepdf.moc"
