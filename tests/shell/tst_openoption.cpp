// `quorvel --open CLASS[:ID|:new] [--screenshot FILE.png]`: the command line read into its
// parts, and the real program writing the picture of a list once it shows its rows.
#include "base/Texts.h"
#include "shell/Startup.h"
#include "support/TestDb.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

using namespace quorvel;

// parse checks only how the arguments are read. screenshotOfAList runs the built program as a
// separate process on a copy of the test database.
class TstOpenOption : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("shot");
        QTest::newRow("nothing") << QStringList{"quorvel"} << "" << "" << "";
        QTest::newRow("a list") << QStringList{"quorvel", "--open", "TFBscClientes"} << "TFBscClientes" << "" << "";
        QTest::newRow("a record") << QStringList{"quorvel", "--open", "TFClientes:42"} << "TFClientes" << "42" << "";
        // The order of options does not matter: --screenshot comes before --open here.
        QTest::newRow("a new record and a picture")
            << QStringList{"quorvel", "--screenshot", "/tmp/a.png", "--open", "TFClientes:new"} << "TFClientes" << "new"
            << "/tmp/a.png";
        // --open without a value leaves every field empty rather than failing.
        QTest::newRow("missing value") << QStringList{"quorvel", "--open"} << "" << "" << "";
    }
    void parse()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, cls);
        QFETCH(QString, arg);
        QFETCH(QString, shot);
        // Gets the whole argument list, program name included, as argv gives it.
        const StartOptions o = parseStartOptions(args);
        QCOMPARE(o.openClass, cls);
        QCOMPARE(o.openArgument, arg);
        QCOMPARE(o.screenshot, shot);
    }

    // A list, and a customer that is not there: nobody can answer the message, so it is written
    // out and the picture still taken.
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    // The list row expects no message: an empty said is contained in any output, so only the
    // missing-customer row really checks stderr.
    void screenshotOfAList_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("said");
        QTest::newRow("customer list") << QStringLiteral("TFBscClientes") << QString();
        QTest::newRow("missing customer") << QStringLiteral("TFClientes:999999") << quorvel::txt(4321).arg(999999);
    }

    void screenshotOfAList()
    {
        QFETCH(QString, window);
        QFETCH(QString, said);
        TestDb db;
        QVERIFY(db.isValid());
        QTemporaryDir home;
        const QString bin = QStringLiteral(QUORVEL_BINARY_DIR "/quorvel");
        // The program runs from a temporary home holding its own binary, both text files and
        // Data/Datos25.fdb, so it finds them relative to its working folder.
        QVERIFY(QFile::copy(bin, home.filePath(QStringLiteral("quorvel"))));
        QFile::setPermissions(home.filePath(QStringLiteral("quorvel")), QFile::ExeOwner | QFile::ReadOwner);
        for (const char *f : {"es.xml", "en.xml"})
            QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/") + QLatin1String(f), home.filePath(QLatin1String(f)));
        QDir(home.path()).mkpath(QStringLiteral("Data"));
        QVERIFY(QFile::copy(db.path(), home.filePath(QStringLiteral("Data/Datos25.fdb"))));
        const QString png = home.filePath(QStringLiteral("clientes.png"));
        QProcess p;
        p.setWorkingDirectory(home.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the offscreen platform, the program needs no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(home.filePath(QStringLiteral("quorvel")),
                {QStringLiteral("--open"), window, QStringLiteral("--screenshot"), png});
        // Waits up to 60 s and fails if the program has not ended by then.
        QVERIFY(p.waitForFinished(60000));
        // Even the missing customer must end with exit code 0, after writing its message and the
        // picture.
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(said));
        const QImage image(png);
        QVERIFY(!image.isNull());
        // A list opens inside the main window, so its picture is the whole 1600 × 1000 window.
        if (window.startsWith(QLatin1String("TFBsc"))) // a list inside the main window: the whole of it
            QCOMPARE(image.size(), QSize(1600, 1000));
    }
};

QTEST_MAIN(TstOpenOption)
#include "tst_openoption.moc"
