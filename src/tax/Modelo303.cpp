/*
 * Works out the figures of the quarterly VAT return from the books. It reads the box rules valid
 * for the year in ID order, then reads the quarter's sales and then its expenses, passing each of
 * the four rate slots of every document to Books. Books puts each slot in the boxes of the first
 * rule that matches it, keeps each document's share per box, and collects rates that no rule
 * places. finish() must run once, after both books are read, to show every box and set the totals
 * 27, 45 and 46; documentsOf later rebuilds one row per document from those per-box lists.
 */
#include "Modelo303.h"

#include "base/Decimal.h"
#include "data/fb/Statement.h"

#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

namespace {

// One box-table row. When anyRate is set, TIPO was null and the rule matches a slot at any rate of
// its book and tax.
struct BoxRule
{
    char book;
    QString tax;
    bool anyRate;
    Decimal rate;
    QString baseBox;
    QString quotaBox;
};

// The ID order matters because slot() uses the first rule that matches.
QList<BoxRule> boxRules(fb::Connection &c, int year)
{
    QList<BoxRule> rules;
    fb::Statement st(c,
                     QStringLiteral("SELECT LIBRO, CONCEPTO, TIPO, CASILLA_BASE, CASILLA_CUOTA FROM MODELO303_CASILLAS "
                                    "WHERE DESDE <= :ANIO AND (HASTA IS NULL OR HASTA >= :ANIO) ORDER BY ID"));
    st.bind(QStringLiteral("ANIO"), year);
    st.execute();
    while (st.fetch()) {
        BoxRule r;
        // The appended zero byte makes an empty LIBRO yield '\0' instead of reading past the end;
        // only the first character counts.
        r.book = st.value(0).toString().trimmed().toLatin1().append(char(0)).at(0);
        r.tax = st.value(1).toString().trimmed().toUpper();
        r.anyRate = st.isNull(2);
        r.rate = Decimal::fromVariant(st.value(2));
        r.baseBox = st.value(3).toString().trimmed();
        r.quotaBox = st.value(4).toString().trimmed();
        rules.append(r);
    }
    return rules;
}

// Rounds to cents, scales by 100 and parses the Decimal's text as an integer, e.g. 121.5 gives
// 12150.
qint64 cents(const QVariant &stored)
{
    const Decimal d = Decimal::fromVariant(stored).roundedCents() * Decimal(100);
    return d.toString().toLongLong();
}

class Books
{
public:
    Books(QList<BoxRule> rules, Modelo303Result &result) : m_rules(std::move(rules)), m_r(result) {}

    // One slot of a document: its base and quota at a rate, for VAT or for the surcharge.
    void slot(const Box303Entry &doc, const QString &tax, const QVariant &rateValue, qint64 base, qint64 quota)
    {
        // Skips empty slots so they add no document row and no unplaced entry.
        if (base == 0 && quota == 0)
            return;
        const Decimal rate = Decimal::fromVariant(rateValue);
        for (const BoxRule &rule : m_rules) {
            if (rule.book != doc.book || rule.tax != tax || (!rule.anyRate && !(rule.rate == rate)))
                continue;
            // An any-rate rule meeting a 0 % slot drops it entirely, so it is neither boxed nor
            // reported.
            if (rule.anyRate && rate.isZero())
                return; // nothing to deduct at 0 %
            add(rule.baseBox, doc, base);
            add(rule.quotaBox, doc, quota);
            return;
        }
        if (doc.book == 'E' && tax == QLatin1String("IVA") && rate.isZero())
            return; // exempt, not subject or reverse charge: each line carries its cause
        // Unplaced amounts are grouped by book, tax and rate; documents counts slots, so one
        // document with two such slots counts twice.
        for (Unplaced303 &u : m_r.unplaced) {
            if (u.book == doc.book && u.tax == tax && Decimal::fromDouble(u.rate) == rate) {
                u.baseCents += base;
                u.quotaCents += quota;
                ++u.documents;
                return;
            }
        }
        m_r.unplaced.append(Unplaced303{doc.book, tax, rate.toDouble(), base, quota, 1});
    }

    // Every box of the table shows, also at 0; the totals add the quota boxes of each book.
    void finish()
    {
        // Totals: output takes the quota boxes of book 'E', deductible those of every other book.
        qint64 output = 0, deductible = 0;
        QStringList counted;
        for (const BoxRule &rule : m_rules) {
            // Adding 0 creates the box at zero when no document reached it.
            m_r.boxes[rule.baseBox] += 0;
            m_r.boxes[rule.quotaBox] += 0;
            // A quota box named by several rules is counted once, on the side of the first rule
            // that names it.
            if (counted.contains(rule.quotaBox))
                continue;
            counted << rule.quotaBox;
            m_r.quotaBoxes.insert(rule.quotaBox);
            (rule.book == 'E' ? output : deductible) += m_r.boxes.value(rule.quotaBox);
        }
        // These writes replace any value a rule may have put in boxes 27, 45 or 46.
        m_r.boxes[QStringLiteral("27")] = output;
        m_r.boxes[QStringLiteral("45")] = deductible;
        // For example, 27 = 2100 and 45 = 800 give 46 = 1300 cents.
        m_r.boxes[QStringLiteral("46")] = output - deductible;
    }

    const QList<BoxRule> &rules() const { return m_rules; }

private:
    // Slots of one document arrive one after another, so merging with the last entry is enough to
    // give one row per document in each box.
    void add(const QString &box, const Box303Entry &doc, qint64 amount)
    {
        m_r.boxes[box] += amount;
        QList<Box303Entry> &docs = m_r.documents[box];
        if (!docs.isEmpty() && docs.last().book == doc.book && docs.last().id == doc.id) {
            docs.last().cents += amount;
            return;
        }
        Box303Entry e = doc;
        e.cents = amount;
        docs.append(e);
    }

    QList<BoxRule> m_rules;
    Modelo303Result &m_r;
};

// Builds each slot's column group: with base "BASED" and the surcharge, slot 1 is "BASED1, IVA1,
// IMPIVA1, RE1, IMPRE1", five columns; without it, three.
QString slotColumns(const char *base, bool surcharge)
{
    QStringList cols;
    for (int n = 1; n <= 4; ++n) {
        cols << QStringLiteral("%1%2, IVA%2, IMPIVA%2").arg(QLatin1String(base)).arg(n);
        if (surcharge)
            cols << QStringLiteral("RE%1, IMPRE%1").arg(n);
    }
    return cols.join(QStringLiteral(", "));
}

void readBook(fb::Connection &c, Books &books, bool sales, const QDate &from, const QDate &to)
{
    const QString sql =
        sales ? QStringLiteral("SELECT ID, NUMDOCU, FECHA, NOMBRE, %1 FROM VENTAS "
                               "WHERE FECHA BETWEEN ? AND ? AND %2 ORDER BY FECHA, ID")
                    .arg(slotColumns("BASED", true), QLatin1String(kVatSalesCondition))
              : QStringLiteral("SELECT ID, REFERENCIA, FECHA, NOMBRE, %1 FROM GASTOS "
                               "WHERE FECHA BETWEEN ? AND ? ORDER BY FECHA, ID")
                    .arg(slotColumns("BASE", false));
    fb::Statement st(c, sql);
    st.bind(0, from);
    st.bind(1, to);
    st.execute();
    // The width must match slotColumns: 5 columns per slot for sales, 3 for expenses.
    const int width = sales ? 5 : 3;
    while (st.fetch()) {
        Box303Entry doc;
        doc.book = sales ? 'E' : 'R';
        doc.id = st.value(0).toInt();
        doc.numdocu = st.value(1).toString();
        doc.fecha = st.value(2).toDate();
        doc.nombre = st.value(3).toString();
        for (int n = 0; n < 4; ++n) {
            // Slots start after the four fixed columns; the sales slot n = 1 uses columns 9 to 13.
            const int at = 4 + n * width;
            const qint64 base = cents(st.value(at));
            books.slot(doc, QStringLiteral("IVA"), st.value(at + 1), base, cents(st.value(at + 2)));
            // The surcharge takes the VAT base only when a surcharge amount is stored; otherwise
            // base and quota are both zero and slot() ignores it.
            if (sales)
                books.slot(doc, QStringLiteral("RE"), st.value(at + 3), st.value(at + 4).toDouble() != 0 ? base : 0,
                           cents(st.value(at + 4)));
        }
    }
}

} // namespace

QList<Box303Entry> Modelo303Result::documentsOf(const QString &number) const
{
    const bool output = number == QLatin1String("27");
    const bool deductible = number == QLatin1String("45");
    if (!output && !deductible && number != QLatin1String("46"))
        return documents.value(number);
    // A total: each document once, with the quota it brings to the total.
    QList<Box303Entry> out;
    // Maps (book, id) to the document's row in out, so its quotas from several boxes add into one
    // row.
    QHash<QPair<char, int>, int> at;
    for (auto it = documents.begin(); it != documents.end(); ++it) {
        if (!quotaBoxes.contains(it.key()))
            continue;
        for (const Box303Entry &e : it.value()) {
            // 27 keeps only sales, 45 only expenses, 46 keeps both.
            if ((output && e.book != 'E') || (deductible && e.book != 'R'))
                continue;
            const auto key = qMakePair(e.book, e.id);
            if (const auto found = at.constFind(key); found != at.constEnd()) {
                out[*found].cents += e.cents;
            } else {
                at.insert(key, out.size());
                out.append(e);
            }
        }
    }
    // Orders by date, then by book, then by id.
    std::sort(out.begin(), out.end(), [](const Box303Entry &a, const Box303Entry &b) {
        return a.fecha != b.fecha ? a.fecha < b.fecha : (a.book != b.book ? a.book < b.book : a.id < b.id);
    });
    return out;
}

Modelo303Result modelo303(fb::Connection &connection, int year, int quarter)
{
    if (quarter < 1 || quarter > 4)
        throw std::invalid_argument("quarter out of 1..4");
    Modelo303Result r;
    r.year = year;
    r.quarter = quarter;
    Books books(boxRules(connection, year), r);
    // The quarter's first month is 3q − 2: quarter 3 gives 1 July to 30 September.
    const QDate from(year, 3 * quarter - 2, 1);
    const QDate to = from.addMonths(3).addDays(-1);
    readBook(connection, books, true, from, to);
    readBook(connection, books, false, from, to);
    books.finish();
    return r;
}

} // namespace quorvel
