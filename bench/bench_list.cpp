// The invoice list on a large company, against the raw fetch of every row of its view through the
// Firebird layer in the same run:
//   list-first-rows  until the grid has painted its first screen of rows     (target ratio 0.25)
//   list-open        until every row is read and the footer sums are shown   (target ratio 1.3)
// and, in milliseconds on the loaded list: a sort by a text column, a filter-bar value, footer
// sums of ten columns, a search in the loaded rows, the reload of one edited row by its key and
// the footer sums after it; and the memory the loaded list holds.
//
// Usage: bench_list DATABASE   (a copy of the demo database grown with many invoices; the run at
// a million invoices: BENCH_INVOICES=1000000 make bench)
#include "browse/TFBusqueda.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "windows/TFBscFacturasV.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <malloc.h>

using namespace quorvel;

namespace {

constexpr int kRuns = 3;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void line(const QString &name, double value, const QString &unit, double ratio, const QString &target)
{
    out() << QStringLiteral("BENCH %1 %2 %3 ratio=%4 target=%5\n")
                 .arg(name)
                 .arg(value, 0, 'f', 1)
                 .arg(unit)
                 .arg(ratio < 0 ? QStringLiteral("-") : QString::number(ratio, 'f', 3))
                 .arg(target);
    out().flush();
}

// Every row and value of the view read through the Firebird layer, as the reference.
double rawFetch(fb::Connection &c, int *rows)
{
    QElapsedTimer t;
    t.start();
    fb::Statement st(c, QStringLiteral("SELECT * FROM VFACTURAS_VENTAS"));
    st.execute();
    const int columns = st.columnCount();
    int n = 0;
    while (st.fetch()) {
        for (int i = 0; i < columns; ++i) {
            const QVariant v = st.value(i);
            Q_UNUSED(v);
        }
        ++n;
    }
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

// Notes when the grid's viewport first paints with rows in it.
class FirstPaint : public QObject
{
public:
    FirstPaint(DBGrid *grid) : m_grid(grid) { grid->viewport()->installEventFilter(this); }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && m_grid->model()->rowCount() > 0)
            m_painted = true;
        return QObject::eventFilter(o, e);
    }

private:
    DBGrid *m_grid;
    bool m_painted = false;
};

qint64 heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

template <typename F> double ms(F f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2 || !QFileInfo::exists(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "usage: bench_list DATABASE\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    const QString database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // The program folder holds the text files.
    QDir::setCurrent(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    TDatos datos({QString(), database, QString()});
    if (!datos.crea()) {
        std::fprintf(stderr, "bench_list: %s\n", qPrintable(datos.lastError()));
        return 1;
    }

    double raw = std::numeric_limits<double>::max(), first = raw, open = raw;
    int rows = 0;
    double sortMs = 0, filterMs = 0, footerMs = 0, searchMs = 0, reloadMs = 0, footerAfterMs = 0;
    qint64 listBytes = 0;
    bool searched = true;
    for (int run = 0; run < kRuns; ++run) {
        raw = std::min(raw, rawFetch(datos.db(), &rows));

        const qint64 heapBefore = heapInUse();
        auto *w = new TFBscFacturasV;
        w->resize(1400, 900);
        FirstPaint paint(w->grid());
        QElapsedTimer t;
        t.start();
        w->show();
        while (!paint.painted())
            QApplication::processEvents();
        first = std::min(first, t.nsecsElapsed() / 1e6);
        while (!w->listaCompleta())
            QApplication::processEvents();
        w->btSumClick(true);
        w->grid()->footerWidget()->repaint();
        open = std::min(open, t.nsecsElapsed() / 1e6);
        listBytes = std::max(listBytes, heapInUse() - heapBefore);

        if (run == kRuns - 1) {
            DBGrid *g = w->grid();
            const int name = g->columnOfField(QStringLiteral("NOMBRE"));
            sortMs = ms([&] { g->titleClick(name); });
            const QString value = g->cellText(g->model()->rowCount() / 2, name);
            filterMs = ms([&] { g->setFilterValue(name, value); });
            g->quitaFiltro();
            int sums = 0;
            for (int c = 0; c < g->gridColumnCount(); ++c) {
                const Field *f = g->fieldOf(c);
                const bool on = f && f->type() == FieldType::Double && sums < 10;
                g->setFooterKind(c, on ? FooterKind::Sum : FooterKind::None);
                sums += on ? 1 : 0;
            }
            footerMs = ms([&] { g->recalcFooters(); });
            const QString wanted = g->cellText(g->model()->rowCount() - 5, name);
            g->recalcFooters();
            searchMs = ms([&] { searched = g->search(wanted, 2, true); });
            const int id = w->ZBusca.field(QStringLiteral("ID")).asInteger();
            fb::execute(datos.db(), QStringLiteral("UPDATE VENTAS SET NOMBRE = NOMBRE WHERE ID = ?"), {id});
            // The row reread, with the footers shown after it (the list's own reload does both).
            reloadMs = ms([&] { w->recargaFila(id); });
            footerAfterMs = ms([&] { g->recalcFooters(); });
        }
        w->close();
        delete w;
    }
    out() << "rows " << rows << ", raw fetch " << raw << " ms\n";
    line(QStringLiteral("list-first-rows"), first, QStringLiteral("ms"), first / raw, QStringLiteral("0.25"));
    line(QStringLiteral("list-open"), open, QStringLiteral("ms"), open / raw, QStringLiteral("1.3"));
    line(QStringLiteral("list-sort-text"), sortMs, QStringLiteral("ms"), -1, QStringLiteral("100ms"));
    line(QStringLiteral("list-filter-bar"), filterMs, QStringLiteral("ms"), -1, QStringLiteral("100ms"));
    line(QStringLiteral("list-footer-sums-10"), footerMs, QStringLiteral("ms"), -1, QStringLiteral("100ms"));
    line(QStringLiteral("list-search"), searchMs, QStringLiteral("ms"), -1, QStringLiteral("100ms"));
    line(QStringLiteral("list-reload-row"), reloadMs, QStringLiteral("ms"), -1, QStringLiteral("20ms"));
    line(QStringLiteral("list-footers-after-edit"), footerAfterMs, QStringLiteral("ms"), -1, QStringLiteral("20ms"));
    line(QStringLiteral("list-memory"), listBytes / 1e6, QStringLiteral("MB"), -1, QStringLiteral("-"));
    if (!searched) {
        std::fprintf(stderr, "bench_list: the search found nothing\n");
        return 1;
    }
    return 0;
}
