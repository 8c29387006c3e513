#pragma once

#include "data/DatabaseCreator.h"
#include "data/fb/Connection.h"
#include "data/fb/Statement.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <random>

namespace quorvel {

namespace demo {
class Dice;
}

// Fills a freshly created database with the demo company's parties (customers, suppliers, other
// contacts), products, bank accounts and follow-up entries. Its documents are made afterwards by
// the commercial core through the program's own operations (core/DemoDocuments.h), carrying on
// from the random stream returned here, where the parties left it: one seeded stream makes the
// whole company, whichever layer makes which part.
demo::Dice fillDemoData(fb::Connection &connection, const ProgressFn &progress = {});

namespace demo {

// mt19937 is the same on every platform; the distributions of <random> are not, so the few
// the demo needs are written out here.
class Dice
{
public:
    explicit Dice(unsigned seed) : m_gen(seed) {}

    int between(int lo, int hi) { return lo + int(m_gen() % unsigned(hi - lo + 1)); }
    bool chance(double p) { return double(m_gen()) / 4294967296.0 < p; }
    double money(int loCents, int hiCents) { return between(loCents, hiCents) / 100.0; }
    QString digits(int count);
    template <typename T>
    const T &pick(const QList<T> &list)
    {
        return list[between(0, int(list.size()) - 1)];
    }

private:
    std::mt19937 m_gen;
};

// The day itself, or the Monday after when it falls on a weekend.
QDate workingDay(QDate day);

// The demo suppliers in the order they are made, which is the order of their codes.
enum class Supplier
{
    Paper,
    Computers,
    Furniture,
    Coffee,
    Books,
    Landlord,
    Power,
    Phone,
    Adviser,
    Insurer
};
inline constexpr int kSupplierCount = 10;

// How a demo supplier numbers its invoices: the text in front of its references.
QString referencePrefix(Supplier supplier);

// A prepared INSERT of the given columns, bound by column name and run once per row.
class Inserter
{
public:
    Inserter(fb::Connection &c, const QString &table, const QStringList &columns);
    void set(const QString &column, const QVariant &value);
    void run();

private:
    fb::Statement m_st;
    QHash<QString, int> m_index;
};

// Identifiers from the database's counters (NEW_ID).
class IdSource
{
public:
    explicit IdSource(fb::Connection &c);
    int next(const QString &counter);

private:
    fb::Statement m_st;
};

} // namespace demo

} // namespace quorvel
