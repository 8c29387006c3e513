// invoice-window: the invoice window on invoices of 1,000 lines: opening a stored one (loading
// header and lines and showing them), changing one quantity of a new one as the user types it (the
// whole invoice recomputed and the window repainted) and saving that new one with the window's OK,
// each in ms. The reference of the save is the same job without the window: the same new invoice
// saved through grabaFactura. Both saves are the ones the program makes, with the commercial and
// the VeriFactu hooks installed (the registration record is written in the same transaction).
//
// Usage: bench_invoice_window DATABASE   (a copy of the demo database; invoices are added)
//
// Best of five. A problem is printed, the figures that could be taken are given, and the exit
// status is 1: a run that cannot complete fails.
#include "WindowBench.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Money.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Totals.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "verifactu/VerifactuStore.h"
#include "windows/DocumentWindows.h"
#include "windows/LineGrid.h"
#include "windows/TFFacturaVenta.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTextStream>

#include <algorithm>
#include <limits>

using namespace quorvel;
using namespace windowbench;

namespace {

constexpr int kLines = 1000;
constexpr int kRuns = 5;
constexpr double kTarget = 100; // ms, for opening and for a recomputation

// An invoice of series A with 1,000 lines of varied quantities, prices, discounts and rates.
void buildInvoice()
{
    TDatos &d = *TDatos::instance();
    nuevaFac();
    d.ZCab.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente de prueba"));
    // Named with tax id and address: an invoice this size is no simplified one.
    d.ZCab.field(QStringLiteral("CIF")).setValue(QStringLiteral("B12345674"));
    d.ZCab.field(QStringLiteral("DOMICILIO")).setValue(QStringLiteral("Calle Mayor, 1"));
    d.ZCab.field(QStringLiteral("IVA")).setValue(1);
    Dataset &lines = d.ZLin;
    const double rates[] = {21, 10, 4, 0};
    lines.disableControls();
    for (int i = 0; i < kLines; ++i) {
        lines.append();
        lines.field(QStringLiteral("ARTICULO")).setValue(QStringLiteral("ART%1").arg(i % 97, 4, 10, QLatin1Char('0')));
        lines.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Artículo número %1").arg(i));
        lines.field(QStringLiteral("UNIDADES")).setValue(1 + i % 12);
        lines.field(QStringLiteral("PVP")).setValue(0.35 + (i % 250) * 1.17);
        lines.field(QStringLiteral("DTO")).setValue(double(i % 4 == 0 ? 5 : 0));
        lines.field(QStringLiteral("IVA")).setValue(rates[i % 4]);
        lines.post();
    }
    lines.enableControls();
    calculo();
}

} // namespace

int main(int argc, char **argv)
{
    windowbench::useOffscreen();
    QApplication app(argc, argv);
    int problems = 0;
    const QString path = windowbench::start(argc, argv, "bench_invoice_window", problems);
    if (path.isEmpty())
        return 2;
    double open = kNone, change = kNone, save = kNone, coreSave = kNone;
    try {
        TDatos d(TDatos::Location{QString(), path, QString()});
        if (!d.crea()) {
            out() << "bench_invoice_window: cannot open " << path << ": " << d.lastError() << '\n';
            return 1;
        }
        installCommercialHooks();
        verifactu::installVerifactuHooks();
        registerDocumentWindows();
        globals().roundingFactor = roundingFactorFrom(d.empresa(QStringLiteral("DECIMALES_B")));
        // The invoice every opening shows.
        buildInvoice();
        grabaFactura();
        const int id = d.ZCab.field(QStringLiteral("ID")).asInteger();
        for (int run = 0; run < kRuns; ++run) {
            buildInvoice();
            best(coreSave, [] { grabaFactura(); });

            TFFacturaVenta *w = nullptr;
            best(open, [&] {
                buscaFacturaV(id);
                w = new TFFacturaVenta;
                w->show();
            });
            delete w;

            // A new invoice in the window; the quantity of the line in the middle typed: the
            // field's text path recomputes.
            buildInvoice();
            w = new TFFacturaVenta;
            w->show();
            QApplication::processEvents();
            d.ZLin.first();
            d.ZLin.moveBy(kLines / 2);
            best(change, [&] {
                d.ZLin.edit();
                d.ZLin.field(QStringLiteral("UNIDADES")).setText(QString::number(2 + run));
            });
            best(save, [&] { w->btOk()->click(); });
            if (w->hayCambios() || d.ZCab.field(QStringLiteral("NUMERO")).asInteger() == 0) {
                out() << "# problem: run " << run << ": the invoice was not saved\n";
                ++problems;
            }
            delete w;
        }
    } catch (const std::exception &e) {
        out() << "# problem: " << e.what() << '\n';
        ++problems;
    }
    out() << "# invoice-window: " << kLines << " lines; open " << figure(open) << " ms; one quantity changed "
          << figure(change) << " ms; save " << figure(save) << " ms; the same save without the window "
          << figure(coreSave) << " ms\n";
    out() << "BENCH invoice-window-open " << figure(open) << " ms ratio=- target=" << kTarget << '\n';
    out() << "BENCH invoice-window-recompute " << figure(change) << " ms ratio=- target=" << kTarget << '\n';
    out() << "BENCH invoice-window-save " << figure(save) << " ms ratio="
          << (coreSave == kNone || save == kNone ? QStringLiteral("-")
                                                 : QString::number(save / std::max(coreSave, 0.001), 'f', 2))
          << " target=-\n";
    if (problems > 0)
        out() << "# " << problems << " problem(s) above\n";
    out().flush();
    return problems > 0 || open == kNone || save == kNone || coreSave == kNone ? 1 : 0;
}
