#include "Totals.h"

#include "base/Money.h"
#include "data/Dataset.h"
#include "data/TDatos.h"
#include "base/Globals.h"
#include "base/ModuleRegistry.h"

#include <QCursor>
#include <QGuiApplication>

namespace quorvel {

// Every amount is worked in exact decimal on the figure each stored double prints as, rounded
// with exact halves to even (line amounts to the company's decimals, taxes and totals to cents),
// and stored as the double nearest the result.

namespace {

using D = Decimal;

D dec(double x) { return D::fromDouble(x); }

// What both kinds of document share once the slot bases after the discount and the taxable
// total are known; the discount amount is the caller's.
void finishHeader(DocumentTotals &t, const D &basedes)
{
    t.basedes = basedes.toDouble();
    D impiva[4];
    for (int n = 3; n >= 0; --n) {
        impiva[n] = dec(t.based[n]).percent(dec(t.iva[n])).roundedCents();
        t.impiva[n] = impiva[n].toDouble();
    }
    t.impivaTotal = (impiva[0] + impiva[1] + impiva[2] + impiva[3]).toDouble();
    const D impirpf = basedes.percent(dec(t.irpf)).roundedCents();
    t.impirpf = impirpf.toDouble();
    D sum = basedes;
    D impre;
    for (int n = 3; n >= 0; --n) {
        sum += impiva[n];
        sum += dec(t.impre[n]);
        impre += dec(t.impre[n]);
    }
    t.impreTotal = impre.toDouble();
    t.total = (sum - impirpf).roundedCents().toDouble();
}

} // namespace

double lineTotal(const DocumentLine &line, int factor)
{
    if (!line.pvp)
        return line.total;
    const int places = placesOfFactor(factor);
    const D pvp = dec(*line.pvp);
    const D net = line.dto != 0 ? (pvp - pvp.percent(dec(line.dto))).rounded(places) : pvp;
    return (line.unidades != 0 ? (net * dec(line.unidades)).rounded(places) : net).toDouble();
}

int roundingFactor(int decimals) { return roundingFactorFrom(decimals); }

void computeSalesTotals(DocumentTotals &t, QList<DocumentLine> &lines, int factor)
{
    D base[4];
    for (DocumentLine &line : lines) {
        if (line.pvp)
            line.total = lineTotal(line, factor);
        // Exact match from the last slot back: a rate held by two slots goes to the higher one.
        const double rate = line.iva.value_or(0);
        for (int n = 3; n >= 0; --n) {
            if (rate == t.iva[n]) {
                base[n] += dec(line.total);
                break;
            }
        }
    }
    for (int n = 0; n < 4; ++n)
        t.base[n] = base[n].toDouble();
    t.baseTotal = (base[0] + base[1] + base[2] + base[3]).toDouble();
    // A sales invoice prints each slot's base after the discount and its surcharge in cents, and
    // its total must be the sum of what it prints (the registration record adds the same
    // figures): so those are rounded before anything is added up.
    const D dto = dec(t.dto);
    D based[4];
    D basedSum;
    for (int n = 3; n >= 0; --n) {
        based[n] = (base[n] - base[n].percent(dto)).roundedCents();
        t.based[n] = based[n].toDouble();
        basedSum += based[n];
    }
    for (int n = 0; n < 4; ++n)
        t.impre[n] = t.recargo && n < 3 ? based[n].percent(dec(t.re[n])).roundedCents().toDouble() : 0.0;
    // The printed discount is what the slots lost, so lines − discount + charges = taxable total.
    t.impdto = (base[0] + base[1] + base[2] + base[3] - basedSum).roundedCents().toDouble();
    finishHeader(t, basedSum + dec(t.gasto1).roundedCents() + dec(t.gasto2).roundedCents());
}

void computeExpenseTotals(DocumentTotals &t)
{
    t.baseTotal = (dec(t.base[0]) + dec(t.base[1]) + dec(t.base[2]) + dec(t.base[3])).toDouble();
    // The discount of an expense lowers the taxable total only; the slots keep their bases.
    const D discount = dec(t.dto).rounded(4);
    for (int n = 0; n < 4; ++n)
        t.based[n] = t.base[n];
    const D base = dec(t.baseTotal);
    t.impdto = base.percent(dec(t.dto)).roundedCents().toDouble();
    finishHeader(t, (base + dec(t.gasto1) + dec(t.gasto2)) - base.percent(discount));
}


// ---------------------------------------------------------------------------------------------
// Over the data module's datasets.

namespace {

double num(Dataset &ds, const QString &name) { return ds.field(name).asFloat(); }

QString slot(const char *prefix, int n) { return QString::fromLatin1(prefix) + QString::number(n + 1); }

void setIfPresent(Dataset &ds, const QString &name, double value)
{
    if (Field *f = ds.findField(name))
        f->setValue(value);
}

// Display off and wait cursor for the length of a computation; on the way out (also when it
// fails) the current line is found again and the display comes back.
class Busy
{
public:
    Busy(Dataset &header, Dataset *lines) : m_header(header), m_lines(lines)
    {
        m_header.disableControls();
        if (m_lines)
            m_lines->disableControls();
        m_cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
        if (m_cursor)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~Busy()
    {
        if (m_lines) {
            try {
                if (!m_mark.isNull() && m_lines->bookmarkValid(m_mark))
                    m_lines->gotoBookmark(m_mark);
            } catch (...) {
                // The failure that brought us here is the one the caller must see.
            }
            m_lines->enableControls();
        }
        m_header.enableControls();
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

    void remember() { m_mark = m_lines->bookmark(); }

private:
    Dataset &m_header;
    Dataset *m_lines;
    Bookmark m_mark;
    bool m_cursor = false;
};

void readHeader(Dataset &h, DocumentTotals &t)
{
    for (int n = 0; n < 4; ++n) {
        t.iva[n] = num(h, slot("IVA", n));
        t.re[n] = num(h, slot("RE", n));
    }
    t.dto = num(h, QStringLiteral("DTO"));
    t.irpf = num(h, QStringLiteral("IRPF"));
    t.gasto1 = num(h, QStringLiteral("GASTO1"));
    t.gasto2 = num(h, QStringLiteral("GASTO2"));
}

void writeHeader(Dataset &h, const DocumentTotals &t, bool withSurcharge)
{
    for (int n = 0; n < 4; ++n) {
        h.field(slot("BASE", n)).setValue(t.base[n]);
        setIfPresent(h, slot("BASED", n), t.based[n]);
        h.field(slot("IMPIVA", n)).setValue(t.impiva[n]);
        if (withSurcharge)
            h.field(slot("IMPRE", n)).setValue(t.impre[n]);
    }
    h.field(QStringLiteral("BASE")).setValue(t.baseTotal);
    h.field(QStringLiteral("BASEDES")).setValue(t.basedes);
    h.field(QStringLiteral("IMPIVA")).setValue(t.impivaTotal);
    // The window shows the surcharge total beside the VAT total; TOTAL includes it.
    if (withSurcharge)
        setIfPresent(h, QStringLiteral("IMPRE"), t.impreTotal);
    h.field(QStringLiteral("IMPDTO")).setValue(t.impdto);
    h.field(QStringLiteral("IMPIRPF")).setValue(t.impirpf);
    h.field(QStringLiteral("TOTAL")).setValue(t.total);
}

void salesDocument(Dataset &header, Dataset &lines)
{
    const int factor = globals().roundingFactor;
    Busy busy(header, &lines);
    if (lines.isEditing())
        lines.post();
    busy.remember();

    if (!header.isEditing())
        header.edit();
    DocumentTotals t;
    readHeader(header, t);
    t.recargo = header.field(QStringLiteral("RECARGO")).asInteger() == 1;

    // Every line once, in the order the user sees them: the rows are taken first (a posted line
    // may move in a sorted view), with any filter lifted so a hidden line still counts.
    const bool wasFiltered = lines.filtered();
    lines.setFiltered(false);
    QList<Bookmark> rows;
    rows.reserve(lines.recordCount());
    for (int r = 0; r < lines.recordCount(); ++r)
        rows.append(lines.bookmarkAt(r));
    QList<DocumentLine> docLines;
    docLines.reserve(rows.size());
    int k = 0;
    try {
        for (const Bookmark &row : rows) {
            lines.gotoBookmark(row);
            lines.edit();
            lines.field(QStringLiteral("ORDEN")).setValue(++k);
            DocumentLine line;
            line.unidades = num(lines, QStringLiteral("UNIDADES"));
            line.dto = num(lines, QStringLiteral("DTO"));
            line.total = num(lines, QStringLiteral("TOTAL"));
            if (const Field &pvp = lines.field(QStringLiteral("PVP")); !pvp.isNull())
                line.pvp = pvp.asFloat();
            if (const Field &iva = lines.field(QStringLiteral("IVA")); !iva.isNull())
                line.iva = iva.asFloat();
            if (line.pvp) {
                line.total = lineTotal(line, factor);
                lines.field(QStringLiteral("TOTAL")).setValue(line.total);
            }
            lines.post();
            docLines.append(line);
        }
    } catch (...) {
        lines.setFiltered(wasFiltered);
        throw;
    }
    lines.setFiltered(wasFiltered);
    computeSalesTotals(t, docLines, factor);
    writeHeader(header, t, true);
}

// On the way out of a computation (also a failed one), once the display is back: the open
// window of the document, if any, is asked to show the new figures.
class RefreshWindow
{
public:
    RefreshWindow(const Dataset &header, const char *kind, const char *window)
        : m_header(header), m_kind(kind), m_window(window)
    {
    }
    ~RefreshWindow()
    {
        try {
            if (m_header.isActive() && m_header.field(QStringLiteral("TIPO")).asString() == QLatin1String(m_kind))
                refreshOpenWindow(QString::fromLatin1(m_window));
        } catch (...) {
            // The computation's own failure, if any, is the one the caller must see.
        }
    }
    RefreshWindow(const RefreshWindow &) = delete;
    RefreshWindow &operator=(const RefreshWindow &) = delete;

private:
    const Dataset &m_header;
    const char *m_kind;
    const char *m_window;
};

} // namespace

void calculo()
{
    TDatos &d = datos();
    RefreshWindow refresh(d.ZCab, "FV", "TFFacturaVenta");
    salesDocument(d.ZCab, d.ZLin);
}

void calculoPresupuestos()
{
    TDatos &d = datos();
    RefreshWindow refresh(d.ZPres, "PV", "TFPresupuestoVenta");
    salesDocument(d.ZPres, d.ZLinPres);
}

void calculoGastos()
{
    Dataset &g = datos().ZGasto;
    Busy busy(g, nullptr);
    if (!g.isEditing())
        g.edit();
    DocumentTotals t;
    readHeader(g, t);
    for (int n = 0; n < 4; ++n) {
        t.base[n] = num(g, slot("BASE", n));
        t.impre[n] = num(g, slot("IMPRE", n));
    }
    computeExpenseTotals(t);
    writeHeader(g, t, false);
}

} // namespace quorvel
