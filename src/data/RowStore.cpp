/*
 * Keeps the rows of a dataset column by column. reset gives each field type one storage kind, and
 * appendRow grows every column by one chunk of 4096 rows at a time. setValue and value convert
 * between QVariant and the typed arrays, with a bitmap marking nulls. Between beginLoad and
 * endLoad, String columns number their distinct texts unless the first 4096 values show mostly
 * different texts. Memo texts can wait as references until a reader turns them into text, and
 * sort, match and total work on the arrays without building QVariants.
 */
#include "RowStore.h"

#include <QDate>
#include <algorithm>

namespace quorvel {

namespace {

constexpr int kChunkShift = 12; // 4096 rows per chunk
constexpr int kChunkRows = 1 << kChunkShift;
// A row splits into chunk and offset: row 5000 is in chunk 5000 >> 12 = 1, at offset 5000 & 4095 =
// 904.
constexpr int kChunkMask = kChunkRows - 1;
// When the 4096th text has been numbered, a column with more than 2048 distinct texts goes back to
// plain storage.
constexpr int kCodeTrial = 4096;   // texts looked at before deciding whether numbering pays
constexpr int kMaxCodes = 1 << 20; // beyond this many distinct texts a column stores them plainly

// Values of one type in chunks of kChunkRows: growing never moves what is stored.
template <typename T>
class Chunks
{
public:
    T &operator[](int i) { return m_chunks[size_t(i >> kChunkShift)][i & kChunkMask]; }
    const T &operator[](int i) const { return m_chunks[size_t(i >> kChunkShift)][i & kChunkMask]; }
    // The trailing () value-initialises the chunk: zeros for numbers, empty QString and QVariant
    // for the others.
    void addChunk() { m_chunks.emplace_back(new T[kChunkRows]()); }
    void clear() { m_chunks.clear(); }
    bool isEmpty() const { return m_chunks.empty(); }

private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
};

// An invalid QVariant and a null one of any type are both stored as null.
bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

} // namespace

// One column of the store; of its typed arrays, only the one matching `kind` gets chunks, and memo
// columns also keep references.
struct RowStore::Column
{
    enum class Kind : quint8 { Int32, Int64, Real, Text, CodedText, Any };

    FieldType type;
    Kind kind;
    // One bit per row, 64 rows to a word; a set bit means null.
    std::vector<quint64> nullBits;
    Chunks<qint32> int32s; // Small, Integer, Bool; Date as its Julian day; CodedText: the number
    Chunks<qint64> int64s;
    Chunks<double> reals;
    Chunks<QString> texts;
    Chunks<QVariant> any;
    QStringList codes; // CodedText: each distinct text once
    QHash<QString, qint32> codeOf;
    // Code of the last text looked up, checked before the hash.
    qint32 lastCode = -1;
    // Counts down only on non-null values set while the column is numbered.
    int trial = -1; // texts still to look at before deciding; -1 when decided
    // Memo columns: texts still to read, by the reference they will be read with.
    mutable std::vector<quint64> deferredBits;
    Chunks<quint64> references;

    // Columns that are not Memo never size deferredBits, so the empty test keeps them from
    // indexing it.
    bool isDeferred(int row) const
    {
        return !deferredBits.empty() && (deferredBits[size_t(row >> 6)] >> (row & 63)) & 1;
    }
    void setDeferred(int row, bool on) const
    {
        quint64 &w = deferredBits[size_t(row >> 6)];
        const quint64 bit = quint64(1) << (row & 63);
        w = on ? (w | bit) : (w & ~bit);
    }

    bool isNull(int row) const { return (nullBits[size_t(row >> 6)] >> (row & 63)) & 1; }
    void setNull(int row, bool null)
    {
        quint64 &w = nullBits[size_t(row >> 6)];
        const quint64 bit = quint64(1) << (row & 63);
        w = null ? (w | bit) : (w & ~bit);
    }

    void addChunk(int chunkIndex)
    {
        // A chunk of rows starts null: bits for it are set as they are reached.
        const size_t words = size_t(chunkIndex + 1) * (kChunkRows / 64);
        // New words are all ones, so each row of the new chunk reads as null until a value is set.
        nullBits.resize(words, ~quint64(0));
        if (type == FieldType::Memo) {
            deferredBits.resize(words, 0);
            references.addChunk();
        }
        switch (kind) {
        case Kind::Int32:
        case Kind::CodedText:
            int32s.addChunk();
            break;
        case Kind::Int64:
            int64s.addChunk();
            break;
        case Kind::Real:
            reals.addChunk();
            break;
        case Kind::Text:
            texts.addChunk();
            break;
        case Kind::Any:
            any.addChunk();
            break;
        }
    }

    // Gives the number of a text, appending it to codes the first time it is seen, so codes only
    // grows while the column is numbered.
    qint32 codeFor(const QString &text)
    {
        // Rows read in order often repeat the text of the row before (a series, a customer).
        if (lastCode >= 0 && lastCode < codes.size() && codes[lastCode] == text)
            return lastCode;
        const auto it = codeOf.constFind(text);
        if (it != codeOf.constEnd())
            return lastCode = *it;
        const qint32 code = qint32(codes.size());
        codes.append(text);
        codeOf.insert(text, code);
        return lastCode = code;
    }

    // Back to one QString per row, for columns whose texts hardly repeat.
    void storePlainly(int rows, int chunks)
    {
        for (int c = 0; c < chunks; ++c)
            texts.addChunk();
        for (int r = 0; r < rows; ++r)
            if (!isNull(r))
                texts[r] = codes[int32s[r]];
        int32s.clear();
        codes.clear();
        codeOf.clear();
        kind = Kind::Text;
        trial = -1;
    }

    // Text of a non-null row of either text kind; callers check null first, since a null numbered
    // row's code may never have been set.
    const QString &text(int row) const { return kind == Kind::CodedText ? codes[int32s[row]] : texts[row]; }
};

RowStore::RowStore() = default;
RowStore::~RowStore() = default;

// Drops every row and its memory. Date lives as a Julian day in Int32, and types not listed here
// keep whole QVariants.
void RowStore::reset(const QVector<FieldType> &types)
{
    m_columns.clear();
    for (FieldType t : types) {
        auto c = std::make_unique<Column>();
        c->type = t;
        switch (t) {
        case FieldType::Small:
        case FieldType::Integer:
        case FieldType::Bool:
        case FieldType::Date:
            c->kind = Column::Kind::Int32;
            break;
        case FieldType::LargeInt:
            c->kind = Column::Kind::Int64;
            break;
        case FieldType::Double:
            c->kind = Column::Kind::Real;
            break;
        case FieldType::String:
        case FieldType::Memo:
            c->kind = Column::Kind::Text;
            break;
        default:
            c->kind = Column::Kind::Any;
            break;
        }
        m_columns.push_back(std::move(c));
    }
    m_rows = 0;
    m_capacity = 0;
}

void RowStore::clearRows()
{
    QVector<FieldType> types;
    for (const auto &c : m_columns)
        types.append(c->type);
    reset(types);
}

// Capacity is always a multiple of 4096: with 4096 rows stored, chunk 4096 >> 12 = 1 is added and
// capacity becomes 8192. The new row reads null in every column.
int RowStore::appendRow()
{
    if (m_rows == m_capacity) {
        const int chunk = m_capacity >> kChunkShift;
        for (auto &c : m_columns)
            c->addChunk(chunk);
        m_capacity += kChunkRows;
    }
    return m_rows++;
}

bool RowStore::isNull(int row, int column) const { return m_columns[size_t(column)]->isNull(row); }

// Const because reading a row may fill its memo text; the const_cast writes into the column's own
// storage. With no reader set, the text becomes empty.
void RowStore::resolve(const Column &c, int row, int column) const
{
    if (!c.isDeferred(row))
        return;
    // Read first: a failed read leaves the reference for the next try.
    QString text = m_memoReader ? m_memoReader(row, column, c.references[row]) : QString();
    const_cast<Column &>(c).texts[row] = std::move(text);
    c.setDeferred(row, false);
}

// Only for Memo columns, the only ones with reference chunks. The row reads non-null with an empty
// stored text until resolve fills it.
void RowStore::setDeferredMemo(int row, int column, quint64 reference)
{
    Column &c = *m_columns[size_t(column)];
    c.setNull(row, false);
    c.texts[row] = QString();
    c.references[row] = reference;
    c.setDeferred(row, true);
}

bool RowStore::isDeferred(int row, int column) const { return m_columns[size_t(column)]->isDeferred(row); }

// A null row gives an invalid QVariant. A Bool comes back as a bool from its stored 0 or 1, and a
// Date through its Julian day.
QVariant RowStore::value(int row, int column) const
{
    const Column &c = *m_columns[size_t(column)];
    if (c.isNull(row))
        return {};
    resolve(c, row, column);
    switch (c.kind) {
    case Column::Kind::Int32:
        if (c.type == FieldType::Date)
            return QDate::fromJulianDay(c.int32s[row]);
        if (c.type == FieldType::Bool)
            return c.int32s[row] != 0;
        return int(c.int32s[row]);
    case Column::Kind::Int64:
        return qint64(c.int64s[row]);
    case Column::Kind::Real:
        return c.reals[row];
    case Column::Kind::Text:
        return c.texts[row];
    case Column::Kind::CodedText:
        return c.codes[c.int32s[row]];
    case Column::Kind::Any:
        return c.any[row];
    }
    return {};
}

// A Date sets out to its Julian day but returns false, so totals skip dates. Text columns return
// false.
bool RowStore::number(int row, int column, double &out) const
{
    const Column &c = *m_columns[size_t(column)];
    if (c.isNull(row))
        return false;
    switch (c.kind) {
    case Column::Kind::Int32:
        out = c.int32s[row];
        return c.type != FieldType::Date;
    case Column::Kind::Int64:
        out = double(c.int64s[row]);
        return true;
    case Column::Kind::Real:
        out = c.reals[row];
        return true;
    case Column::Kind::Any: {
        bool ok = false;
        out = c.any[row].toDouble(&ok);
        return ok;
    }
    default:
        return false;
    }
}

// Any value set drops a pending memo reference, so a later read never calls the reader for it.
void RowStore::setValue(int row, int column, const QVariant &value)
{
    Column &c = *m_columns[size_t(column)];
    if (c.isDeferred(row))
        c.setDeferred(row, false);
    if (isNullValue(value)) {
        c.setNull(row, true);
        // Text and QVariant slots are emptied to free memory; numeric slots keep old values,
        // hidden by the null bit.
        if (c.kind == Column::Kind::Text)
            c.texts[row] = QString();
        else if (c.kind == Column::Kind::Any)
            c.any[row] = QVariant();
        return;
    }
    c.setNull(row, false);
    switch (c.kind) {
    case Column::Kind::Int32:
        if (c.type == FieldType::Date) {
            const QDate d = value.toDate();
            // A value that gives no valid date is stored as null.
            if (!d.isValid()) {
                c.setNull(row, true);
                return;
            }
            c.int32s[row] = qint32(d.toJulianDay());
        } else {
            c.int32s[row] = qint32(value.toLongLong());
        }
        break;
    case Column::Kind::Int64:
        c.int64s[row] = value.toLongLong();
        break;
    case Column::Kind::Real:
        c.reals[row] = value.toDouble();
        break;
    case Column::Kind::Text:
        c.texts[row] = value.toString();
        break;
    case Column::Kind::CodedText:
        c.int32s[row] = c.codeFor(value.toString());
        // Example: after 4096 numbered values, 3000 distinct texts exceed 2048 and the column goes
        // plain. With 200, it stays numbered and only the cap of 2^20 distinct texts can turn it
        // plain later.
        if (c.trial > 0 && --c.trial == 0 && c.codes.size() > kCodeTrial / 2)
            c.storePlainly(m_rows, m_capacity >> kChunkShift); // mostly distinct
        else if (c.codes.size() > kMaxCodes)
            c.storePlainly(m_rows, m_capacity >> kChunkShift);
        break;
    case Column::Kind::Any:
        c.any[row] = value;
        break;
    }
}

QVariantList RowStore::row(int row) const
{
    QVariantList out;
    out.reserve(columnCount());
    for (int i = 0; i < columnCount(); ++i)
        out.append(value(row, i));
    return out;
}

// Columns past the end of values keep what they held, and extra values are ignored.
void RowStore::setRow(int row, const QVariantList &values)
{
    for (int i = 0; i < columnCount() && i < values.size(); ++i)
        setValue(row, i, values[i]);
}

void RowStore::clearRow(int row)
{
    for (int i = 0; i < columnCount(); ++i)
        setValue(row, i, QVariant());
}

// Only an empty store may switch to numbering: rows already in plain texts would have no codes.
// Memo columns stay plain.
void RowStore::beginLoad()
{
    if (m_rows > 0)
        return;
    for (auto &c : m_columns) {
        if (c->type == FieldType::String) {
            c->kind = Column::Kind::CodedText;
            c->trial = kCodeTrial;
        }
    }
}

// Columns still numbered stay numbered; squeeze frees the list's unused room.
void RowStore::endLoad()
{
    for (auto &c : m_columns) {
        // Too few rows to tell: numbered texts cost little either way.
        c->trial = -1;
        c->codes.squeeze();
    }
}

// Nulls sort before any value. For the Any kind, values QVariant cannot order count as equal.
int RowStore::compare(int column, int a, int b, const QCollator &collator) const
{
    const Column &c = *m_columns[size_t(column)];
    const bool na = c.isNull(a), nb = c.isNull(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    resolve(c, a, column);
    resolve(c, b, column);
    switch (c.kind) {
    case Column::Kind::Int32: {
        const qint32 x = c.int32s[a], y = c.int32s[b];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Column::Kind::Int64: {
        const qint64 x = c.int64s[a], y = c.int64s[b];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Column::Kind::Real: {
        const double x = c.reals[a], y = c.reals[b];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Column::Kind::CodedText:
        // Same code means same text, so the collator is not asked.
        if (c.int32s[a] == c.int32s[b])
            return 0;
        [[fallthrough]];
    case Column::Kind::Text:
        return collator.compare(c.text(a), c.text(b));
    case Column::Kind::Any: {
        const QPartialOrdering o = QVariant::compare(c.any[a], c.any[b]);
        return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
    }
    }
    return 0;
}

// For a numbered column the collator runs over the distinct texts only, not over every pair of
// rows.
void RowStore::sort(QVector<int> &rows, int column, bool descending, const QCollator &collator) const
{
    const Column &c = *m_columns[size_t(column)];
    if (c.kind == Column::Kind::CodedText) {
        // Order the distinct texts once; rows then compare by rank.
        QVector<int> order(c.codes.size());
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](int x, int y) { return collator.compare(c.codes[x], c.codes[y]) < 0; });
        QVector<int> rank(order.size());
        // Texts the collator finds equal share a rank, so with a case-insensitive collator "abc"
        // and "ABC" sort as equals and keep their order.
        for (int i = 0, r = 0; i < order.size(); ++i) {
            if (i > 0 && collator.compare(c.codes[order[i - 1]], c.codes[order[i]]) != 0)
                ++r;
            rank[order[i]] = r;
        }
        // Null rows take rank -1: first when ascending, last when descending.
        auto key = [&](int row) { return c.isNull(row) ? -1 : rank[c.int32s[row]]; };
        std::stable_sort(rows.begin(), rows.end(),
                         [&](int a, int b) { return descending ? key(a) > key(b) : key(a) < key(b); });
        return;
    }
    const auto before = [&](int a, int b) {
        const int r = compare(column, a, b, collator);
        return descending ? r > 0 : r < 0;
    };
    // Rows read in the order asked of the database are mostly in it already: one pass tells,
    // where a sort of a million texts by the collator takes seconds.
    if (std::is_sorted(rows.begin(), rows.end(), before))
        return;
    std::stable_sort(rows.begin(), rows.end(), before);
}

// Looks at each distinct text once up front; the returned test then costs one lookup per row. It
// holds the column by reference, while the shared hits vector lives as long as the test.
std::function<bool(int)> RowStore::matchTest(int column, const QString &value, bool caseInsensitive, bool partial) const
{
    const Column &c = *m_columns[size_t(column)];
    if (c.kind != Column::Kind::CodedText)
        return {};
    const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    auto hits = std::make_shared<std::vector<char>>(size_t(c.codes.size()));
    for (int i = 0; i < c.codes.size(); ++i)
        (*hits)[size_t(i)] = (partial ? c.codes[i].startsWith(value, cs) : c.codes[i].compare(value, cs) == 0) ? 1 : 0;
    // As matches(): a null row passes only an empty value looked for as a beginning.
    const bool nullPasses = partial && value.isEmpty();
    return [&c, hits, nullPasses](int row) { return c.isNull(row) ? nullPasses : (*hits)[size_t(c.int32s[row])] != 0; };
}

bool RowStore::isTextColumn(int column) const
{
    const Column::Kind k = m_columns[size_t(column)]->kind;
    return k == Column::Kind::Text || k == Column::Kind::CodedText;
}

// Entries already set in hits stay set, so calls on several columns mark rows matching any of
// them. emptyMatches is how a null row fares.
bool RowStore::markTextMatches(int column, const std::function<bool(const QString &)> &test,
                               std::vector<char> &hits) const
{
    const Column &c = *m_columns[size_t(column)];
    const char emptyMatches = test(QString()) ? 1 : 0;
    if (c.kind == Column::Kind::CodedText) {
        std::vector<char> codeHits(size_t(c.codes.size()));
        for (int i = 0; i < c.codes.size(); ++i)
            codeHits[size_t(i)] = test(c.codes[i]) ? 1 : 0;
        for (int r = 0; r < m_rows; ++r)
            if (!hits[size_t(r)] && (c.isNull(r) ? emptyMatches : codeHits[size_t(c.int32s[r])]))
                hits[size_t(r)] = 1;
        return true;
    }
    if (c.kind != Column::Kind::Text)
        return false;
    for (int r = 0; r < m_rows; ++r) {
        if (hits[size_t(r)])
            continue;
        if (c.isNull(r)) {
            hits[size_t(r)] = emptyMatches;
            continue;
        }
        resolve(c, r, column);
        hits[size_t(r)] = test(c.texts[r]) ? 1 : 0;
    }
    return true;
}

RowStore::NumberTotal RowStore::total(int column, const std::vector<char> &rows) const
{
    NumberTotal t;
    // An empty rows vector means every stored row; otherwise it has one entry per stored row.
    const bool every = rows.empty();
    for (int r = 0; r < m_rows; ++r) {
        double d = 0;
        // Nulls, dates and values that are not numbers are skipped; with none counted, min stays
        // +infinity and max −infinity.
        if ((every || rows[size_t(r)]) && number(r, column, d)) {
            t.sum += d;
            t.min = std::min(t.min, d);
            t.max = std::max(t.max, d);
            ++t.count;
        }
    }
    return t;
}

// A null search value matches only null rows. A null text row also matches an empty text looked
// for as a beginning.
bool RowStore::matches(int row, int column, const QVariant &value, bool caseInsensitive, bool partial) const
{
    const Column &c = *m_columns[size_t(column)];
    const bool null = isNullValue(value);
    if (c.isNull(row))
        return null || ((c.kind == Column::Kind::Text || c.kind == Column::Kind::CodedText) && partial &&
                        value.toString().isEmpty());
    if (null)
        return false;
    resolve(c, row, column);
    switch (c.kind) {
    case Column::Kind::Int32:
        if (c.type == FieldType::Date)
            return c.int32s[row] == value.toDate().toJulianDay();
        return c.int32s[row] == value.toLongLong();
    case Column::Kind::Int64:
        return c.int64s[row] == value.toLongLong();
    case Column::Kind::Real:
        // Doubles must be exactly equal.
        return c.reals[row] == value.toDouble();
    case Column::Kind::Text:
    case Column::Kind::CodedText: {
        const QString &s = c.text(row);
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return partial ? s.startsWith(value.toString(), cs) : s.compare(value.toString(), cs) == 0;
    }
    case Column::Kind::Any:
        return c.any[row] == value;
    }
    return false;
}

} // namespace quorvel
