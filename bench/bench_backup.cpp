// backup: the program's online backup of the grown company through the engine's backup service,
// against `gbak -b` of the same file in the same run (the engine's own tool, the floor):
//   backup         the copy alone                                  (target ratio 1.3)
//   backup-verify  the copy restored into a scratch database and
//                  every table counted again                       (target ratio 2.5)
//
// Usage: bench_backup DATABASE   (a copy of the demo database grown with many invoices)
//
// Best of three on each side, alternating so neither gets a warmer cache. A failure is printed
// and the exit status is 1.
#include "data/Backup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace quorvel;

namespace {

constexpr int kRuns = 3;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

template <typename F> double ms(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    fb::ConnectionParams params;
    params.database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QTemporaryDir dir(QFileInfo(params.database).absolutePath() + QStringLiteral("/bench-backup-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "backup: no scratch folder beside the database\n");
        return 1;
    }
    constexpr double kNone = std::numeric_limits<double>::max();
    double gbak = kNone, plain = kNone, verified = kNone;
    qint64 bytes = 0;
    try {
        for (int run = 0; run < kRuns; ++run) {
            const QString ref = dir.filePath(QStringLiteral("gbak.fbk"));
            int rc = 0;
            gbak = std::min(gbak, ms([&] {
                                rc = QProcess::execute(QStringLiteral("gbak"),
                                                       {QStringLiteral("-b"), QStringLiteral("-user"), params.user,
                                                        QStringLiteral("-password"), params.password, params.database, ref});
                            }));
            if (rc != 0) {
                std::fprintf(stderr, "backup: gbak failed (%d)\n", rc);
                return 1;
            }
            bytes = QFileInfo(ref).size();
            QFile::remove(ref);
            const QString ours = dir.filePath(QStringLiteral("copia.fbk"));
            BackupResult r;
            plain = std::min(plain, ms([&] { r = backupDatabase(params, ours, false, true); }));
            if (!r.completed) {
                std::fprintf(stderr, "backup: the copy did not complete\n");
                return 1;
            }
            QFile::remove(ours);
            verified = std::min(verified, ms([&] { r = backupDatabase(params, ours, true, true); }));
            if (!r.verified) {
                std::fprintf(stderr, "backup: the copy was not verified\n");
                return 1;
            }
            QFile::remove(ours);
        }
    } catch (const BackupError &e) {
        std::fprintf(stderr, "backup: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "backup: %s\n", qPrintable(e.message()));
        return 1;
    }
    out() << QStringLiteral("backup: %1 MB of backup; gbak -b %2 ms\n").arg(bytes / 1e6, 0, 'f', 1).arg(gbak, 0, 'f', 1);
    out() << QStringLiteral("BENCH backup %1 ms ratio=%2 target=1.3\n").arg(plain, 0, 'f', 1).arg(plain / gbak, 0, 'f', 2);
    out() << QStringLiteral("BENCH backup-verify %1 ms ratio=%2 target=2.5\n")
                 .arg(verified, 0, 'f', 1)
                 .arg(verified / gbak, 0, 'f', 2);
    out().flush();
    return 0;
}
