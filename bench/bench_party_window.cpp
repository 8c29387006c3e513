// party-window: the customer window on a customer with thousands of invoices, 500 follow-up
// entries and 200 mailings. Opening it (the customer loaded and the window shown: the history
// pages load only when shown) against the raw fetch of that customer's row, and each history page
// filled when the user turns to it, in ms.
//
// Usage: bench_party_window DATABASE   (a copy of the grown demo database; rows are added)
//
// Best of five. A problem is printed, the figures that could be taken are given, and the exit
// status is 1: a run that cannot complete fails.
#include "WindowBench.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "core/CommercialCore.h"
#include "browse/DBGrid.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuStore.h"
#include "windows/PartyWindows.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>
#include <QTextStream>

#include <algorithm>
#include <limits>

using namespace quorvel;
using namespace windowbench;

namespace {

constexpr int kRuns = 5;
// Only a threshold for a note: no invoices are added, and a busiest customer with fewer than this
// still runs, with a "# note" line printed.
constexpr int kInvoices = 2000;
constexpr int kEntries = 500;
constexpr int kMailings = 200;
// Both targets are compared with the measured milliseconds, not with the printed ratio, and only
// add the "# over target" line; they never change the exit status.
constexpr double kOpenTarget = 100; // ms
constexpr double kPageTarget = 150; // ms

// The customer with the most invoices, given its follow-up entries and mailings.
int prepareCustomer(TDatos &d, int &invoices)
{
    fb::Connection &c = d.db();
    // Picks the ORIGEN with the most 'FV' rows in VENTAS, leaving out rows with no positive
    // ORIGEN. With no such row the function returns 0, which main turns into a thrown error.
    fb::Statement st(c, QStringLiteral("SELECT FIRST 1 ORIGEN, COUNT(*) FROM VENTAS WHERE TIPO = 'FV' AND ORIGEN > 0 "
                                       "GROUP BY ORIGEN ORDER BY 2 DESC"));
    st.execute();
    if (!st.fetch())
        return 0;
    const int id = st.value(0).toInt();
    invoices = st.value(1).toInt();
    st.close();
    // The 500 entries and 200 mailings share one transaction, committed once below, so the inserts
    // cost one commit rather than 700.
    fb::TransactionScope scope(c);
    for (int i = 0; i < kEntries; ++i) {
        // Entries are spread over a year of days and eight hours: entry 370 lands 5 days after the
        // first day, at 11:00, and ends half an hour later.
        const QDateTime when = QDateTime(QDate(2025, 1, 1).addDays(i % 365), QTime(9 + i % 8, 0));
        fb::execute(c,
                    QStringLiteral("INSERT INTO SEGUIMIENTO (ID, ORIGEN, GRUPO_ORIGEN, F_INICIO, F_FIN, F_CREACION, "
                                   "DESCRIPCION, NOTAS, CATEGORIA, PASAR_AGENDA) VALUES ((SELECT AVALUE FROM "
                                   "NEW_ID('SEGUIMIENTO')), ?, 100, ?, ?, ?, ?, ?, ?, 0)"),
                    {id, when, when.addSecs(1800), when, QStringLiteral("Llamada de seguimiento %1").arg(i + 1),
                     QStringLiteral("Notas de la llamada número %1 con el cliente.").arg(i + 1), 1 + i % 5});
    }
    // Mailing i gets ENVIO i+1 and the first day plus i days, all pointing at the same customer
    // through ORIGEN.
    for (int i = 0; i < kMailings; ++i)
        fb::execute(c,
                    QStringLiteral("INSERT INTO ENVIOS_DETALLE (ID, ENVIO, FECHA, DESTINO, TEXTO, DESCRIPCION, ORIGEN) "
                                   "VALUES ((SELECT AVALUE FROM NEW_ID('ENVIOS_DETALLE')), ?, ?, 1, ?, ?, ?)"),
                    {i + 1, QDate(2025, 1, 1).addDays(i), QStringLiteral("Texto de la carta %1").arg(i + 1),
                     QStringLiteral("Carta comercial %1").arg(i + 1), id});
    // Each run of the program adds these rows again, so repeated runs on one copy make the pages
    // longer.
    scope.commit();
    return id;
}

} // namespace

int main(int argc, char **argv)
{
    // Called before QApplication is built, since Qt picks the platform plugin when the application
    // object is constructed.
    windowbench::useOffscreen();
    QApplication app(argc, argv);
    int problems = 0;
    // An empty path means the arguments were refused, reported as a usage error with status 2.
    const QString path = windowbench::start(argc, argv, "bench_party_window", problems);
    if (path.isEmpty())
        return 2;
    // Every figure starts at kNone, so one never measured prints as such, yields a "-" ratio, and,
    // for open or history, makes the exit status 1.
    double raw = kNone, open = kNone, mailings = kNone, entries = kNone, history = kNone;
    int invoices = 0;
    try {
        TDatos d(TDatos::Location{QString(), path, QString()});
        if (!d.crea()) {
            out() << "bench_party_window: cannot open " << path << ": " << d.lastError() << '\n';
            return 1;
        }
        installCommercialHooks();
        verifactu::installVerifactuHooks();
        registerPartyWindows();
        // The rows are added before any timing, so all five runs see the same customer and the
        // same page sizes.
        const int id = prepareCustomer(d, invoices);
        if (id <= 0)
            throw std::runtime_error("the database has no customer with invoices");
        if (invoices < kInvoices)
            out() << "# note: the busiest customer has " << invoices << " invoices, fewer than " << kInvoices << '\n';
        // Makes the page with that object name current, which is what fills it; if no page
        // matches, nothing changes and only the search is timed.
        const auto turnTo = [](TFClientes &w, const QString &name) {
            for (int i = 0; i < w.pageControl()->count(); ++i)
                if (w.pageControl()->widget(i)->objectName() == name)
                    w.pageControl()->setCurrentIndex(i);
        };
        for (int run = 0; run < kRuns; ++run) {
            best(raw, [&] {
                fb::Statement st(d.db(), QStringLiteral("SELECT * FROM CLIENTES WHERE ID = ?"));
                st.bind(0, id);
                st.execute();
                while (st.fetch()) {
                }
            });
            // A new window per run, deleted at the end of it, so each open and each page fill
            // starts without the previous run's window.
            auto *w = new TFClientes;
            best(open, [&] {
                w->abreRegistro(QString::number(id));
                w->show();
            });
            best(mailings, [&] { turnTo(*w, QStringLiteral("tsEnvios")); });
            best(entries, [&] { turnTo(*w, QStringLiteral("tsSeguimiento")); });
            best(history, [&] { turnTo(*w, QStringLiteral("tsVentas")); });
            // An empty or inactive sales grid counts as a problem for this run but the remaining
            // runs still go on.
            if (w->historyGrid()->dataset() == nullptr || !w->historyGrid()->dataset()->isActive()) {
                out() << "# problem: run " << run << ": the sales page was not filled\n";
                ++problems;
            }
            // A customer dataset left outside Browse is cancelled, so the next run's abreRegistro
            // starts from Browse.
            if (d.ZCli.state() != Dataset::State::Browse)
                d.ZCli.cancel();
            delete w;
        }
    } catch (const std::exception &e) {
        out() << "# problem: " << e.what() << '\n';
        ++problems;
    }
    out() << "# party-window: customer with " << invoices << " invoices, " << kEntries << " follow-up entries, "
          << kMailings << " mailings; raw row fetch " << figure(raw) << " ms\n";
    // Gives "-" when either figure is missing; raw is floored at 0.001 ms against division by
    // zero, e.g. open 12.0 over raw 0.4 prints "30.0".
    const auto ratio = [raw](double v) {
        return v == kNone || raw == kNone ? QStringLiteral("-") : QString::number(v / std::max(raw, 0.001), 'f', 1);
    };
    out() << "BENCH party-window-open " << figure(open) << " ms ratio=" << ratio(open) << " target=" << kOpenTarget
          << '\n';
    out() << "BENCH party-window-mailings " << figure(mailings) << " ms ratio=- target=" << kPageTarget << '\n';
    out() << "BENCH party-window-follow-up " << figure(entries) << " ms ratio=- target=" << kPageTarget << '\n';
    out() << "BENCH party-window-sales " << figure(history) << " ms ratio=- target=" << kPageTarget << '\n';
    if (problems > 0)
        out() << "# " << problems << " problem(s) above\n";
    out().flush();
    const bool over = open > kOpenTarget || mailings > kPageTarget || entries > kPageTarget || history > kPageTarget;
    if (over)
        out() << "# over target\n";
    // Fails on any counted problem or when open or the sales page was never measured, whatever the
    // targets say.
    return problems > 0 || open == kNone || history == kNone ? 1 : 0;
}
