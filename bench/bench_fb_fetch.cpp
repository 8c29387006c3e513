// fb-fetch: how fast our Firebird layer brings every row of the sales-invoice list into QVariants,
// against isql-fb running the same query on the same database in the same run.
//
// Usage: bench_fb_fetch DATABASE   (a copy of the demo database grown with many invoices)
//
// isql-fb pays for starting, loading the engine and attaching on every run; a run with a
// trivial query measures that and is taken off, so both sides are timed from prepare to the
// last row. Best of three each, alternating so neither side gets a warmer cache.
#include "data/fb/Statement.h"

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

namespace {

const QString kQuery = QStringLiteral("SELECT * FROM VFACTURAS_VENTAS");
constexpr int kRuns = 3;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

struct FetchResult
{
    double ms = 0;
    qint64 rows = 0;
    int columns = 0;
};

FetchResult fetchOurs(const fb::ConnectionParams &params)
{
    fb::Connection connection;
    connection.open(params);
    FetchResult r;
    QVector<QVariant> row;
    QElapsedTimer timer;
    timer.start();
    {
        fb::Statement st(connection, kQuery);
        st.execute();
        r.columns = st.columnCount();
        row.resize(r.columns);
        while (st.fetch()) {
            for (int i = 0; i < r.columns; ++i)
                row[i] = st.value(i);
            ++r.rows;
        }
    }
    r.ms = double(timer.nsecsElapsed()) / 1e6;
    connection.close();
    return r;
}

// Wall time of one isql-fb run of the script, output thrown away; negative on failure.
double runIsql(const QString &script, const QString &database, QString &error)
{
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-pag"), QStringLiteral("0"),
                QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-i"), script, database});
    if (!isql.waitForFinished(600000) || isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0) {
        error = isql.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(isql.readAllStandardError()).trimmed();
        return -1;
    }
    const QString stderrText = QString::fromLocal8Bit(isql.readAllStandardError()).trimmed();
    if (!stderrText.isEmpty()) {
        error = stderrText;
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

bool writeScript(const QString &path, const QString &sql)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(sql.toUtf8() + ";\n");
    return true;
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

    QTemporaryDir dir;
    const QString query = dir.filePath(QStringLiteral("query.sql"));
    const QString empty = dir.filePath(QStringLiteral("empty.sql"));
    if (!dir.isValid() || !writeScript(query, kQuery) ||
        !writeScript(empty, QStringLiteral("SELECT 1 FROM RDB$DATABASE"))) {
        std::fprintf(stderr, "fb-fetch: cannot write the isql scripts\n");
        return 1;
    }

    constexpr double kNone = std::numeric_limits<double>::max();
    double ours = kNone, isqlQuery = kNone, isqlStart = kNone;
    FetchResult shape;
    try {
        for (int run = 0; run < kRuns; ++run) {
            const FetchResult r = fetchOurs(params);
            ours = std::min(ours, r.ms);
            shape = r;
            QString error;
            const double q = runIsql(query, params.database, error);
            const double s = q < 0 ? -1 : runIsql(empty, params.database, error);
            if (q < 0 || s < 0) {
                std::fprintf(stderr, "fb-fetch: isql-fb failed: %s\n", qPrintable(error));
                return 1;
            }
            isqlQuery = std::min(isqlQuery, q);
            isqlStart = std::min(isqlStart, s);
        }
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "fb-fetch: %s\n", qPrintable(e.message()));
        return 1;
    }
    const double isql = std::max(isqlQuery - isqlStart, 0.001);
    out() << QStringLiteral("fb-fetch: %1 rows x %2 columns; ours %3 ms, isql-fb %4 ms (%5 ms run - %6 ms start-up)\n")
                 .arg(shape.rows)
                 .arg(shape.columns)
                 .arg(ours, 0, 'f', 1)
                 .arg(isql, 0, 'f', 1)
                 .arg(isqlQuery, 0, 'f', 1)
                 .arg(isqlStart, 0, 'f', 1);
    out() << QStringLiteral("BENCH fb-fetch %1 ms ratio=%2 target=1.2\n")
                 .arg(ours, 0, 'f', 1)
                 .arg(ours / isql, 0, 'f', 2);
    out().flush();
    return 0;
}
