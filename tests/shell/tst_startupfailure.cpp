// Start-up on a database file it cannot open: the error window the program shows, in words, for a
// missing, empty, random and read-only file, through the real engine; the file is left as it was.
// A PNG of each window is written to the test folder (startup_error_<case>.png).
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "data/TDatos.h"
#include "shell/Startup.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Puts a file's content hash (SHA-256 in hex), its modification time in milliseconds and its
// permission bits into one string. Equal results before and after mean the file was not rewritten,
// touched or given other permissions. A file that cannot be opened, such as a missing one, gives
// (none).
QByteArray fingerprint(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(none)");
    const QFileInfo info(path);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + ' ' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' +
           QByteArray::number(int(info.permissions()));
}

} // namespace

class TstStartupFailure : public QObject
{
    Q_OBJECT

private slots:
    void errorWindowSaysWhatHappened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");     // the Spanish reason the window must give
        QTest::addColumn<QString>("advice");     // and part of what to do
        QTest::addColumn<QString>("engineText"); // the engine's own words, in the detail pane
        QTest::newRow("missing") << "missing"
                                 << "El fichero no existe."
                                 << "aparte el fichero"
                                 << "No such file or directory";
        QTest::newRow("empty") << "empty"
                               << "El fichero está vacío"
                               << "aparte el fichero"
                               << "File size";
        QTest::newRow("random") << "random"
                                << "no es una base de datos de Quorvel"
                                << "aparte el fichero"
                                << "not a valid database";
        QTest::newRow("read-only") << "readonly"
                                   << "No hay permiso para leer y escribir el fichero"
                                   << "permiso de lectura y escritura"
                                   << "no permission";
    }

    void errorWindowSaysWhatHappened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(QString, advice);
        QFETCH(QString, engineText);

        // A program folder without config.ini: the embedded engine on Data/Datos25.fdb.
        QTemporaryDir program;
        QVERIFY(QDir().mkpath(program.filePath(QStringLiteral("Data"))));
        // Without config.ini the settings point at Data/Datos25.fdb. That is why only the Data
        // folder is created, and why the missing case simply leaves the file absent.
        const quorvel::StartupSettings settings = quorvel::readStartupSettings(program.path() + QLatin1Char('/'));
        const QString file = settings.databaseFile();
        if (kind == QLatin1String("empty")) {
            // Opening for writing and closing straight away leaves a zero-length file.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("random")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray noise(64 * 1024, '\0');
            // The fixed seed 11 makes the 64 KiB of noise the same on every run. fillRange writes
            // 32-bit words, so it gets the byte count divided by four, 16384.
            QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            f.write(noise);
        } else if (kind == QLatin1String("readonly")) {
            // A real database is copied so that only the permissions are wrong; 0444 takes write
            // access away from everybody.
            QVERIFY(QFile::copy(QStringLiteral(QUORVEL_TEMPLATE_DB), file));
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0444) == 0);
        }
        const QByteArray before = fingerprint(file);

        // The texts are loaded first so the window can show words; the checks below fail if it
        // shows text ids.
        quorvel::loadStartupTexts(program.path() + QLatin1Char('/'));
        QString title, detail, caption, detailsButton, closeButton;
        QImage picture;
        // The window is modal: it is looked at, photographed and closed while it is up.
        QTimer::singleShot(0, this, [&] {
            quorvel::TFError *w = quorvel::TFError::instance();
            QTRY_VERIFY(w->isVisible());
            title = w->titleLabel()->text();
            detail = w->detailPane()->toPlainText();
            caption = w->windowTitle();
            detailsButton = w->detailsButton()->text();
            // Any push button other than the details one is taken as the close button; if there
            // are several, the last one found wins.
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b != w->detailsButton())
                    closeButton = b->text();
            picture = w->grab().toImage();
            // Accepting ends the modal loop, so openCompanyDatabase can return.
            w->accept();
        });
        bool opened = true;
        {
            // The inner block destroys the database object before the file is checked.
            quorvel::TDatos datos({settings.serverAddress, file, settings.databasePassword});
            opened = quorvel::openCompanyDatabase(datos, settings);
        }
        QVERIFY(!opened);

        const QString png = QDir::current().filePath(QStringLiteral("startup_error_%1.png").arg(kind));
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(png));
        qInfo().noquote() << "error window:" << png;

        // The title label must name the file, the reason, the advice and config.ini. The engine's
        // own message is looked for in the detail pane, without regard to case.
        QVERIFY2(title.contains(QStringLiteral("No se puede abrir la base de datos ") + file), qPrintable(title));
        QVERIFY2(title.contains(reason), qPrintable(title));
        QVERIFY2(title.contains(advice), qPrintable(title));
        QVERIFY2(title.contains(QStringLiteral("config.ini")), qPrintable(title));
        QVERIFY2(detail.contains(engineText, Qt::CaseInsensitive), qPrintable(detail));
        // Words, not text ids.
        QCOMPARE(caption, quorvel::txt(95));
        QVERIFY(caption != QLatin1String("95"));
        QCOMPARE(detailsButton, quorvel::txt(94) + QStringLiteral(" >>"));
        QVERIFY(!detailsButton.startsWith(QLatin1String("94")));
        QVERIFY(closeButton != QLatin1String("2"));

        // The failed open must leave the file unchanged. In the missing case both fingerprints are
        // (none), and the file must still not exist afterwards.
        QCOMPARE(fingerprint(file), before);
        if (kind == QLatin1String("missing"))
            QVERIFY(!QFileInfo::exists(file));
        ::chmod(QFile::encodeName(file).constData(), 0644);
    }
};

QTEST_MAIN(TstStartupFailure)
#include "tst_startupfailure.moc"
