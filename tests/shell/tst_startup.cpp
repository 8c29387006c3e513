// Start-up settings, process-wide values, the start-up log and text lookup: the parts of the
// shell that need no screen.
#include "base/Globals.h"
#include "base/StartupLog.h"
#include "base/Texts.h"

#include <QtTest>

namespace {

// Creates or overwrites the file with the given bytes. A failed open is recorded as a test failure
// and returns from this helper only, so the calling test goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TstStartup : public QObject
{
    Q_OBJECT

private slots:
    void settingsFiles_data()
    {
        QTest::addColumn<QByteArray>("config");   // "-" = no config.ini
        QTest::addColumn<QByteArray>("localIni"); // "-" = no quorvel.ini (in the data folder)
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("database");    // relative to the program folder
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("log");

        QTest::newRow("no config.ini: embedded engine, Data folder")
            << QByteArray("-") << QByteArray("-") << "" << "Data/Datos25.fdb" << "" << false;
        QTest::newRow("empty QUORVEL section: data folder Datos, local server defaults")
            << QByteArray("[QUORVEL]\n") << QByteArray("-") << "127.0.0.1" << "Datos/Datos25.fdb" << "masterkey"
            << false;
        // Only an upper-case S turns the log on: the next row shows that the value is compared
        // with case.
        QTest::newRow("Log=S turns the log on") << QByteArray("[QUORVEL]\nLog=S\n") << QByteArray("-") << "127.0.0.1"
                                                << "Datos/Datos25.fdb" << "masterkey" << true;
        QTest::newRow("Log=s (lower case) leaves it off") << QByteArray("[QUORVEL]\nLog=s\n") << QByteArray("-")
                                                          << "127.0.0.1" << "Datos/Datos25.fdb" << "masterkey" << false;
        // The quorvel.ini values replace host, password and folder. An absolute ServerDatos is
        // used as it stands, so /srv/quorvel gives /srv/quorvel/Datos25.fdb with no program folder
        // in front.
        QTest::newRow("server, folder and password from quorvel.ini")
            << QByteArray("[QUORVEL]\n")
            << QByteArray("[GENERAL]\nServerIP=db.oficina\nServerDatos=/srv/quorvel\nPassword=s3creta\n")
            << "db.oficina" << "/srv/quorvel/Datos25.fdb" << "s3creta" << false;
    }

    void settingsFiles()
    {
        QFETCH(QByteArray, config);
        QFETCH(QByteArray, localIni);
        QFETCH(QString, host);
        QFETCH(QString, database);
        QFETCH(QString, password);
        QFETCH(bool, log);
        QTemporaryDir dir;
        const QString program = dir.path() + QLatin1Char('/');
        if (config != "-")
            writeFile(program + "config.ini", config);
        if (localIni != "-") {
            // quorvel.ini is always placed in Datos, so a row that gives it must also give a
            // config.ini, which is what makes Datos the data folder.
            QDir().mkpath(program + "Datos");
            writeFile(program + "Datos/quorvel.ini", localIni);
        }
        const quorvel::StartupSettings s = quorvel::readStartupSettings(dir.path());
        QCOMPARE(s.serverAddress, host);
        // Relative expectations are joined to the program folder, so Datos/Datos25.fdb becomes
        // <tmp>/Datos/Datos25.fdb. cleanPath on both sides absorbs doubled or trailing separators.
        const QString expected = database.startsWith('/') ? database : program + database;
        QCOMPARE(QDir::cleanPath(s.databaseFile()), QDir::cleanPath(expected));
        QCOMPARE(s.databasePassword, password);
        QCOMPARE(s.logOn, log);
        // The log file and the reports folder do not follow the data folder. They stay at Log.txt
        // and Data/Reports/ under the program folder in every row, even when the data lives in
        // Datos.
        QCOMPARE(s.logFile(), program + "Log.txt");
        QCOMPARE(s.reportsFolder(), program + "Data/Reports/");
    }

    void moneyEditFormat_data()
    {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("format");
        QTest::newRow("none") << 0 << "0";
        QTest::newRow("euro") << 2 << "0.00";
        QTest::newRow("three") << 3 << "0.000";
    }

    // The expected format is a 0 followed, when decimals is above zero, by a point and one 0 per
    // decimal, so 2 gives 0.00.
    void moneyEditFormat()
    {
        QFETCH(int, decimals);
        QFETCH(QString, format);
        QCOMPARE(quorvel::moneyEditFormat(decimals), format);
    }

    void codeWidthAndRounding_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("codeWidth");
        QTest::addColumn<int>("factor");
        // The expected values: a missing value or 0 falls back to width 5 and factor 1000. Values
        // 1 to 4 give the value itself as width and 10 raised to it as factor. Both 9 and -1 give
        // factor 100000, with the width passed through unchanged.
        QTest::newRow("empty") << QVariant() << 5 << 1000;
        QTest::newRow("0") << QVariant(0) << 5 << 1000;
        QTest::newRow("1") << QVariant(1) << 1 << 10;
        QTest::newRow("2") << QVariant(2) << 2 << 100;
        QTest::newRow("3") << QVariant(3) << 3 << 1000;
        QTest::newRow("4") << QVariant(4) << 4 << 10000;
        QTest::newRow("9") << QVariant(9) << 9 << 100000;
        QTest::newRow("negative") << QVariant(-1) << -1 << 100000;
    }

    void codeWidthAndRounding()
    {
        QFETCH(QVariant, value);
        QFETCH(int, codeWidth);
        QFETCH(int, factor);
        QCOMPARE(quorvel::codeWidthFrom(value), codeWidth);
        QCOMPARE(quorvel::roundingFactorFrom(value), factor);
    }

    void roundingHalvesGoToEven()
    {
        // Exact halves are expected to go to the even neighbour rather than away from zero: 0.125
        // gives 0.12, 0.375 gives 0.38, 28.5 gives 28 and -2.5 gives -2.
        QCOMPARE(quorvel::roundTo(0.125, 100), 0.12);
        QCOMPARE(quorvel::roundTo(0.375, 100), 0.38);
        QCOMPARE(quorvel::roundTo(28.5, 1), 28.0);
        QCOMPARE(quorvel::roundTo(-2.5, 1), -2.0);
    }

    void logEntriesAccumulateAndStrayLinesGo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Log.txt");
        // Each start with the log on appends one start entry, so three calls must leave three of
        // them. freeStartupLog is called before the file is read.
        for (int i = 0; i < 3; ++i)
            quorvel::iniciaLog(path, true);
        quorvel::freeStartupLog();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        // The searched text includes the closing bracket of the time stamp and the CRLF line end,
        // so the count fails if either part of the line format changes.
        QCOMPARE(text.count(QStringLiteral("]Error>Inicio Log>\r\n")), 3);
        f.close();

        // A hand-written line without brackets disappears at the next start with the log on.
        QVERIFY(f.open(QIODevice::Append));
        f.write("a note written by hand\r\n");
        f.close();
        quorvel::iniciaLog(path, false); // off: nothing is written, the stray line stays
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("by hand"));
        f.close();
        // Turning the log on again rewrites the file without the stray line and adds a fourth
        // start entry to the three kept ones.
        quorvel::iniciaLog(path, true);
        QVERIFY(f.open(QIODevice::ReadOnly));
        text = QString::fromUtf8(f.readAll());
        QVERIFY(!text.contains(QStringLiteral("by hand")));
        QCOMPARE(text.count(QStringLiteral("Inicio Log")), 4);
        quorvel::freeStartupLog();
    }

    void logLineRoundTrip()
    {
        // Both title and description contain the field separator '>', to show how each one is
        // written.
        const quorvel::StartupLog::Entry e{"01/02/2026 10:00:00", "Error", "a > b", "detalle > más"};
        const QString line = quorvel::StartupLog::formatLine(e);
        // Only the '>' in the title is doubled; the description is the last field and keeps its
        // '>' as written.
        QCOMPARE(line, QStringLiteral("[01/02/2026 10:00:00]Error>a >> b>detalle > más"));
        quorvel::StartupLog::Entry back;
        // Parsing undoes the doubling. Only the title and the description are compared, not the
        // time stamp or the kind.
        QVERIFY(quorvel::StartupLog::parseLine(line, back));
        QCOMPARE(back.title, e.title);
        QCOMPARE(back.description, e.description);
        // A line without the bracketed time stamp is refused.
        QVERIFY(!quorvel::StartupLog::parseLine(QStringLiteral("no brackets"), back));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The expected behaviour: a known id gives its text, and text that is not a known id comes
        // back unchanged, as does an id whose text is empty. Ids match without regard to case, the
        // first of two rows with the same id counts, and an 11-character string is not taken as an
        // id.
        QTest::newRow("known id") << "909" << "Atención";
        QTest::newRow("not an id") << "abc" << "abc";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("empty text shows the id") << "77" << "77";
        QTest::newRow("case ignored") << "A1" << "letra";
        QTest::newRow("first row wins") << "5" << "primero";
        QTest::newRow("longer than an id") << "12345678901" << "12345678901";
    }

    void lookup()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The file uses the DATAPACKET/ROWDATA layout, with Recurso as the id and Texto as the
        // text; id 5 appears in two rows.
        writeFile(dir.filePath("t.xml"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATAPACKET Version=\"2.0\"><ROWDATA>"
                  "<ROW Recurso=\"909\" Texto=\"Atención\"/><ROW Recurso=\"77\" Texto=\"\"/>"
                  "<ROW Recurso=\"a1\" Texto=\"letra\"/><ROW Recurso=\"5\" Texto=\"primero\"/>"
                  "<ROW Recurso=\"5\" Texto=\"segundo\"/></ROWDATA></DATAPACKET>");
        quorvel::TextTable t;
        QCOMPARE(t.lookup(QStringLiteral("909")), QStringLiteral("909")); // not loaded yet
        t.load(dir.filePath("t.xml"));
        QCOMPARE(t.lookup(text), expected);
    }

    void missingOrBrokenTextFileIsReported()
    {
        quorvel::TextTable t;
        // A missing file and a truncated one both throw std::runtime_error. After the failed load,
        // the table reports that it is not loaded.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.load(QStringLiteral("/nonexistent/es.xml")));
        QVERIFY(!t.isLoaded());
        QTemporaryDir dir;
        writeFile(dir.filePath("bad.xml"), "<DATAPACKET><ROWDATA><ROW Recurso=\"1\"");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.load(dir.filePath("bad.xml")));
    }

    void shippedTextFilesCoverTheSameIds()
    {
        quorvel::TextTable es, en;
        // Both files are read from the source tree, so the shipped resources themselves are
        // checked.
        es.load(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/es.xml"));
        en.load(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/en.xml"));
        QVERIFY(es.size() > 300);
        QSet<QString> esIds, enIds;
        // The rows must fit the texts table: ids of at most 10 characters, texts of at most 250.
        for (const auto &r : es.rows()) {
            esIds.insert(r.recurso);
            QVERIFY2(!r.texto.isEmpty(), qPrintable("empty Spanish text for " + r.recurso));
            QVERIFY2(r.recurso.size() <= 10 && r.texto.size() <= 250, qPrintable("Spanish row too long: " + r.recurso));
        }
        for (const auto &r : en.rows()) {
            enIds.insert(r.recurso);
            QVERIFY2(!r.texto.isEmpty(), qPrintable("empty English text for " + r.recurso));
            QVERIFY2(r.recurso.size() <= 10 && r.texto.size() <= 250, qPrintable("English row too long: " + r.recurso));
        }
        // Both languages must define exactly the same set of ids, and the text for 909 must differ
        // between them, so a file holding the other language's texts fails here.
        QCOMPARE(esIds, enIds);
        QCOMPARE(es.lookup(QStringLiteral("909")) == en.lookup(QStringLiteral("909")), false);
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
