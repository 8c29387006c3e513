#pragma once

#include "Field.h"

#include <QCollator>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace quorvel {

// The rows of a dataset, kept column by column in typed arrays: a 100,000-row list costs a
// fraction of what one QVariant per value would. Arrays grow in fixed chunks, so loading never
// copies what it has already stored. Text columns whose values repeat (a series, a country, a
// customer's name on each of its invoices) keep each distinct text once and a number per row.
// Rows are numbered as they are added and never move; the dataset keeps the order it shows on
// top of these numbers.
class RowStore
{
public:
    RowStore();
    ~RowStore();
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    void reset(const QVector<FieldType> &types);
    void clearRows();
    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rows; }

    int appendRow(); // every value null
    bool isNull(int row, int column) const;
    QVariant value(int row, int column) const;
    // A numeric value as a double without making a QVariant; false when null or not a number.
    bool number(int row, int column, double &out) const;
    void setValue(int row, int column, const QVariant &value); // already of the column's type
    QVariantList row(int row) const;
    void setRow(int row, const QVariantList &values);
    void clearRow(int row); // frees what the row holds

    // A long text kept by reference until it is first read: `reader` turns the reference (of
    // that row and column) into the text. A value set afterwards replaces the reference.
    using MemoReader = std::function<QString(int row, int column, quint64 reference)>;
    void setMemoReader(MemoReader reader) { m_memoReader = std::move(reader); }
    void setDeferredMemo(int row, int column, quint64 reference);
    bool isDeferred(int row, int column) const;

    // Loading decides which text columns repeat enough to be kept as numbered texts.
    void beginLoad();
    void endLoad();

    // Ordering of two rows on a column (nulls first); texts by the collator.
    int compare(int column, int a, int b, const QCollator &collator) const;
    // Stable sort of store rows on a column.
    void sort(QVector<int> &rows, int column, bool descending, const QCollator &collator) const;
    // A row's value against a search value of the column's type.
    bool matches(int row, int column, const QVariant &value, bool caseInsensitive, bool partial) const;

    // Marks in `hits` (one entry per stored row, already sized) the rows whose text in a text
    // column passes `test`, a null one as empty text. Where the column numbers its texts each
    // distinct text is asked once; the rows are walked in stored order, which keeps a pass over
    // a million of them in the processor's cache. Long texts not read yet are read. False for a
    // column of another kind.
    bool markTextMatches(int column, const std::function<bool(const QString &)> &test,
                         std::vector<char> &hits) const;
    // `matches` for every row at once where the column numbers its texts: each distinct text is
    // compared once. Empty for a column of another kind. Valid while no rows are added.
    std::function<bool(int row)> matchTest(int column, const QString &value, bool caseInsensitive, bool partial) const;
    // Whether a column holds texts (numbered or not).
    bool isTextColumn(int column) const;

    // Sum, count, least and greatest of a numeric column over the stored rows marked in `rows`
    // (every row when it is empty), walked in stored order.
    struct NumberTotal
    {
        double sum = 0;
        double min = std::numeric_limits<double>::infinity();
        double max = -std::numeric_limits<double>::infinity();
        int count = 0;
    };
    NumberTotal total(int column, const std::vector<char> &rows) const;

private:
    struct Column;
    void resolve(const Column &c, int row, int column) const; // a deferred text read now
    MemoReader m_memoReader;
    std::vector<std::unique_ptr<Column>> m_columns;
    int m_rows = 0;
    int m_capacity = 0;
};

} // namespace quorvel
