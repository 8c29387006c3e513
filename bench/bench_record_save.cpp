// record-save: what saving changed rows costs, now that a save checks every column of the row
// (memo texts and date-times included) for changes by other users. Two jobs:
// - lines-resave: 1,000 lines of one invoice, each with a text, edited (text and quantity) in a
//   cached dataset and applied in one transaction; against the same UPDATEs by key alone, one
//   prepared statement in one transaction on the same connection (the floor of the job);
// - customer-save: one customer with long notes, its name changed and saved 200 times in one
//   transaction (each save committing on its own would time the disk, not the save).
//
// Wall clock and CPU time of this thread (the embedded engine works on the caller's thread),
// steadier on a busy machine.
// Usage: bench_record_save DATABASE   (a copy of the demo database; rows are added to it)
//
// Best of five, alternating which side goes first. A problem is printed, exit status 1, and the
// figures that could be taken are still given.
#include "data/Dataset.h"
#include "data/fb/Statement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <limits>
#include <time.h>

using quorvel::Dataset;

namespace {

constexpr int kLines = 1000;
constexpr int kSaves = 200;
constexpr int kRuns = 5;
constexpr double kNone = std::numeric_limits<double>::max();
constexpr int kInvoice = 990001; // clear of the demo data
constexpr int kCustomer = 990001;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Timing
{
    double wall = kNone;
    double cpu = kNone;
};

// Runs f on both clocks and keeps the best of each.
template <typename F> void timed(Timing &timing, F f)
{
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    f();
    timing.wall = std::min(timing.wall, msSince(t));
    timing.cpu = std::min(timing.cpu, threadCpuMs() - cpu);
}

QString figure(double ms) { return QString::number(ms, 'f', ms < 10 ? 2 : 1); }

QString lineText(int line, int run)
{
    return QStringLiteral("Línea %1 revisada %2: montaje incluido, entrega en "
                          "obra antes de las 10 h")
        .arg(line)
        .arg(run);
}

void createRows(fb::Connection &c)
{
    c.startTransaction();
    try {
        fb::execute(c,
                    QStringLiteral("INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, "
                                   "FECHA, NOMBRE, OBSERVACIONES) "
                                   "VALUES (?, 'FV', 'A', ?, CURRENT_DATE, 'Banco "
                                   "de pruebas', 'Entregar')"),
                    {kInvoice, kInvoice});
        fb::Statement line(c, QStringLiteral("INSERT INTO LIN_VEN (ID, ORIGEN, ORDEN, "
                                             "ARTICULO, DESCRIPCION, UNIDADES, "
                                             "PVP, DTO, IVA, TOTAL, TEXTO) VALUES (?, "
                                             "?, ?, ?, ?, ?, ?, 0, 21, ?, ?)"));
        for (int i = 0; i < kLines; ++i) {
            const QVariantList values{kInvoice * 10 + i,
                                      kInvoice,
                                      i + 1,
                                      QStringLiteral("ART%1").arg(i % 97),
                                      QStringLiteral("Artículo %1").arg(i),
                                      1 + i % 12,
                                      1.5 + i,
                                      1.5 + i,
                                      lineText(i, -1)};
            for (int v = 0; v < values.size(); ++v)
                line.bind(v, values[v]);
            line.execute();
        }
        fb::execute(c,
                    QStringLiteral("INSERT INTO CLIENTES (ID, CODIGO, NOMBRE, PAIS, OBSERVACIONES) "
                                   "VALUES (?, ?, 'Cliente 0', '724', ?)"),
                    {kCustomer, QString::number(kCustomer), QString(600, QLatin1Char('n'))});
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
}

// Runs f in one transaction of the connection.
template <typename F> void inTransaction(fb::Connection &c, F f)
{
    c.startTransaction();
    try {
        f();
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
}

// Every line's text and quantity changed in the cache, then applied (timed).
void resaveLines(fb::Connection &c, Dataset &lines, int run, Timing &timing)
{
    lines.close();
    lines.open();
    lines.disableControls();
    for (lines.first(); !lines.eof(); lines.next()) {
        const int order = lines.field(QStringLiteral("ORDEN")).asInteger();
        lines.field(QStringLiteral("TEXTO")).setValue(lineText(order, run));
        lines.field(QStringLiteral("UNIDADES")).setValue(1 + (order + run) % 12);
        lines.post();
    }
    lines.enableControls();
    timed(timing, [&] { inTransaction(c, [&] { lines.applyUpdates(); }); });
    lines.commitUpdates();
}

// The floor: the same changes written by key alone.
void rawUpdates(fb::Connection &c, int run, Timing &timing)
{
    fb::Statement st(c, QStringLiteral("UPDATE LIN_VEN SET TEXTO = ?, UNIDADES = ? WHERE ID = ?"));
    timed(timing, [&] {
        inTransaction(c, [&] {
            for (int i = 0; i < kLines; ++i) {
                st.bind(0, lineText(i + 1, run));
                st.bind(1, 1 + (i + 1 + run) % 12);
                st.bind(2, kInvoice * 10 + i);
                st.execute();
            }
        });
    });
}

void saveCustomer(fb::Connection &c, Dataset &customer, int run, Timing &timing)
{
    timed(timing, [&] {
        inTransaction(c, [&] {
            for (int i = 0; i < kSaves; ++i) {
                customer.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente %1.%2").arg(run).arg(i));
                customer.post();
            }
        });
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out() << "bench_record_save: no database given (usage: bench_record_save "
                 "DATABASE)\n";
        return 2;
    }
    fb::ConnectionParams params;
    params.database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();

    Timing resave, raw, customerSave;
    int problems = 0;
    try {
        fb::Connection c;
        c.open(params);
        createRows(c);
        Dataset lines(&c, Dataset::Kind::Query, QStringLiteral("ZLin"));
        lines.setSql(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = %1").arg(kInvoice));
        lines.setCachedUpdates(true);
        Dataset customer(&c, Dataset::Kind::Query, QStringLiteral("ZCli"));
        customer.setSql(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = %1").arg(kCustomer));
        customer.open();

        for (int run = 0; run < kRuns; ++run) {
            if (run % 2 == 0) {
                resaveLines(c, lines, 2 * run, resave);
                rawUpdates(c, 2 * run + 1, raw);
            } else {
                rawUpdates(c, 2 * run, raw);
                resaveLines(c, lines, 2 * run + 1, resave);
            }
            saveCustomer(c, customer, run, customerSave);
        }
        const int changed = fb::queryValue(c,
                                           QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ? AND "
                                                          "TEXTO LIKE '%revisada%'"),
                                           {kInvoice})
                                .toInt();
        if (changed != kLines) {
            out() << "# problem: " << changed << " lines written of " << kLines << '\n';
            ++problems;
        }
    } catch (const fb::DbError &e) {
        out() << "# problem: " << e.message() << '\n';
        ++problems;
    } catch (const std::exception &e) {
        out() << "# problem: " << e.what() << '\n';
        ++problems;
    }

    if (resave.wall == kNone || raw.wall == kNone || customerSave.wall == kNone) {
        out() << "bench_record_save: no complete run (" << problems << " problem(s))\n";
        return 1;
    }
    out() << "# record-save: " << kLines << " lines re-saved in " << figure(resave.wall) << " ms (CPU "
          << figure(resave.cpu) << "), by key alone " << figure(raw.wall) << " ms (CPU " << figure(raw.cpu) << "); "
          << kSaves << " customer saves in " << figure(customerSave.wall) << " ms (CPU " << figure(customerSave.cpu)
          << ")\n";
    out() << "BENCH lines-resave " << figure(resave.wall)
          << " ms ratio=" << QString::number(resave.wall / std::max(raw.wall, 0.001), 'f', 2) << " target=-\n";
    out() << "BENCH customer-save " << figure(customerSave.wall / kSaves) << " ms ratio=- target=-\n";
    if (problems > 0)
        out() << "# " << problems << " problem(s) above\n";
    out().flush();
    return problems > 0 ? 1 : 0;
}
