// The start-up log on real files: one it cannot read is reported and left alone; old lines in
// another encoding are kept byte for byte while new ones go in UTF-8.
#include "base/StartupLog.h"
#include "base/Texts.h"

#include <QtTest>
#include <sys/fsuid.h>
#include <unistd.h>

using namespace quorvel;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TstStartupLog : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { freeStartupLog(); }

    void unreadableLogIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("a folder named Log.txt") << "folder";
        QTest::newRow("a link that points at itself") << "loop";
        QTest::newRow("a file without read permission") << "mode";
    }

    // The texts are not loaded this early: the message reads in Spanish all the same.
    void unreadableLogIsReportedAndKept()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Log.txt"));
        const QByteArray old = "[01/02/2020 10:00:00]Error>Inicio Log>\r\n";
        if (how == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Log.txt")));
        } else if (how == QLatin1String("loop")) {
            QVERIFY(QFile::link(path, path));
        }
        // The administrator reads any file whatever its mode (the suite runs as root): the file
        // is then opened with the file-system rights of an ordinary user, who may reach the
        // folder but not read the file.
        bool asOrdinaryUser = false;
        if (how == QLatin1String("mode")) {
            write(path, old);
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner | QFileDevice::ExeOther));
            if (geteuid() == 0) {
                setfsuid(65534);
                asOrdinaryUser = true;
            }
        }
        textTable().clear();
        QString message;
        try {
            iniciaLog(path, true);
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        if (asOrdinaryUser)
            setfsuid(0);
        QVERIFY2(!message.isEmpty(), "an unreadable log was taken as empty");
        QVERIFY2(message.startsWith(QStringLiteral("No se puede leer ") + path + QStringLiteral(": ")),
                 qPrintable(message));
        QCOMPARE(startupLog(), nullptr);
        const QFileInfo info(path);
        if (how == QLatin1String("folder"))
            QVERIFY(info.isDir());
        else if (how == QLatin1String("loop"))
            QCOMPARE(info.symLinkTarget(), path);
        else {
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(contents(path), old);
        }

        // Switched off, the log reads nothing and writes nothing: start-up goes on.
        iniciaLog(path, false);
        QVERIFY(startupLog() && !startupLog()->isActive());
    }

    void oldLinesKeptByteForByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Log.txt"));
        // Written by an older program in Windows-1252 ("Año", "€" as byte 0x80), one line in
        // UTF-8, a stray line without brackets, and a last line with no end of line.
        const QByteArray win1252 = "[01/02/2020 10:00:00]Error>A\xf1o nuevo>Caf\xe9 \x80 5\r\n";
        const QByteArray utf8 = "[02/02/2020 9:00:00]Error>Se\xc3\xb1"
                                "al>\n";
        const QByteArray unfinished = "[03/02/2020 8:00:00]Error>sin fin>";
        write(path, win1252 + utf8 + "a note written by hand\r\n" + unfinished);

        iniciaLog(path, true);
        startupLog()->add(QStringLiteral("Señal > €"), QStringLiteral("ñ"));
        freeStartupLog();

        const QByteArray after = contents(path);
        const QByteArray kept = win1252 + utf8 + unfinished + "\r\n";
        QVERIFY2(after.startsWith(kept), after.constData());
        const QList<QByteArray> added = after.mid(kept.size()).split('\n');
        QCOMPARE(added.size(), 3); // two lines, then nothing after the last end of line
        QVERIFY2(added[0].endsWith("]Error>Inicio Log>\r"), added[0].constData());
        QVERIFY2(added[1].endsWith("]Error>Se\xc3\xb1"
                                   "al >> \xe2\x82\xac>\xc3\xb1\r"),
                 added[1].constData());
        QVERIFY(added[2].isEmpty());

        // The old lines are entries as before, read in the encoding they were written in.
        iniciaLog(path, true);
        const QVector<StartupLog::Entry> &entries = startupLog()->entries();
        QCOMPARE(entries.size(), 6);
        QCOMPARE(entries[0].title, QStringLiteral("Año nuevo"));
        QCOMPARE(entries[1].title, QStringLiteral("Señal"));
        QCOMPARE(entries[4].title, QStringLiteral("Señal > €"));
        QVERIFY(contents(path).startsWith(kept));
    }
};

QTEST_MAIN(TstStartupLog)
#include "tst_startuplog.moc"
