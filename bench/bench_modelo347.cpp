// modelo347: the yearly 347 (every rule: tax ids gathered, quarters, cash, documents left out)
// over the year with the most invoices, against one GROUP BY of the same invoices and expenses by
// tax id in the same run: the floor of reading those rows once and adding them up.
//
// Usage: bench_modelo347 DATABASE   (a copy of the demo database grown with many invoices)
//
// Best of five on each side, alternating so neither gets a warmer cache. A failure is printed
// and the exit status is 1.
#include "data/fb/Statement.h"
#include "tax/Modelo347.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace quorvel;

namespace {

constexpr int kRuns = 5;
constexpr double kTarget = 2;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

struct Reference
{
    double ms = 0;
    int groups = 0;
};

Reference groupBy(fb::Connection &c, int year)
{
    Reference r;
    QElapsedTimer timer;
    timer.start();
    fb::Statement st(c, QStringLiteral("SELECT CIF, SUM(TOTAL) FROM VENTAS WHERE TIPO = 'FV' AND FECHA BETWEEN ? AND ? "
                                       "GROUP BY CIF "
                                       "UNION ALL "
                                       "SELECT CIF, SUM(TOTAL) FROM GASTOS WHERE FECHA BETWEEN ? AND ? GROUP BY CIF"));
    st.bind(0, QDate(year, 1, 1));
    st.bind(1, QDate(year, 12, 31));
    st.bind(2, QDate(year, 1, 1));
    st.bind(3, QDate(year, 12, 31));
    st.execute();
    double sum = 0;
    while (st.fetch()) {
        sum += st.value(1).toDouble();
        ++r.groups;
    }
    r.ms = double(timer.nsecsElapsed()) / 1e6;
    return r;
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

    constexpr double kNone = std::numeric_limits<double>::max();
    double ours = kNone, reference = kNone;
    int year = 0, invoices = 0, groups = 0;
    Modelo347Result shape;
    try {
        fb::Connection c;
        c.open(params);
        fb::Statement busiest(c, QStringLiteral("SELECT FIRST 1 EXTRACT(YEAR FROM FECHA), COUNT(*) FROM VENTAS "
                                                "WHERE TIPO = 'FV' GROUP BY 1 ORDER BY 2 DESC"));
        busiest.execute();
        if (!busiest.fetch()) {
            std::fprintf(stderr, "modelo347: the database has no invoices\n");
            return 1;
        }
        year = busiest.value(0).toInt();
        invoices = busiest.value(1).toInt();
        busiest.close();
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            shape = modelo347(c, year);
            ours = std::min(ours, double(timer.nsecsElapsed()) / 1e6);
            const Reference r = groupBy(c, year);
            reference = std::min(reference, r.ms);
            groups = r.groups;
        }
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "modelo347: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "modelo347: %s\n", e.what());
        return 1;
    }
    if (shape.declared.isEmpty()) {
        std::fprintf(stderr, "modelo347: nobody to declare in %d: the figure would measure nothing\n", year);
        return 1;
    }
    out() << QStringLiteral("modelo347: year %1, %2 invoices; %3 parties declared, %4 apart; ours %5 ms, "
                            "GROUP BY %6 ms (%7 groups)\n")
                 .arg(year)
                 .arg(invoices)
                 .arg(shape.declared.size())
                 .arg(shape.notDeclarable.size())
                 .arg(ours, 0, 'f', 1)
                 .arg(reference, 0, 'f', 1)
                 .arg(groups);
    out() << QStringLiteral("BENCH modelo347 %1 ms ratio=%2 target=%3\n")
                 .arg(ours, 0, 'f', 1)
                 .arg(ours / std::max(reference, 0.001), 0, 'f', 2)
                 .arg(kTarget);
    out().flush();
    return 0;
}
