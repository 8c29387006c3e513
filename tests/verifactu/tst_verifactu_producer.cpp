// Who the registration records name as the program's maker and installation: the producer who
// distributes the program (from the build or a distributor's settings), never the customer's
// company; an installation number made once per database and kept; no sending without a producer.
#include "base/Globals.h"
#include "base/Texts.h"
#include "data/fb/Statement.h"
#include "shell/TFAcerca.h"
#include "support/CliRun.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuSender.h"
#include "verifactu/VerifactuSettings.h"
#include "verifactu/VerifactuStore.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::verifactu;

namespace {

// The SistemaInformatico block of a stored record: element name -> text.
QMap<QString, QString> systemOf(const QString &xml)
{
    QMap<QString, QString> out;
    QXmlStreamReader in(xml);
    bool inside = false;
    while (!in.atEnd()) {
        in.readNext();
        if (in.isStartElement() && in.name() == QLatin1String("SistemaInformatico"))
            inside = true;
        else if (in.isEndElement() && in.name() == QLatin1String("SistemaInformatico"))
            inside = false;
        else if (inside && in.isStartElement())
            out.insert(in.name().toString(), in.readElementText());
    }
    return out;
}

QString installationOf(fb::Connection &c)
{
    return fb::queryValue(c, QStringLiteral("SELECT VF_INSTALACION FROM EMPRESA")).toString();
}

} // namespace

class TstVerifactuProducer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        QVERIFY(m_settingsDir.isValid());
        QFile::remove(iniPath());
        globals().settings.dataFolder = m_settingsDir.path();
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_db->freeDocumentNumbers();
        fb::execute(c(), QStringLiteral("UPDATE EMPRESA SET VERIFACTU = 1, NOMBRE = 'Ferretería del Cliente SL', "
                                        "CIF = 'B12345674'"));
    }

    void cleanup()
    {
        m_db.reset();
        globals().settings.dataFolder.clear();
    }

    // The records name the build's producer or the distributor of the settings file, and this
    // database's installation; without either they name no maker at all, never the company.
    void recordsNameTheProducer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nif");
        QTest::newRow("distributor in the settings")
            << QStringLiteral("Distribuciones Norte SL") << QStringLiteral("A58818501");
        QTest::newRow("none configured") << QString() << QString();
    }

    void recordsNameTheProducer()
    {
        QFETCH(QString, name);
        QFETCH(QString, nif);
        if (VerifactuSettings::tieneProductorCompilado())
            QSKIP("this build names its own producer");
        if (!name.isEmpty()) {
            QSettings ini(iniPath(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Sistema/Productor"), name);
            ini.setValue(QStringLiteral("Sistema/NIFProductor"), nif);
        }
        const QMap<QString, QString> system = systemOf(recordXml(addInvoice()));
        QCOMPARE(system.value(QStringLiteral("NombreRazon")), name);
        QCOMPARE(system.value(QStringLiteral("NIF")), nif);
        QVERIFY(system.value(QStringLiteral("NIF")) != QLatin1String("B12345674"));
        QCOMPARE(system.value(QStringLiteral("NumeroInstalacion")), installationOf(c()));
        QVERIFY(!installationOf(c()).isEmpty());

        // The About window shows the same producer, and its declaration names it.
        TFAcerca about;
        QCOMPARE(about.producerLine(), name.isEmpty() ? txt(4132) : txt(4131).arg(name, nif));
        QVERIFY(about.declaration().startsWith(name.isEmpty() ? txt(4139) : name));
        QVERIFY(about.declaration().contains(QStringLiteral("Orden HAC/1177/2024")));
    }

    // Records kept while no producer was configured go out naming the producer configured since;
    // a record that names one goes out as it was stored.
    void recordsWithoutProducerAreSentWithTheCurrentOne()
    {
        if (VerifactuSettings::tieneProductorCompilado())
            QSKIP("this build names its own producer");
        const QString stored = recordXml(addInvoice());
        QCOMPARE(systemOf(stored).value(QStringLiteral("NIF")), QString());
        VerifactuSettings s;
        s.productor = QStringLiteral("Distribuciones Norte & Hijos SL");
        s.nifProductor = QStringLiteral("A58818501");
        const QString sent = conProductor(stored, s.sistema(QString()));
        const QMap<QString, QString> system = systemOf(sent);
        QCOMPARE(system.value(QStringLiteral("NombreRazon")), s.productor);
        QCOMPARE(system.value(QStringLiteral("NIF")), s.nifProductor);
        QCOMPARE(system.value(QStringLiteral("NumeroInstalacion")), installationOf(c()));
        QCOMPARE(QString(sent).remove(QRegularExpression(QStringLiteral("<sf:SistemaInformatico>.*</sf:SistemaInformatico>"))),
                 QString(stored).remove(QRegularExpression(QStringLiteral("<sf:SistemaInformatico>.*</sf:SistemaInformatico>"))));

        VerifactuSettings other;
        other.productor = QStringLiteral("Otro Distribuidor SL");
        other.nifProductor = QStringLiteral("B12345674");
        QCOMPARE(conProductor(sent, other.sistema(QString())), sent);
    }

    // Each new database makes its own installation number and keeps it when opened again; one
    // made without it gets it at its first record and keeps that one.
    void installationNumberIsMadeOnceAndKept()
    {
        QTemporaryDir dir;
        QStringList numbers;
        for (const char *name : {"uno.fdb", "dos.fdb"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            const CliRun made = runCli({QStringLiteral("createdb"), path});
            QVERIFY2(made.exitCode == 0, qPrintable(made.output));
            fb::Connection first;
            first.open(fb::ConnectionParams{QString(), path});
            numbers.append(numeroInstalacion(first));
            first.close();
            fb::Connection again;
            again.open(fb::ConnectionParams{QString(), path});
            QCOMPARE(numeroInstalacion(again), numbers.last());
        }
        QCOMPARE(numbers.first().size(), 36);
        QVERIFY(numbers.first() != numbers.last());

        fb::execute(c(), QStringLiteral("UPDATE EMPRESA SET VF_INSTALACION = NULL"));
        addInvoice();
        const QString made = installationOf(c());
        QCOMPARE(made.size(), 36);
        QCOMPARE(numeroInstalacion(c()), made);
    }

    // Without a producer the records are kept but nothing is sent, by the sender or the command
    // line, and both say why; with one, the same settings go on to contact the service.
    void sendingNeedsAProducer()
    {
        if (VerifactuSettings::tieneProductorCompilado())
            QSKIP("this build names its own producer");
        addInvoice();
        VerifactuSettings s;
        s.endpoint = QStringLiteral("https://127.0.0.1:9/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP");
        s.certificado = m_settingsDir.filePath(QStringLiteral("client.p12"));
        s.timeoutSeconds = 5;
        QVERIFY(!s.canSend());
        QCOMPARE(s.motivoNoEnvio(), txt(4130));
        QCOMPARE(enviaPendientes(c(), s).kind, ResultadoEnvio::NoConfigurado);

        QVERIFY(s.save(iniPath()));
        m_db->connection().close();
        const CliRun refused = runCli({QStringLiteral("verifactu"), QStringLiteral("send"), QStringLiteral("--db"),
                                       m_db->path(), QStringLiteral("--settings"), iniPath()});
        c().open(m_db->params());
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.output.contains(txt(4130)), qPrintable(refused.output));
        QCOMPARE(fb::queryValue(c(), QStringLiteral("SELECT COUNT(*) FROM VF_REGISTRO WHERE ESTADO = 'PENDIENTE' "
                                                    "AND INTENTOS = 0"))
                     .toInt(),
                 1);

        // A distributor's producer lifts the refusal: the sender now tries the (closed) port.
        s.productor = QStringLiteral("Distribuciones Norte SL");
        s.nifProductor = QStringLiteral("A58818501");
        QVERIFY(s.motivoNoEnvio().isEmpty());
        QVERIFY(s.save(iniPath()));
        QVERIFY(VerifactuSettings::load(iniPath()).tieneProductor());
        QVERIFY(enviaPendientes(c(), s).kind != ResultadoEnvio::NoConfigurado);
        QCOMPARE(fb::queryValue(c(), QStringLiteral("SELECT MAX(INTENTOS) FROM VF_REGISTRO")).toInt(), 1);
    }

private:
    fb::Connection &c() { return m_db->connection(); }
    QString iniPath() const { return m_settingsDir.filePath(QStringLiteral("verifactu.ini")); }

    // A stored invoice of series A registered as a save would; its id.
    int addInvoice()
    {
        fb::TransactionScope scope(c());
        const int id = fb::queryValue(c(), QStringLiteral("SELECT AVALUE FROM NEW_ID('VENTAS')")).toInt();
        const int n = fb::queryValue(c(), QStringLiteral("UPDATE EMPRESA SET FACTURA_A = COALESCE(FACTURA_A, 0) + 1 "
                                                         "RETURNING FACTURA_A"))
                          .toInt();
        fb::execute(c(),
                    QStringLiteral("INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, NUMDOCU, FECHA, NOMBRE, CIF, BASED1, "
                                   "IVA1, IMPIVA1, TOTAL) VALUES (?, 'FV', 'A', ?, ?, CURRENT_DATE, 'Cliente', "
                                   "'B12345674', 100, 21, 21, 121)"),
                    {id, n, QStringLiteral("A-%1").arg(n, 5, 10, QLatin1Char('0'))});
        registraFactura(c(), id);
        scope.commit();
        return id;
    }

    QString recordXml(int ventaId)
    {
        fb::Statement st(c(), QStringLiteral("SELECT XML FROM VF_REGISTRO WHERE VENTA = ?"));
        st.bind(0, ventaId);
        st.execute();
        return st.fetch() ? st.value(0).toString() : QString();
    }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<TestDb> m_db;
};

QTEST_MAIN(TstVerifactuProducer)
#include "tst_verifactu_producer.moc"
