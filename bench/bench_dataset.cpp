// dataset-open: how long a read-only dataset takes to open the sales-invoice list, against the
// raw fetch of the same rows through the Firebird layer (every value read into a QVariant) in
// the same run; then a locale-aware sort by name, a locate by ID and the memory the rows hold.
//
// Usage: bench_dataset DATABASE   (a copy of the demo database grown with many invoices)
//
// Best of five for the timed figures, alternating the two sides so neither gets a warmer cache.
// Memory is what the heap gives back when the dataset closes, scaled to 100,000 rows, against
// the same rows kept as one QVariant per value.
#include "data/Dataset.h"
#include "data/fb/Statement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <malloc.h>
#include <time.h>
#include <vector>

using quorvel::Dataset;

namespace {

const QString kQuery = QStringLiteral("SELECT * FROM VFACTURAS_VENTAS");
constexpr int kRuns = 5;
constexpr int kLocates = 200;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of this thread (the embedded engine fetches on the caller's thread): steadier than
// the wall clock on a busy machine, printed beside it.
double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The reference: every row fetched and every value read into a QVariant, nothing kept.
double rawFetch(fb::Connection &connection, qint64 *rows)
{
    QElapsedTimer timer;
    timer.start();
    fb::Statement st(connection, kQuery);
    st.execute();
    const int columns = st.columnCount();
    QVector<QVariant> row(columns);
    qint64 n = 0;
    while (st.fetch()) {
        for (int i = 0; i < columns; ++i)
            row[i] = st.value(i);
        ++n;
    }
    *rows = n;
    return msSince(timer);
}

// The same rows kept as one QVariant per value, for the memory comparison.
qint64 variantRowsBytes(fb::Connection &connection)
{
    std::vector<QVector<QVariant>> rows;
    fb::Statement st(connection, kQuery);
    st.execute();
    const int columns = st.columnCount();
    while (st.fetch()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = st.value(i);
        rows.push_back(std::move(row));
    }
    rows.shrink_to_fit();
    const qint64 held = heapInUse();
    rows.clear();
    rows.shrink_to_fit();
    return held - heapInUse();
}

QString line(const QString &name, double value, const QString &unit, const QString &ratio, const QString &target)
{
    return QStringLiteral("BENCH %1 %2 %3 ratio=%4 target=%5\n")
        .arg(name)
        .arg(value, 0, 'f', value < 10 ? 3 : 1)
        .arg(unit, ratio, target);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    fb::ConnectionParams params;
    params.database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    try {
        fb::Connection connection;
        connection.open(params);
        Dataset ds(&connection, Dataset::Kind::ReadOnlyQuery, QStringLiteral("VFACTURAS_VENTAS"));
        ds.setSql(kQuery);

        constexpr double kNone = std::numeric_limits<double>::max();
        double raw = kNone, open = kNone, rawCpu = kNone, openCpu = kNone;
        qint64 rows = 0;
        for (int run = 0; run < kRuns; ++run) {
            double cpu = threadCpuMs();
            raw = std::min(raw, rawFetch(connection, &rows));
            rawCpu = std::min(rawCpu, threadCpuMs() - cpu);
            ds.close();
            QElapsedTimer timer;
            timer.start();
            cpu = threadCpuMs();
            ds.open();
            open = std::min(open, msSince(timer));
            openCpu = std::min(openCpu, threadCpuMs() - cpu);
        }
        if (rows == 0 || ds.recordCount() != rows) {
            std::fprintf(stderr, "dataset-open: %lld rows fetched, %d in the dataset\n", rows, ds.recordCount());
            return 1;
        }

        // Sort by a text column with the locale's collation, then back to the natural order.
        double sort = kNone;
        for (int run = 0; run < kRuns; ++run) {
            ds.clearSort();
            QElapsedTimer timer;
            timer.start();
            ds.sortBy(QStringLiteral("NOMBRE"));
            sort = std::min(sort, msSince(timer));
        }
        ds.clearSort();

        // Locate by ID: random identifiers that exist, spread over the whole list.
        std::vector<int> ids;
        for (ds.first(); !ds.eof(); ds.next())
            ids.push_back(ds.field(QStringLiteral("ID")).asInteger());
        QRandomGenerator random(42);
        QElapsedTimer timer;
        timer.start();
        int found = 0;
        for (int i = 0; i < kLocates; ++i)
            found += ds.locate(QStringLiteral("ID"), ids[random.bounded(int(ids.size()))]) ? 1 : 0;
        const double locate = msSince(timer) / kLocates;
        if (found != kLocates) {
            std::fprintf(stderr, "dataset-locate-id: %d of %d found\n", found, kLocates);
            return 1;
        }

        // Memory held by the open dataset: what closing it gives back.
        const qint64 before = heapInUse();
        ds.close();
        const qint64 held = before - heapInUse();
        const qint64 reference = variantRowsBytes(connection);
        const double per100k = double(held) * 100000.0 / double(rows);

        out() << QStringLiteral("dataset-open: %1 rows x %2 fields; open %3 ms, raw fetch %4 ms (CPU %5 / %6 ms, "
                                "ratio %7); %8 bytes held, %9 as QVariant rows\n")
                     .arg(rows)
                     .arg(ds.fieldCount())
                     .arg(open, 0, 'f', 1)
                     .arg(raw, 0, 'f', 1)
                     .arg(openCpu, 0, 'f', 1)
                     .arg(rawCpu, 0, 'f', 1)
                     .arg(openCpu / rawCpu, 0, 'f', 2)
                     .arg(held)
                     .arg(reference);
        out() << line(QStringLiteral("dataset-open"), open, QStringLiteral("ms"), QString::number(open / raw, 'f', 2),
                      QStringLiteral("1.3"));
        out() << line(QStringLiteral("dataset-sort-text"), sort, QStringLiteral("ms"), QStringLiteral("-"),
                      QStringLiteral("-"));
        out() << line(QStringLiteral("dataset-locate-id"), locate, QStringLiteral("ms"), QStringLiteral("-"),
                      QStringLiteral("-"));
        out() << line(QStringLiteral("dataset-memory"), per100k / 1e6, QStringLiteral("MB"),
                      QString::number(double(held) / double(reference), 'f', 2), QStringLiteral("-"));
        out().flush();
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "dataset-open: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const quorvel::DatasetError &e) {
        std::fprintf(stderr, "dataset-open: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
