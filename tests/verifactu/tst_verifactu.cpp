// Invoice registration records: the fingerprint as the agency computes it, records made by the
// invoice save in its own transaction, fixed and annulled invoices, the messages checked against
// the agency's schema, the chain checked by the command line, and the QR code read back.
#include "base/Globals.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/CliRun.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuHash.h"
#include "verifactu/VerifactuQr.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::verifactu;

namespace {

QString schemaPath()
{
    // The agency's schemas are kept with the tests (a copy of the official files).
    return QStringLiteral(QUORVEL_SOURCE_DIR "/tests/verifactu/schemas/verifactu-SuministroLR.xsd");
}

// xmllint's verdict on a file; empty when it validates.
QString schemaErrors(const QString &file)
{
    // Merged channels put xmllint's messages, written to standard error, into readAll. Exit code 0
    // means the file validates; a timeout returns a non-empty text, so the caller's check fails.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schemaPath(), file});
    if (!p.waitForFinished(60000))
        return QStringLiteral("xmllint did not finish");
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll());
}

// Static, so the pointer handed to setSistemaParaPruebas in init stays valid for every test until
// cleanup clears it.
const SistemaInformatico &testSystem()
{
    static const SistemaInformatico s{QStringLiteral("Quorvel"), QStringLiteral("B12345674"), QStringLiteral("Quorvel"),
                                      QStringLiteral("QV"),      QStringLiteral("0.1.0"),     QStringLiteral("1")};
    return s;
}

} // namespace

class TstVerifactu : public QObject
{
    Q_OBJECT

private slots:
    // Relative paths used by the code under test resolve inside the source tree's resources
    // folder.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    // ---- the fingerprint, byte for byte as the agency's three worked examples
    void hashExamples_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("hash");
        // The fields are in the same order as in the printed input string: issuer, number, issue
        // date, type, quota, total, previous fingerprint, and timestamp. The first record has no
        // predecessor, so its previous fingerprint is empty and prints as "Huella=".
        AltaHashFields first{"89890001K", "12345678/G33", "01-01-2024", "F1",
                             "12.35",     "123.45",       "",           "2024-01-01T19:20:30+01:00"};
        QTest::newRow("first record") << hashInput(first)
                                      << "3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60";
        // Chained: its previous fingerprint is the expected hash of the first row.
        AltaHashFields second{"89890001K",
                              "12345679/G34",
                              "01-01-2024",
                              "F1",
                              "12.35",
                              "123.45",
                              "3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60",
                              "2024-01-01T19:20:35+01:00"};
        QTest::newRow("second record") << hashInput(second)
                                       << "F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97";
        // An annulment hashes fewer fields, under the "...Anulada" names, and chains onto the
        // second record's hash.
        AnulacionHashFields third{"89890001K", "12345679/G34", "01-01-2024",
                                  "F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97",
                                  "2024-01-01T19:20:40+01:00"};
        QTest::newRow("annulment") << hashInput(third)
                                   << "177547C0D57AC74748561D054A9CEC14B4C4EA23D1BEFD6F2E69E3A388F90C68";
    }

    // Two stages: the built input must be, character for character, one of the printed strings,
    // which checks the builder apart from the hash. Then huella over it must give the expected 64
    // uppercase hex characters.
    void hashExamples()
    {
        QFETCH(QString, input);
        QFETCH(QString, hash);
        // The input strings exactly as printed in the examples.
        static const QStringList printed{
            "IDEmisorFactura=89890001K&NumSerieFactura=12345678/G33&FechaExpedicionFactura=01-01-2024&TipoFactura=F1&"
            "CuotaTotal=12.35&ImporteTotal=123.45&Huella=&FechaHoraHusoGenRegistro=2024-01-01T19:20:30+01:00",
            "IDEmisorFactura=89890001K&NumSerieFactura=12345679/G34&FechaExpedicionFactura=01-01-2024&TipoFactura=F1&"
            "CuotaTotal=12.35&ImporteTotal=123.45&Huella="
            "3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60&"
            "FechaHoraHusoGenRegistro=2024-01-01T19:20:35+01:00",
            "IDEmisorFacturaAnulada=89890001K&NumSerieFacturaAnulada=12345679/"
            "G34&FechaExpedicionFacturaAnulada=01-01-2024&"
            "Huella=F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97&"
            "FechaHoraHusoGenRegistro=2024-01-01T19:20:40+01:00"};
        QVERIFY2(printed.contains(input), qPrintable(input));
        QCOMPARE(huella(input), hash);
    }

    // Values are trimmed before hashing, and a missing value leaves its name.
    void hashTrimsValues()
    {
        // Worked example: " 12345678 / G33 " becomes "12345678 / G33", so only outer blanks go and
        // inner ones stay. An empty value still writes "Huella=", and the pairs are joined with
        // '&'.
        QCOMPARE(hashInput({{"NumSerieFactura", " 12345678 / G33 "}, {"Huella", ""}}),
                 QStringLiteral("NumSerieFactura=12345678 / G33&Huella="));
    }

    // ---- QR contents and image
    void qrUrl_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("numSerie");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("url");
        // Characters that would break the query are percent-encoded: '&' becomes %26, a blank '+',
        // and '/' %2F. The amount always has two decimals, so 241.4 prints "241.40".
        QTest::newRow("escaped ampersand (test portal)")
            << kQrPruebas << "12345678&G33" << 241.4
            << "https://prewww2.aeat.es/wlpl/TIKE-CONT/"
               "ValidarQR?nif=89890001K&numserie=12345678%26G33&fecha=01-09-2024&importe=241.40";
        QTest::newRow("production, blank and slash")
            << kQrProduccion << "A 1/2" << 1234.5
            << "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/"
               "ValidarQR?nif=89890001K&numserie=A+1%2F2&fecha=01-09-2024&importe=1234.50";
        // A negative amount keeps its sign in importe.
        QTest::newRow("negative amount, reference kept")
            << kQrProduccion << "R-00007" << -10.0
            << "https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/"
               "ValidarQR?nif=89890001K&numserie=R-00007&fecha=01-09-2024&importe=-10.00";
    }

    void qrUrl()
    {
        QFETCH(QString, base);
        QFETCH(QString, numSerie);
        QFETCH(double, amount);
        QFETCH(QString, url);
        // The issuer id and date are fixed, so only base, number and amount vary by row.
        QCOMPARE(verifactuQrUrl(base, QStringLiteral("89890001K"), numSerie, QDate(2024, 9, 1), amount), url);
    }

    // The image, written as PNG and read back by a QR reader, gives the address unchanged.
    void qrImageReadsBack()
    {
        // The number holds '&', blanks and a non-ASCII letter, so the round trip covers encoding
        // as well as the image.
        const QString url = verifactuQrUrl(kQrProduccion, QStringLiteral("B28765436"), QStringLiteral("A-00042 & Cía"),
                                           QDate(2025, 3, 14), 1210.0);
        // 40 mm at 300 dpi is 40 / 25.4 × 300 ≈ 472.4, hence 472 px.
        const QImage image = verifactuQr(url, 472); // 40 mm at 300 dpi
        QCOMPARE(image.size(), QSize(472, 472));
        // The quiet zone: the border of the image is white.
        for (int i = 0; i < 472; i += 7) {
            QCOMPARE(image.pixel(i, 0), qRgb(255, 255, 255));
            QCOMPARE(image.pixel(0, i), qRgb(255, 255, 255));
        }
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("qr.png"));
        QVERIFY(image.save(png));
        QProcess p;
        // --quiet and --raw leave only the decoded text; trimmed drops the trailing newline.
        p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), url);
    }

    // ---- records made by saves
    void init()
    {
        // init runs before every test, but only the save, fix, annul and chain tests get a
        // database. The hash and QR tests need none, and their members stay null.
        if (!QByteArray(QTest::currentTestFunction()).startsWith("saved") &&
            !QByteArray(QTest::currentTestFunction()).startsWith("fixed") &&
            !QByteArray(QTest::currentTestFunction()).startsWith("annul") &&
            !QByteArray(QTest::currentTestFunction()).startsWith("chain"))
            return;
        globals().roundingFactor = 100;
        m_log = std::make_unique<MessageLog>();
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        fb::Connection &c = m_db->connection();
        m_db->freeDocumentNumbers();
        // The rates are fixed so the expected quotas in the XML can be written out. The counters
        // are set to zero so the first invoice of a series is number 1, as A-00001 is checked
        // below.
        fb::execute(c, QStringLiteral("UPDATE EMPRESA SET IVA_GENERAL = 21, IVA_REDUCIDO = 10, IVA_SUPERREDUCIDO = 4, "
                                      "RE_GENERAL = 5.2, RE_REDUCIDO = 1.4, RE_SUPERREDUCIDO = 0.5, FACTURA_A = 0, "
                                      "FACTURA_B = 0, FACTURA_R = 0, PROFORMA = 0, VERIFACTU = 1"));
        // TDatos opens the same database file by path, after the settings above are written.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        // Hooks are installed after TDatos is created, and the test system is set last. cleanup
        // undoes these in reverse.
        installCommercialHooks();
        installVerifactuHooks();
        setSistemaParaPruebas(&testSystem());
    }

    void cleanup()
    {
        // cleanup also runs after tests that set nothing up; resetting an empty unique_ptr does
        // nothing.
        setSistemaParaPruebas(nullptr);
        commercialHooks() = {};
        saveNumbering() = {};
        // The data module goes before the test database whose file it opened, and the log goes
        // last.
        m_datos.reset();
        m_db.reset();
        m_log.reset();
    }

    // Invoices of series A, B and R get a record each, chained in the order saved; proformas and
    // quotes get none; the records validate against the agency's schema.
    void savedInvoicesAreChained()
    {
        // 10 × 1.5 = 15, plus 21 % gives 3.15 of quota and 18.15 in total, as the first record
        // must say.
        const int a = saveInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Tornillos", 10, 1.5, 21}});
        const int p = saveInvoice(QStringLiteral("P"), QStringLiteral("B12345674"), {{"Oferta", 1, 100, 21}});
        const int b = saveInvoice(QStringLiteral("B"), QString(), {{"Venta mostrador", 2, 9.99, 10}});
        // A quote is saved through its own dataset, to show that it too makes no record.
        nuevoPres();
        m_datos->ZPres.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Presupuesto"));
        grabaPresupuesto();
        // One unit of -1 at 15 gives -18.15, and the last argument links it to invoice a as the
        // one it rectifies.
        const int r = saveInvoice(QStringLiteral("R"), QStringLiteral("B12345674"), {{"Abono", -1, 15, 21}}, a);

        // Three records, for A, B and R; the proforma and the quote add none.
        QCOMPARE(records(), 3);
        QCOMPARE(stored("SELECT VENTA FROM VF_REGISTRO WHERE ID = 1").toInt(), a);
        QCOMPARE(stored("SELECT VENTA FROM VF_REGISTRO WHERE ID = 2").toInt(), b);
        QCOMPARE(stored("SELECT VENTA FROM VF_REGISTRO WHERE ID = 3").toInt(), r);
        QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM VF_REGISTRO WHERE VENTA = %1").arg(p)).toInt(), 0);
        // Chaining: record 2's previous fingerprint is record 1's fingerprint. Record 1 has none
        // and says PrimerRegistro S.
        QCOMPARE(stored("SELECT HUELLA_ANTERIOR FROM VF_REGISTRO WHERE ID = 2"),
                 stored("SELECT HUELLA FROM VF_REGISTRO WHERE ID = 1"));
        QVERIFY(stored("SELECT HUELLA_ANTERIOR FROM VF_REGISTRO WHERE ID = 1").isNull());

        const QString first = stored("SELECT XML FROM VF_REGISTRO WHERE ID = 1").toString();
        QVERIFY(first.contains(QLatin1String("<sf:TipoFactura>F1</sf:TipoFactura>")));
        QVERIFY(first.contains(QLatin1String("<sf:NumSerieFactura>A-00001</sf:NumSerieFactura>")));
        QVERIFY(first.contains(
            QLatin1String("<sf:CuotaTotal>3.15</sf:CuotaTotal><sf:ImporteTotal>18.15</sf:ImporteTotal>")));
        QVERIFY(first.contains(QLatin1String("<sf:PrimerRegistro>S</sf:PrimerRegistro>")));
        const QString simplified = stored("SELECT XML FROM VF_REGISTRO WHERE ID = 2").toString();
        // Series B was saved without a customer tax id, so it is simplified (F2) and names no
        // recipient.
        QVERIFY(simplified.contains(QLatin1String("<sf:TipoFactura>F2</sf:TipoFactura>")));
        QVERIFY(!simplified.contains(QLatin1String("Destinatarios")));
        const QString rectifying = stored("SELECT XML FROM VF_REGISTRO WHERE ID = 3").toString();
        QVERIFY(rectifying.contains(
            QLatin1String("<sf:TipoFactura>R1</sf:TipoFactura><sf:TipoRectificativa>I</sf:TipoRectificativa>")));
        // The issuer in IDFacturaRectificada differs from the customer tax id passed to
        // saveInvoice.
        QVERIFY(rectifying.contains(
            QLatin1String("<sf:IDFacturaRectificada><sf:IDEmisorFactura>B28765436</sf:IDEmisorFactura>"
                          "<sf:NumSerieFactura>A-00001</sf:NumSerieFactura>")));
        QVERIFY(rectifying.contains(QLatin1String("<sf:ImporteTotal>-18.15</sf:ImporteTotal>")));
        // No record has been sent, so a registered invoice is pending and the proforma has no
        // record.
        QCOMPARE(estadoFactura(m_datos->db(), a), EstadoRegistro::Pendiente);
        QCOMPARE(estadoFactura(m_datos->db(), p), EstadoRegistro::SinRegistro);

        const Verificacion v = verificaCadena(m_datos->db());
        QVERIFY2(v.ok(), qPrintable(v.motivo));
        QCOMPARE(v.registros, 3);
        // All three records fit in one message.
        exportAndValidate(1);
    }

    // The breakdown per rate: surcharge, the 0 % slot exempt (or as the invoice says), a
    // foreign customer by another id, the extra charges as not subject.
    void savedBreakdown()
    {
        // Lines: 100 at 21 % with surcharge 5.2 gives 21.00 and 5.20; 50 at 10 % gives 5.00 and
        // 0.70; 20 at 0 % is exempt (E5); GASTO1 of 5 is not subject (N1).
        const int id =
            saveInvoice(QStringLiteral("A"), QStringLiteral("FR12345678901"),
                        {{"General", 1, 100, 21}, {"Reducido", 1, 50, 10}, {"Exento", 1, 20, 0}}, 0, [](Dataset &h) {
                            // The callback runs after the header fields are set and before the
                            // lines are added, so these values are in place when calculo runs.
                            h.field(QStringLiteral("RECARGO")).setValue(1);
                            h.field(QStringLiteral("PAIS")).setValue(QStringLiteral("250"));
                            h.field(QStringLiteral("GASTO1")).setValue(5.0);
                        });
        const QString xml = stored(QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE VENTA = %1").arg(id)).toString();
        // The foreign tax id is declared as IDOtro with country FR and type 02, not as a NIF.
        QVERIFY2(xml.contains(QLatin1String("<sf:IDOtro><sf:CodigoPais>FR</sf:CodigoPais><sf:IDType>02</sf:IDType>"
                                            "<sf:ID>FR12345678901</sf:ID></sf:IDOtro>")),
                 qPrintable(xml));
        QVERIFY(xml.contains(QLatin1String(
            "<sf:CalificacionOperacion>S1</sf:CalificacionOperacion><sf:TipoImpositivo>21</sf:TipoImpositivo>"
            "<sf:BaseImponibleOimporteNoSujeto>100.00</sf:BaseImponibleOimporteNoSujeto>"
            "<sf:CuotaRepercutida>21.00</sf:CuotaRepercutida><sf:TipoRecargoEquivalencia>5.2</"
            "sf:TipoRecargoEquivalencia>"
            "<sf:CuotaRecargoEquivalencia>5.20</sf:CuotaRecargoEquivalencia>")));
        QVERIFY(xml.contains(
            QLatin1String("<sf:OperacionExenta>E5</sf:OperacionExenta><sf:BaseImponibleOimporteNoSujeto>20.00")));
        QVERIFY(xml.contains(QLatin1String(
            "<sf:CalificacionOperacion>N1</sf:CalificacionOperacion><sf:BaseImponibleOimporteNoSujeto>5.00")));
        // 21 + 5.2 + 5 + 0.7 of quotas; 175 of bases and charges.
        QVERIFY(xml.contains(
            QLatin1String("<sf:CuotaTotal>31.90</sf:CuotaTotal><sf:ImporteTotal>206.90</sf:ImporteTotal>")));
        exportAndValidate(1);
    }

    // An invoice without the customer's tax id is simplified (F2) only up to the limit, 400 € VAT
    // included or the company's own; above it the save refuses an invoice that does not name its
    // customer by tax id and address, and one that does is a full invoice (F1).
    void savedSimplifiedOnlyUpToTheLimit_data()
    {
        QTest::addColumn<QString>("cif");
        QTest::addColumn<QString>("domicilio");
        // Prices put the total right at the limit: 330.58 × 1.21 = 400.0018, which gives 400.00,
        // and 330.59 × 1.21 = 400.0139, which gives 400.01.
        QTest::addColumn<double>("price");     // one line at 21 %
        QTest::addColumn<double>("limit");     // the company's setting; 0: none
        QTest::addColumn<QString>("expected"); // the record's kind, or "refused"
        QTest::newRow("no tax id, 400.00") << QString() << QString() << 330.58 << 0.0 << "F2";
        QTest::newRow("no tax id, 400.01") << QString() << QString() << 330.59 << 0.0 << "refused";
        QTest::newRow("tax id and address, 1,382.42") << "B12345674"
                                                      << "Calle Mayor 3" << 1142.50 << 0.0 << "F1";
        QTest::newRow("tax id without address, 1,382.42") << "B12345674" << QString() << 1142.50 << 0.0 << "refused";
        QTest::newRow("address without tax id, 1,382.42")
            << QString() << "Calle Mayor 3" << 1142.50 << 0.0 << "refused";
        QTest::newRow("no tax id, 1,382.42, limit 3,000") << QString() << QString() << 1142.50 << 3000.0 << "F2";
        // 2479.35 × 1.21 = 3000.0135, which gives 3,000.01, one cent over the company limit.
        QTest::newRow("no tax id, 3,000.01, limit 3,000") << QString() << QString() << 2479.35 << 3000.0 << "refused";
    }

    void savedSimplifiedOnlyUpToTheLimit()
    {
        QFETCH(QString, cif);
        QFETCH(QString, domicilio);
        QFETCH(double, price);
        QFETCH(double, limit);
        QFETCH(QString, expected);
        // The limit is written only for rows that give one. reloadEmpresa makes the open data
        // module see it.
        if (limit > 0) {
            fb::execute(m_datos->db(), QStringLiteral("UPDATE EMPRESA SET VF_LIMITE_SIMPLIFICADA = ?"), {limit});
            m_datos->reloadEmpresa();
        }
        // The address goes through the callback so the same helper serves every row.
        newInvoice(QStringLiteral("B"), cif, {{"Venta", 1, price, 21}}, 0,
                   [&](Dataset &h) { h.field(QStringLiteral("DOMICILIO")).setValue(domicilio); });
        if (expected == QLatin1String("refused")) {
            // A refusal throws Abort, writes no record and shows exactly one message that mentions
            // "simplificada".
            QVERIFY_THROWS_EXCEPTION(Abort, grabaFactura());
            QCOMPARE(records(), 0);
            QCOMPARE(m_log->said.size(), 1);
            QVERIFY2(m_log->said.first().text.contains(QLatin1String("simplificada")),
                     qPrintable(m_log->said.first().text));
            return;
        }
        grabaFactura();
        // An accepted save shows nothing, and its record is number 1 because each test starts on a
        // fresh database.
        QVERIFY(m_log->said.isEmpty());
        const QString xml = stored("SELECT XML FROM VF_REGISTRO WHERE ID = 1").toString();
        QVERIFY2(xml.contains(QStringLiteral("<sf:TipoFactura>%1</sf:TipoFactura>").arg(expected)), qPrintable(xml));
    }

    // A save that fails after its number and its record were made keeps neither: the counter,
    // the chain and the invoice are as before, the invoice stays in the window to be saved again.
    void savedFailureLeavesNothing()
    {
        saveInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Primera", 1, 10, 21}});
        fb::Connection &c = m_datos->db();
        fb::execute(c, QStringLiteral("CREATE EXCEPTION E_PRUEBA 'falla'"));
        // The trigger fails only for an invoice named FALLA. The failure then comes after
        // numbering and record insertion, inside the same save.
        c.executeImmediate(
            QStringLiteral("CREATE TRIGGER T_PRUEBA FOR VF_REGISTRO AFTER INSERT AS BEGIN "
                           "IF (EXISTS (SELECT 1 FROM VENTAS WHERE ID = NEW.VENTA AND NOMBRE = 'FALLA')) "
                           "THEN EXCEPTION E_PRUEBA; END"));
        newInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Segunda", 1, 10, 21}});
        m_datos->ZCab.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("FALLA"));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, grabaFactura());
        // The number given during the failed save is taken back: NUMERO is 0 again and the header
        // still has unsaved changes.
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("NUMERO")).asInteger(), 0);
        QVERIFY(m_datos->ZCab.updatesPending());
        // Counter, chain head and record count are all as after the first save.
        QCOMPARE(stored("SELECT FACTURA_A FROM EMPRESA").toInt(), 1);
        QCOMPARE(stored("SELECT ULTIMO FROM VF_CADENA").toInt(), 1);
        QCOMPARE(records(), 1);

        m_datos->ZCab.edit();
        m_datos->ZCab.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente bueno"));
        m_datos->ZCab.post();
        grabaFactura();
        // Number 2, not 3, shows that the failed save used up no number.
        QCOMPARE(m_datos->ZCab.field(QStringLiteral("NUMERO")).asInteger(), 2);
        QCOMPARE(records(), 2);
        QVERIFY(verificaCadena(c).ok());
    }

    // A registered invoice refuses changes of its fiscal content, in the record rules and in the
    // database itself; notes, payment and remittance stay editable. The records themselves can
    // neither be deleted nor have their content changed.
    void fixedInvoiceRules()
    {
        const int id = saveInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Servicio", 2, 50, 21}});
        fb::Connection &c = m_datos->db();
        // The registered invoice is loaded back into the header and line datasets for editing.
        QVERIFY(buscaFacturaV(id));
        Dataset &h = m_datos->ZCab;

        const qsizetype before = m_log->said.size();
        h.edit();
        h.field(QStringLiteral("FECHA")).setValue(QDate::currentDate().addDays(-3));
        // Changing the date is fiscal content, so it is refused with a message that points to a
        // rectifying invoice.
        QVERIFY_THROWS_EXCEPTION(Abort, h.post());
        QCOMPARE(m_log->said.size(), before + 1);
        QVERIFY(m_log->said.last().text.contains(QLatin1String("rectificativa")));
        // cancel throws away the refused edit, so the next edit starts from the stored values.
        h.cancel();

        // Lines can be neither edited nor added on a registered invoice.
        QVERIFY_THROWS_EXCEPTION(Abort, m_datos->ZLin.edit());
        QVERIFY_THROWS_EXCEPTION(Abort, m_datos->ZLin.append());

        h.edit();
        h.field(QStringLiteral("OBSERVACIONES")).setValue(QStringLiteral("Llamar antes de entregar"));
        h.field(QStringLiteral("COBRADO")).setValue(1);
        h.field(QStringLiteral("F_COBRO")).setValue(QDate::currentDate());
        h.post();
        // These fields are not fiscal, so the save passes. The stored COBRADO proves it reached
        // the database.
        grabaFactura();
        QCOMPARE(stored(QStringLiteral("SELECT COBRADO FROM VENTAS WHERE ID = %1").arg(id)).toInt(), 1);

        // Around the program: the database refuses as well.
        QVERIFY_THROWS_EXCEPTION(fb::DbError,
                                 fb::execute(c, QStringLiteral("UPDATE VENTAS SET TOTAL = 1 WHERE ID = ?"), {id}));
        QVERIFY_THROWS_EXCEPTION(fb::DbError,
                                 fb::execute(c, QStringLiteral("DELETE FROM LIN_VEN WHERE ORIGEN = ?"), {id}));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::execute(c, QStringLiteral("DELETE FROM VENTAS WHERE ID = ?"), {id}));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::execute(c, QStringLiteral("DELETE FROM VF_REGISTRO")));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::execute(c, QStringLiteral("UPDATE VF_REGISTRO SET HUELLA = 'X'")));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::execute(c, QStringLiteral("UPDATE VF_CADENA SET ULTIMO = 0")));

        // The state is the agency's answer, written by the sender alone: not by hand, not with a
        // forged sending, not on a record inserted already answered.
        fb::execute(c, QStringLiteral("INSERT INTO VF_ENVIO (ID, FECHA, REGISTROS, RESULTADO) "
                                      "VALUES (999, CURRENT_TIMESTAMP, 1, 'RESPUESTA')"));
        const QStringList byHand{
            QStringLiteral("UPDATE VF_REGISTRO SET ESTADO = 'CORRECTO', CSV = 'A1B2' WHERE VENTA = %1"),
            QStringLiteral("UPDATE VF_REGISTRO SET ESTADO = 'INCORRECTO', CODIGO_ERROR = 1105 WHERE VENTA = %1"),
            QStringLiteral("UPDATE VF_REGISTRO SET ESTADO = 'CORRECTO', ENVIO = 999, F_RESPUESTA = CURRENT_TIMESTAMP "
                           "WHERE VENTA = %1"),
            QStringLiteral("UPDATE VF_REGISTRO SET INTENTOS = -1 WHERE VENTA = %1"),
            QStringLiteral("INSERT INTO VF_REGISTRO (ID, TIPO, VENTA, NIF_EMISOR, NUMSERIE, FECHA_EXPEDICION, "
                           "FECHA_HORA, HUELLA, XML, ESTADO) VALUES (99, 'ALTA', %1, 'B12345674', 'X', "
                           "CURRENT_DATE, 'x', 'x', '<x/>', 'CORRECTO')")};
        // Each statement is run against this invoice and must throw; the state afterwards is still
        // Pendiente.
        for (const QString &sql : byHand)
            QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::execute(c, sql.arg(id)));
        QCOMPARE(estadoFactura(c, id), EstadoRegistro::Pendiente);
    }

    // A record the agency rejected or accepted with errors lets the invoice be corrected; its
    // save makes a new chained record that says it corrects one, and whether the agency holds
    // the first. A save that changes nothing declared makes no record.
    void fixedUntilCorrected_data()
    {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<int>("shown"); // EstadoRegistro
        QTest::addColumn<QString>("rechazoPrevio");
        // Rejected records are corrected with RechazoPrevio X; those accepted with errors use N.
        QTest::newRow("rejected: the agency holds nothing") << "INCORRECTO" << int(EstadoRegistro::Rechazada) << "X";
        QTest::newRow("accepted with errors: the agency holds it")
            << "ACEPTADO_ERRORES" << int(EstadoRegistro::AceptadaConErrores) << "N";
    }
    void fixedUntilCorrected()
    {
        QFETCH(QString, estado);
        QFETCH(int, shown);
        QFETCH(QString, rechazoPrevio);
        const int id = saveInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Servicio", 1, 80, 21}});
        fb::Connection &c = m_datos->db();
        // Stores the agency's state with error code 1105 on the invoice's record.
        m_db->setRecordState(id, estado, 1105);
        QCOMPARE(int(estadoFactura(c, id)), shown);
        // While the record is rejected or accepted with errors, the invoice is no longer fixed and
        // can be edited.
        QVERIFY(!facturaFija(c, id));

        // A save that touches only notes changes nothing declared, so the count stays at 1.
        if (estado == QLatin1String("ACEPTADO_ERRORES")) {
            QVERIFY(buscaFacturaV(id));
            Dataset &h = m_datos->ZCab;
            h.edit();
            h.field(QStringLiteral("OBSERVACIONES")).setValue(QStringLiteral("Nada fiscal"));
            h.post();
            grabaFactura();
            QCOMPARE(records(), 1);
        }

        QVERIFY(buscaFacturaV(id));
        m_datos->ZLin.first();
        m_datos->ZLin.edit();
        // 80 becomes 90, and calculo recomputes the totals before the save: 90 × 1.21 = 108.90.
        m_datos->ZLin.field(QStringLiteral("PVP")).setValue(90.0);
        m_datos->ZLin.post();
        calculo();
        grabaFactura();
        QCOMPARE(records(), 2);
        const QString xml = stored("SELECT XML FROM VF_REGISTRO WHERE ID = 2").toString();
        QVERIFY2(
            xml.contains(QStringLiteral("<sf:Subsanacion>S</sf:Subsanacion><sf:RechazoPrevio>%1</sf:RechazoPrevio>")
                             .arg(rechazoPrevio)),
            qPrintable(xml));
        QVERIFY(xml.contains(QLatin1String("<sf:ImporteTotal>108.90</sf:ImporteTotal>")));
        // The new record is pending again, and the invoice is fixed once more.
        QCOMPARE(estadoFactura(c, id), EstadoRegistro::Pendiente);
        QVERIFY(facturaFija(c, id));
        exportAndValidate(1);
    }

    // Deleting a registered invoice annuls it: a chained annulment record, the invoice kept and
    // marked, its number not drawn again. Answering no leaves everything as it was.
    void annulInsteadOfDelete()
    {
        const int first = saveInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Uno", 1, 10, 21}});
        const int second = saveInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Dos", 1, 20, 21}});
        fb::Connection &c = m_datos->db();
        QVERIFY(buscaFacturaV(second));
        // The log answers the first confirmation with No, so remove is refused and no record is
        // added.
        m_log->answers = {int(QMessageBox::No)};
        QVERIFY_THROWS_EXCEPTION(Abort, m_datos->ZCab.remove());
        QCOMPARE(records(), 2);

        QVERIFY(buscaFacturaV(second));
        // remove still throws even when it annuls: the invoice is kept, marked ANULADA, and record
        // 3 is an annulment.
        QVERIFY_THROWS_EXCEPTION(Abort, m_datos->ZCab.remove()); // answered yes
        QCOMPARE(records(), 3);
        QCOMPARE(stored("SELECT TIPO FROM VF_REGISTRO WHERE ID = 3").toString(), QStringLiteral("ANULACION"));
        QCOMPARE(stored(QStringLiteral("SELECT ANULADA FROM VENTAS WHERE ID = %1").arg(second)).toInt(), 1);
        QCOMPARE(estadoFactura(c, second), EstadoRegistro::AnulacionPendiente);
        QCOMPARE(estadoFactura(c, first), EstadoRegistro::Pendiente);
        // A second annulment of the same invoice is refused, and the database refuses to unmark
        // it.
        QVERIFY_THROWS_EXCEPTION(DatasetError, anulaFactura(c, second));
        QVERIFY_THROWS_EXCEPTION(
            fb::DbError, fb::execute(c, QStringLiteral("UPDATE VENTAS SET ANULADA = 0 WHERE ID = ?"), {second}));

        const int third = saveInvoice(QStringLiteral("A"), QStringLiteral("B12345674"), {{"Tres", 1, 30, 21}});
        // Number 3 shows that the annulled invoice's number 2 is not drawn again.
        QCOMPARE(stored(QStringLiteral("SELECT NUMERO FROM VENTAS WHERE ID = %1").arg(third)).toInt(), 3);
        const Verificacion v = verificaCadena(c);
        QVERIFY2(v.ok(), qPrintable(v.motivo));
        // Three registrations plus one annulment give four chained records.
        QCOMPARE(v.registros, 4);
        exportAndValidate(1);
    }

    // The command line: export in messages of at most 1,000 records that validate, verify clean,
    // and verify finds the first record whose content no longer matches its fingerprint.
    void chainCommandLine()
    {
        fb::Connection &c = m_datos->db();
        // 1,001 stored invoices registered in one go, as many saves would.
        {
            // All 1,001 inserts and registrations share one transaction, committed only after the
            // loop.
            fb::TransactionScope scope(c);
            for (int n = 1; n <= 1001; ++n) {
                const int id = m_datos->nuevoID(QStringLiteral("VENTAS"));
                fb::execute(
                    c,
                    QStringLiteral(
                        "INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, NUMDOCU, FECHA, NOMBRE, CIF, BASED1, IVA1, "
                        "IMPIVA1, TOTAL) VALUES (?, 'FV', 'B', ?, ?, ?, 'Cliente', 'B12345674', ?, 21, ?, ?)"),
                    {id, n, QStringLiteral("B-%1").arg(n, 5, 10, QLatin1Char('0')), QDate(2025, 1, 2), 10.0 * n,
                     2.1 * n, 12.1 * n});
                // On a fresh database, registraFactura returns the record number, so the nth
                // registration must be record n.
                QCOMPARE(registraFactura(c, id), n);
            }
            scope.commit();
        }
        // The data module and the test's connection are released before the command line is run
        // against the same database file.
        m_datos.reset();
        m_db->connection().close();

        QTemporaryDir out;
        const CliRun exported = runCli({"verifactu", "export", "--db", m_db->path(), "--out", out.path()});
        QCOMPARE(exported.exitCode, 0);
        // At most 1,000 records per message, so 1,001 records make two files, listed in name
        // order.
        QCOMPARE(QDir(out.path()).entryList({"*.xml"}, QDir::Files, QDir::Name), (QStringList{"0001.xml", "0002.xml"}));
        for (const QString &f : {QStringLiteral("0001.xml"), QStringLiteral("0002.xml")}) {
            const QString errors = schemaErrors(QDir(out.path()).filePath(f));
            QVERIFY2(errors.isEmpty(), qPrintable(errors));
        }
        const CliRun verified = runCli({"verifactu", "verify", "--db", m_db->path()});
        QCOMPARE(verified.exitCode, 0);
        QVERIFY2(verified.output.contains(QLatin1String("1001 registros")), qPrintable(verified.output));

        // Someone with the administrator's password switches the guard off and edits a record.
        {
            fb::Connection &admin = m_db->connection();
            admin.open(m_db->params());
            // With the guard trigger off, the edit goes through: a "1" is put in front of record
            // 777's CuotaTotal, so its content no longer matches its fingerprint.
            admin.executeImmediate(QStringLiteral("ALTER TRIGGER VF_REGISTRO_FIJO INACTIVE"));
            fb::execute(admin, QStringLiteral("UPDATE VF_REGISTRO SET XML = REPLACE(XML, '<sf:CuotaTotal>', "
                                              "'<sf:CuotaTotal>1') WHERE ID = 777"));
            admin.close();
        }
        const CliRun broken = runCli({"verifactu", "verify", "--db", m_db->path()});
        // verify exits with 1 and names the first broken record.
        QCOMPARE(broken.exitCode, 1);
        QVERIFY2(broken.output.contains(QLatin1String("registro 777")), qPrintable(broken.output));
    }

private:
    struct Line
    {
        const char *description;
        double units;
        // units may be negative, as in the rectifying lines; rate is the VAT percentage.
        double price;
        double rate;
    };

    // Created in init for the database tests and dropped in cleanup; null in the other tests.
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TDatos> m_datos;

    // Runs the query on the data module's connection and returns a single value. The const char*
    // overload lets call sites pass plain literals.
    QVariant stored(const QString &sql) { return fb::queryValue(m_datos->db(), sql); }
    QVariant stored(const char *sql) { return stored(QString::fromLatin1(sql)); }
    int records() { return stored("SELECT COUNT(*) FROM VF_REGISTRO").toInt(); }

    // Creates a new invoice and fills the header, the rectified invoice when rectifies is
    // non-zero, the caller's extra fields, then each line, and finally calls calculo. The invoice
    // is left unsaved, so a test can still change it before grabaFactura.
    void newInvoice(const QString &serie, const QString &cif, const QList<Line> &lines, int rectifies = 0,
                    const std::function<void(Dataset &)> &more = {})
    {
        nuevaFac();
        Dataset &h = m_datos->ZCab;
        h.field(QStringLiteral("SERIE")).setValue(serie);
        h.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente de prueba"));
        h.field(QStringLiteral("NOMBREFISCAL")).setValue(QStringLiteral("Cliente de Prueba S.L."));
        h.field(QStringLiteral("CIF")).setValue(cif);
        h.field(QStringLiteral("IVA")).setValue(1);
        if (rectifies) {
            h.field(QStringLiteral("IDFAC_ORIGEN")).setValue(rectifies);
            // The rectified invoice's number is looked up from its id, so callers pass only the
            // id.
            h.field(QStringLiteral("NUMDOCU_ORIGEN")).setValue(numeroFacturaV(rectifies));
            h.field(QStringLiteral("MOTIVO")).setValue(QStringLiteral("Devolución de mercancía"));
        }
        if (more)
            more(h);
        for (const Line &l : lines) {
            Dataset &ds = m_datos->ZLin;
            ds.append();
            ds.field(QStringLiteral("DESCRIPCION")).setValue(QString::fromUtf8(l.description));
            ds.field(QStringLiteral("UNIDADES")).setValue(l.units);
            ds.field(QStringLiteral("PVP")).setValue(l.price);
            ds.field(QStringLiteral("IVA")).setValue(l.rate);
            ds.post();
        }
        calculo();
    }

    int saveInvoice(const QString &serie, const QString &cif, const QList<Line> &lines, int rectifies = 0,
                    const std::function<void(Dataset &)> &more = {})
    {
        newInvoice(serie, cif, lines, rectifies, more);
        grabaFactura();
        // The ID is read after the save, from the header the save leaves current.
        return m_datos->ZCab.field(QStringLiteral("ID")).asInteger();
    }

    // Exports through the command line's function and checks every message against the schema.
    void exportAndValidate(int messages)
    {
        QTemporaryDir out;
        // Exports in-process, through the same function as the command line. The number of files
        // must match, and each file must validate.
        const QStringList files = exportaMensajes(m_datos->db(), out.path());
        QCOMPARE(files.size(), messages);
        for (const QString &f : files) {
            const QString errors = schemaErrors(f);
            QVERIFY2(errors.isEmpty(), qPrintable(errors));
        }
    }
};

QTEST_MAIN(TstVerifactu)
#include "tst_verifactu.moc"
