// invoice-save: how long saving an invoice of 1,000 lines takes through the data module (the
// header and lines kept in the cache, written in one transaction that also draws the number),
// against inserting the very same rows with one prepared statement per table in one transaction
// on the same connection (the floor of the job). Also how long the totals take on those lines.
//
// Usage: bench_invoice_save DATABASE   (a copy of the demo database grown with many invoices;
//                                       invoices are added to it)
//
// The save is the one the program makes: the commercial and the VeriFactu hooks are installed, so
// the registration record is written in the same transaction.
//
// Best of five, alternating which side goes first. A problem is printed, the figures that could
// be taken are still given, and the exit status is 1: a run that cannot complete fails.
#include "base/Globals.h"
#include "base/Messages.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Totals.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <time.h>

using namespace quorvel;

namespace {

constexpr int kLines = 1000;
constexpr int kRuns = 5;
constexpr double kTarget = 2;
constexpr double kNone = std::numeric_limits<double>::max();

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// CPU time of this thread (the embedded engine works on the caller's thread), printed beside the
// wall clock: steadier on a busy machine.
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
    void keepBest(double w, double c)
    {
        wall = std::min(wall, w);
        cpu = std::min(cpu, c);
    }
};

// Times one call on both clocks.
template <typename F> void timed(Timing &timing, F f)
{
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    f();
    timing.keepBest(msSince(t), threadCpuMs() - cpu);
}

// A new invoice of series A with 1,000 typed lines of varied quantities, prices, discounts and
// rates, left in the cache the way the invoice window leaves it.
void buildInvoice(int run)
{
    TDatos &d = *TDatos::instance();
    nuevaFac();
    d.ZCab.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente de prueba %1").arg(run));
    // Named with tax id and address: an invoice this size is no simplified one.
    d.ZCab.field(QStringLiteral("CIF")).setValue(QStringLiteral("B12345674"));
    d.ZCab.field(QStringLiteral("DOMICILIO")).setValue(QStringLiteral("Calle Mayor, 1"));
    Dataset &lines = d.ZLin;
    const double rates[] = {21, 10, 4, 0};
    lines.disableControls();
    for (int i = 0; i < kLines; ++i) {
        lines.append();
        lines.field(QStringLiteral("ARTICULO")).setValue(QStringLiteral("ART%1").arg(i % 97, 4, 10, QLatin1Char('0')));
        lines.field(QStringLiteral("DESCRIPCION"))
            .setValue(QStringLiteral("Artículo número %1, tamaño %2").arg(i).arg(i % 7));
        lines.field(QStringLiteral("UNIDADES")).setValue(1 + i % 12);
        lines.field(QStringLiteral("PVP")).setValue(0.35 + (i % 250) * 1.17);
        lines.field(QStringLiteral("DTO")).setValue(double(i % 4 == 0 ? 5 : 0));
        lines.field(QStringLiteral("IVA")).setValue(rates[i % 4]);
        lines.field(QStringLiteral("SERVICIO")).setValue(i % 9 == 0 ? 1 : 0);
        lines.post();
    }
    lines.enableControls();
}

// The rows of a dataset as they were written: the columns that hold a value (what the dataset
// inserts) and every row's values in that order.
struct Rows
{
    QStringList columns;
    QList<QVariantList> values;
};

Rows rowsOf(Dataset &ds)
{
    Rows r;
    QList<int> fields;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const Field &f = ds.field(i);
        if (f.isUpdatable() && !f.isNull()) {
            r.columns.append(f.name());
            fields.append(i);
        }
    }
    for (ds.first(); !ds.eof(); ds.next()) {
        QVariantList row;
        for (int i : fields)
            row.append(ds.field(i).value());
        r.values.append(row);
    }
    return r;
}

QString insertSql(const QString &table, const QStringList &columns)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// A block of identifiers from a counter, taken before the clock starts.
int reserveIds(fb::Connection &c, const char *sequence, int count)
{
    const int last =
        fb::queryValue(
            c, QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(QLatin1String(sequence)).arg(count))
            .toInt();
    return last - count + 1;
}

// The reference: the same header and lines with fresh keys, one prepared statement per table,
// all in one transaction. The header goes in without a number: its twin already holds it.
void rawInsert(fb::Connection &c, const Rows &header, const Rows &lines, int headerId, int firstLineId)
{
    const int headerKey = int(header.columns.indexOf(QStringLiteral("ID")));
    const int lineKey = int(lines.columns.indexOf(QStringLiteral("ID")));
    const int lineOrigin = int(lines.columns.indexOf(QStringLiteral("ORIGEN")));
    const int headerNumber = int(header.columns.indexOf(QStringLiteral("NUMERO")));
    c.startTransaction();
    try {
        fb::Statement h(c, insertSql(QStringLiteral("VENTAS"), header.columns));
        for (int i = 0; i < header.columns.size(); ++i)
            h.bind(i, i == headerKey ? QVariant(headerId) : i == headerNumber ? QVariant() : header.values[0][i]);
        h.execute();
        fb::Statement l(c, insertSql(QStringLiteral("LIN_VEN"), lines.columns));
        for (int r = 0; r < lines.values.size(); ++r) {
            const QVariantList &row = lines.values[r];
            for (int i = 0; i < row.size(); ++i)
                l.bind(i, i == lineKey ? QVariant(firstLineId + r) : i == lineOrigin ? QVariant(headerId) : row[i]);
            l.execute();
        }
        c.commit();
    } catch (...) {
        c.rollback();
        throw;
    }
}

int storedLines(fb::Connection &c, int origin)
{
    return fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM LIN_VEN WHERE ORIGEN = ?"), {origin}).toInt();
}

QString figure(double ms) { return QString::number(ms, 'f', ms < 10 ? 2 : 1); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        out() << "bench_invoice_save: no database given (usage: bench_invoice_save DATABASE)\n";
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The interface texts lie beside the programs, one folder up.
    QDir::setCurrent(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    setMessageHook([](MessageKind, const QString &, const QString &text) {
        out() << "# message: " << text << '\n';
        return int(QMessageBox::Yes);
    });

    Timing build, calc, save, raw;
    int problems = 0;
    try {
        TDatos d(TDatos::Location{QString(), path, QString()});
        if (!d.crea()) {
            out() << "bench_invoice_save: cannot open " << path << ": " << d.lastError() << '\n';
            return 1;
        }
        installCommercialHooks();
        verifactu::installVerifactuHooks();
        globals().roundingFactor = roundingFactorFrom(d.empresa(QStringLiteral("DECIMALES_B")));
        fb::Connection &c = d.db();

        for (int run = 0; run < kRuns; ++run) {
            const auto ours = [&] {
                timed(build, [run] { buildInvoice(run); });
                timed(calc, [] { calculo(); });
                timed(save, [] { grabaFactura(); });
                const int id = d.ZCab.field(QStringLiteral("ID")).asInteger();
                if (storedLines(c, id) != kLines || d.ZCab.field(QStringLiteral("NUMERO")).asInteger() == 0) {
                    out() << "# problem: run " << run << ": invoice " << id << " stored with " << storedLines(c, id)
                          << " lines and number " << d.ZCab.field(QStringLiteral("NUMERO")).asInteger() << '\n';
                    ++problems;
                }
                // The totals were worked out: the stored base is the sum of the stored lines.
                const double base =
                    fb::queryValue(c, QStringLiteral("SELECT BASE FROM VENTAS WHERE ID = ?"), {id}).toDouble();
                const double sum =
                    fb::queryValue(c, QStringLiteral("SELECT SUM(TOTAL) FROM LIN_VEN WHERE ORIGEN = ?"), {id})
                        .toDouble();
                if (base <= 0 || std::abs(base - sum) > 0.005) {
                    out() << "# problem: run " << run << ": base " << base << " against lines " << sum << '\n';
                    ++problems;
                }
            };
            const auto reference = [&] {
                // The rows of the last invoice saved; before the first save, those of a throwaway one.
                if (d.ZLin.recordCount() != kLines) {
                    buildInvoice(-1);
                    calculo();
                    grabaFactura();
                }
                const Rows header = rowsOf(d.ZCab);
                const Rows lines = rowsOf(d.ZLin);
                const int headerId = reserveIds(c, "ID_VENTAS", 1);
                const int firstLineId = reserveIds(c, "ID_LIN_VEN", kLines);
                timed(raw, [&] { rawInsert(c, header, lines, headerId, firstLineId); });
                if (storedLines(c, headerId) != kLines) {
                    out() << "# problem: the reference stored " << storedLines(c, headerId) << " lines\n";
                    ++problems;
                }
            };
            if (run % 2 == 0) {
                ours();
                reference();
            } else {
                reference();
                ours();
            }
        }
    } catch (const fb::DbError &e) {
        out() << "# problem: " << e.message() << '\n';
        ++problems;
    } catch (const std::exception &e) {
        out() << "# problem: " << e.what() << '\n';
        ++problems;
    }

    if (save.wall == kNone || raw.wall == kNone) {
        out() << "bench_invoice_save: no complete run (" << problems << " problem(s))\n";
        return 1;
    }
    out() << "# invoice-save: " << kLines << " lines; typing them in " << figure(build.wall) << " ms; calculo "
          << figure(calc.wall) << " ms (CPU " << figure(calc.cpu) << "); save " << figure(save.wall) << " ms (CPU "
          << figure(save.cpu) << "); raw inserts " << figure(raw.wall) << " ms (CPU " << figure(raw.cpu)
          << "); CPU ratio " << QString::number(save.cpu / std::max(raw.cpu, 0.001), 'f', 2) << '\n';
    out() << "BENCH invoice-save " << figure(save.wall)
          << " ms ratio=" << QString::number(save.wall / std::max(raw.wall, 0.001), 'f', 2) << " target=" << kTarget
          << '\n';
    out() << "BENCH invoice-calculo " << figure(calc.wall) << " ms ratio=- target=-\n";
    if (problems > 0)
        out() << "# " << problems << " problem(s) above\n";
    out().flush();
    return problems > 0 ? 1 : 0;
}
