#include "Dataset.h"

#include "data/SqlText.h"
#include "data/fb/Connection.h"
#include "data/fb/Statement.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace quorvel {

// ---------------------------------------------------------------------------------------------
// Failure codes

namespace {

// Engine codes (ibase.h) of the failures the report tells apart.
constexpr long kLockConflict = 335544345;          // isc_lock_conflict
constexpr long kDeadlock = 335544336;              // isc_deadlock
constexpr long kLockTimeout = 335544510;           // isc_lock_timeout
constexpr long kConcurrentTransaction = 335544878; // isc_concurrent_transaction
constexpr long kUniqueKeyViolation = 335544665;    // isc_unique_key_violation
constexpr long kNoDuplicates = 335544349;          // isc_no_dup
constexpr int kSqlDuplicate = -803;

} // namespace

long mapFailureCode(const fb::DbError &error)
{
    if (error.hasCode(failure::Changed))
        return failure::Changed;
    for (long code : {kLockConflict, fb::kUpdateConflict, kDeadlock, kLockTimeout, kConcurrentTransaction})
        if (error.hasCode(code))
            return failure::Locked;
    if (error.hasCode(kUniqueKeyViolation) || error.hasCode(kNoDuplicates) || error.sqlCode() == kSqlDuplicate)
        return failure::Duplicate;
    return error.gdsCode();
}

fb::DbError changedByAnotherUser() { return fb::DbError(txt(3012), failure::Changed); }

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

FieldType fieldTypeOf(const fb::ColumnInfo &c)
{
    switch (c.type) {
    case fb::ColumnType::String:
        return FieldType::String;
    case fb::ColumnType::Small:
        return FieldType::Small;
    case fb::ColumnType::Integer:
        return FieldType::Integer;
    case fb::ColumnType::BigInt:
        return FieldType::LargeInt;
    case fb::ColumnType::Double:
    case fb::ColumnType::Numeric:
        return FieldType::Double;
    case fb::ColumnType::Date:
        return FieldType::Date;
    case fb::ColumnType::Time:
        return FieldType::Time;
    case fb::ColumnType::DateTime:
        return FieldType::DateTime;
    case fb::ColumnType::Memo:
        return FieldType::Memo;
    case fb::ColumnType::Blob:
        return FieldType::Blob;
    case fb::ColumnType::Boolean:
        return FieldType::Bool;
    case fb::ColumnType::Unknown:
        break;
    }
    return FieldType::String;
}

// Identifiers come from the engine's own description; quoting keeps odd names working (and lower
// case, which an unquoted name would lose).
QString quoted(const QString &name)
{
    if (sql::isPlainIdentifier(name) && name == name.toUpper())
        return name;
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The table named after the first FROM outside parentheses, literals and comments.
QString tableAfterFrom(const QString &sql)
{
    const int n = sql.size();
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n && !(sql[j] == c && (j + 1 >= n || sql[j + 1] != c)))
                j += (sql[j] == c) ? 2 : 1;
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int j = sql.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int j = sql.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? n : j + 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (c == QLatin1Char('F') || c == QLatin1Char('f')) &&
                   sql.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_'))) &&
                   (i + 4 < n && sql[i + 4].isSpace())) {
            int j = i + 4;
            while (j < n && sql[j].isSpace())
                ++j;
            if (j < n && sql[j] == QLatin1Char('"')) {
                const int end = sql.indexOf(QLatin1Char('"'), j + 1);
                return end < 0 ? QString() : sql.mid(j + 1, end - j - 1);
            }
            int k = j;
            while (k < n && (sql[k].isLetterOrNumber() || sql[k] == QLatin1Char('_') || sql[k] == QLatin1Char('$')))
                ++k;
            return sql.mid(j, k - j).toUpper();
        }
    }
    return {};
}

bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb)
        return na == nb;
    return a == b;
}

// Memos up to this many characters are compared as a text parameter; longer ones (and binary
// data) travel as a blob, which costs the client a blob of its own per save.
constexpr int kShortMemo = 1000;

// Appends the condition "this column still holds the value read", for every kind of column. The
// engine compares texts and blobs with trailing blanks (zero bytes for binary data) ignored, so
// the length is compared too; it keeps times in tenths of a millisecond where the row holds
// milliseconds, so a time or date-time matches the millisecond it was read as; an exact numeric
// is compared with its decimal value, not the double it was read as.
void appendUnchanged(const Field &f, const QString &column, const QVariant &v, QStringList &parts, QVariantList &params)
{
    if (isNullValue(v)) {
        parts.append(column + QStringLiteral(" IS NULL"));
        return;
    }
    switch (f.type()) {
    case FieldType::Memo: {
        const QString text = v.toString();
        parts.append(QStringLiteral("CHAR_LENGTH(%1) = ?").arg(column));
        params.append(qint64(text.toUcs4().size()));
        parts.append(text.size() <= kShortMemo
                         ? QStringLiteral("%1 = CAST(? AS VARCHAR(%2) CHARACTER SET UTF8)").arg(column).arg(kShortMemo)
                         : column + QStringLiteral(" = ?"));
        params.append(text);
        return;
    }
    case FieldType::Blob: {
        const QByteArray bytes = v.toByteArray();
        parts.append(QStringLiteral("OCTET_LENGTH(%1) = ?").arg(column));
        params.append(qint64(bytes.size()));
        parts.append(column + QStringLiteral(" = ?"));
        params.append(bytes);
        return;
    }
    case FieldType::String: {
        // Blanks at the end of a variable-length text are part of it: a change that only adds or
        // takes them off is a change. The length counts characters, as the engine does, and
        // only in a character set that tells characters from bytes.
        const QString text = v.toString();
        parts.append(column + QStringLiteral(" = ?"));
        params.append(text);
        if (!f.isPadded() && f.charSet() > fb::charset::Octets) {
            parts.append(QStringLiteral("CHAR_LENGTH(%1) = ?").arg(column));
            params.append(qint64(text.toUcs4().size()));
        }
        return;
    }
    case FieldType::Time: {
        const QTime t = v.toTime();
        parts.append(column + QStringLiteral(" >= ?"));
        params.append(t);
        if (t.msecsSinceStartOfDay() < 24 * 3600 * 1000 - 1) { // the last millisecond has no next
            parts.append(column + QStringLiteral(" < ?"));
            params.append(t.addMSecs(1));
        }
        return;
    }
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        parts.append(column + QStringLiteral(" >= ?"));
        params.append(dt);
        parts.append(column + QStringLiteral(" < ?"));
        // The date and time as they read, whatever the local zone does at that moment.
        params.append(QDateTime(dt.date(), dt.time(), Qt::UTC).addMSecs(1));
        return;
    }
    default:
        if (f.scale() > 0) {
            parts.append(QStringLiteral("%1 = CAST(? AS NUMERIC(18, %2))").arg(column).arg(f.scale()));
            params.append(QString::number(v.toDouble(), 'f', f.scale()));
            return;
        }
        parts.append(column + QStringLiteral(" = ?"));
        params.append(v);
        return;
    }
}

// Keeps a value that a handler set aside (the field a filter reads) while it runs.
class ProbeGuard
{
public:
    ProbeGuard(int &probe, int row) : m_probe(probe), m_saved(probe) { m_probe = row; }
    ~ProbeGuard() { m_probe = m_saved; }

private:
    int &m_probe;
    int m_saved;
};

constexpr int kWriteCacheSize = 32;

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and settings

Dataset::Dataset(fb::Connection *connection, Kind kind, const QString &name)
    : m_connection(connection), m_kind(kind), m_name(name)
{}

Dataset::~Dataset()
{
    const QList<DatasetObserver *> observers = m_observers;
    for (DatasetObserver *o : observers)
        o->datasetChanged(*this, {DatasetChange::Destroyed});
}

void Dataset::setSql(const QStringList &lines)
{
    close();
    m_sql = lines;
    m_select.reset();
    m_writes.clear();
    m_primaryKeyRead = false;
}

void Dataset::setParam(const QString &name, const QVariant &value) { m_params.insert(name.toUpper(), value); }

QVariant Dataset::param(const QString &name) const { return m_params.value(name.toUpper()); }

void Dataset::setStoredProcName(const QString &procedure)
{
    close();
    m_procName = procedure.trimmed().toUpper();
    m_procInputs.clear();
    m_sql.clear();
    m_select.reset();
}

QString Dataset::updateTable() const
{
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    return tableAfterFrom(sqlText());
}

void Dataset::setUpdateTable(const QString &table)
{
    m_updateTable = table.trimmed().toUpper();
    m_primaryKeyRead = false;
    m_writes.clear();
}

QStringList Dataset::keyFields() const { return m_keySet ? m_keyFields : effectiveKey(); }

void Dataset::setKeyFields(const QStringList &fields)
{
    m_keyFields.clear();
    for (const QString &f : fields)
        m_keyFields.append(f.trimmed().toUpper());
    m_keySet = true;
    m_writes.clear();
}

void Dataset::setCachedUpdates(bool on)
{
    if (on == m_cached)
        return;
    if (!on && updatesPending())
        throw DatasetError(QStringLiteral("%1 tiene cambios pendientes de grabar").arg(m_name));
    m_cached = on;
}

// ---------------------------------------------------------------------------------------------
// Fields

Field *Dataset::findField(const QString &name) const
{
    const auto it = m_fieldIndex.constFind(name.toUpper());
    return it == m_fieldIndex.constEnd() ? nullptr : m_fields[size_t(*it)].get();
}

Field &Dataset::field(const QString &name) const
{
    if (Field *f = findField(name))
        return *f;
    throw DatasetError(QStringLiteral("%1: no existe el campo %2").arg(m_name, name));
}

Field &Dataset::addField(const QString &name, FieldType type, int size, bool required)
{
    if (isActive())
        throw DatasetError(QStringLiteral("%1: no se pueden declarar campos con el conjunto abierto").arg(m_name));
    Field *f = findField(name);
    if (!f) {
        m_fields.push_back(std::unique_ptr<Field>(new Field(this, name, type, size)));
        f = m_fields.back().get();
        f->m_index = int(m_fields.size()) - 1;
        m_fieldIndex.insert(name.toUpper(), f->m_index);
    }
    f->m_type = type;
    f->m_size = size;
    f->m_required = required;
    f->m_declared = true;
    f->m_alignment = (f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    return *f;
}

void Dataset::clearFields()
{
    if (isActive())
        throw DatasetError(QStringLiteral("%1: no se pueden quitar campos con el conjunto abierto").arg(m_name));
    m_fields.clear();
    m_fieldIndex.clear();
}

void Dataset::createFields()
{
    if (m_kind == Kind::Memory || isActive())
        return;
    if (m_kind == Kind::StoredProc) {
        if (!m_select)
            m_select = std::make_unique<fb::Statement>(*m_connection, procedureText());
        bindFields(m_select->columns());
        return;
    }
    bindFields(selectStatement().columns());
}

// Matches the query's columns with the fields: a field of the same name keeps its settings;
// a column without one gets a new field; fields no longer selected go (declared ones must be).
void Dataset::bindFields(const QVector<fb::ColumnInfo> &columns)
{
    QSet<QString> names;
    for (const fb::ColumnInfo &c : columns)
        names.insert(c.name.toUpper());
    for (const auto &f : m_fields)
        if (f->m_declared && !names.contains(f->m_name.toUpper()))
            throw DatasetError(QStringLiteral("%1: el campo %2 no está en la consulta").arg(m_name, f->m_name));

    const QString table = m_kind == Kind::Query ? updateTable() : QString();
    QSet<QString> written; // a column selected twice is written once
    std::vector<std::unique_ptr<Field>> fields;
    fields.reserve(size_t(columns.size()));
    for (const fb::ColumnInfo &c : columns) {
        std::unique_ptr<Field> f;
        const auto it = m_fieldIndex.constFind(c.name.toUpper());
        if (it != m_fieldIndex.constEnd() && m_fields[size_t(*it)])
            f = std::move(m_fields[size_t(*it)]);
        const bool fresh = !f;
        if (fresh)
            f.reset(new Field(this, c.name, fieldTypeOf(c), c.size));
        f->m_type = fieldTypeOf(c);
        f->m_size = c.size;
        f->m_scale = c.scale;
        f->m_charSet = c.charSet;
        f->m_padded = c.padded;
        f->m_relation = c.relation;
        f->m_column = c.field;
        f->m_updatable = !table.isEmpty() && !c.field.isEmpty() &&
                         c.relation.compare(table, Qt::CaseInsensitive) == 0 && !written.contains(c.field);
        if (f->m_updatable)
            written.insert(c.field);
        if (fresh) {
            f->m_required = f->m_updatable && !c.nullable;
            f->m_alignment = (f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        }
        f->m_index = int(fields.size());
        fields.push_back(std::move(f));
    }
    m_fields = std::move(fields);
    m_fieldIndex.clear();
    for (const auto &f : m_fields)
        m_fieldIndex.insert(f->m_name.toUpper(), f->m_index);
}

// ---------------------------------------------------------------------------------------------
// Open and close

fb::Statement &Dataset::selectStatement()
{
    if (!m_connection)
        throw DatasetError(QStringLiteral("%1 no tiene conexión").arg(m_name));
    if (m_sql.join(QString()).trimmed().isEmpty())
        throw DatasetError(QStringLiteral("%1 no tiene consulta").arg(m_name));
    if (!m_select)
        m_select = std::make_unique<fb::Statement>(*m_connection, sqlText());
    return *m_select;
}

bool Dataset::fetchRows(fb::Statement &st, int limit)
{
    const int columns = st.columnCount();
    const int from = m_store.rowCount();
    if (from == 0)
        m_store.beginLoad();
    int read = 0;
    bool more = false;
    try {
        while (true) {
            if (limit >= 0 && read >= limit) {
                more = true;
                break;
            }
            if (!st.fetch())
                break;
            const int row = m_store.appendRow();
            for (int i = 0; i < columns; ++i)
                m_store.setValue(row, i, st.value(i));
            ++read;
        }
    } catch (...) {
        m_store.endLoad();
        if (from == 0)
            m_store.clearRows(); // a first read that failed leaves nothing half read
        m_fetchPending = false;
        throw;
    }
    if (!more)
        m_store.endLoad();
    m_fetchPending = more;
    return more;
}

void Dataset::runQuery(bool keepFields, int limit)
{
    stopFetching();
    fb::Statement &st = selectStatement();
    const QStringList &names = st.parameterNames();
    for (int i = 0; i < names.size(); ++i)
        st.bind(i, names[i].isEmpty() ? QVariant() : m_params.value(names[i]));
    if (!keepFields)
        bindFields(st.columns());
    QVector<FieldType> types;
    for (const auto &f : m_fields)
        types.append(f->m_type);
    st.execute(); // a query that fails leaves the rows read before as they were
    m_store.reset(types);
    fetchRows(st, limit);
}

void Dataset::stopFetching()
{
    if (!m_fetchPending)
        return;
    m_fetchPending = false;
    m_store.endLoad();
    if (m_select)
        m_select->close();
}

void Dataset::openPartial(int firstRows)
{
    if (isActive())
        return;
    if (m_kind != Kind::Query && m_kind != Kind::ReadOnlyQuery) {
        open();
        return;
    }
    if (beforeOpen)
        beforeOpen(*this);
    notify(DatasetChange::AboutToReset);
    try {
        runQuery(false, qMax(1, firstRows));
    } catch (...) {
        notify(DatasetChange::Reset);
        throw;
    }
    opened();
}

// Rows the store gained from `from` on join the rows shown: at the end when nothing orders or
// filters them, else by rebuilding the order.
void Dataset::appendStoreRows(int from)
{
    const int rows = m_store.rowCount();
    if (rows <= from)
        return;
    m_base.reserve(rows);
    for (int r = from; r < rows; ++r)
        m_base.append(r);
    m_deleted.resize(size_t(rows), false);
    m_viewPos.resize(size_t(rows), -1);
    const bool ordered = !m_sortField.isEmpty() || (m_filtered && (m_filter || !m_fieldFilters.isEmpty()));
    if (ordered || m_state == State::Insert) {
        notify(DatasetChange::AboutToReset);
        rebuildView();
        notify(DatasetChange::Reset);
        return;
    }
    const int first = int(m_view.size());
    const int count = rows - from;
    if (m_disabled == 0) {
        for (DatasetObserver *o : QList<DatasetObserver *>(m_observers))
            o->datasetChanged(*this, {DatasetChange::AboutToAppendRows, first, count});
    } else {
        m_missedChanges = true;
    }
    m_view.reserve(first + count);
    for (int r = from; r < rows; ++r) {
        m_viewPos[size_t(r)] = int(m_view.size());
        m_view.append(r);
    }
    if (m_cursor < 0) {
        m_cursor = 0;
        m_bof = true;
    }
    m_eof = false;
    if (m_disabled == 0) {
        for (DatasetObserver *o : QList<DatasetObserver *>(m_observers))
            o->datasetChanged(*this, {DatasetChange::RowsAppended, first, count});
    }
}

int Dataset::fetchMore(int rows)
{
    if (!m_fetchPending || !m_select || !isActive())
        return 0;
    const int from = m_store.rowCount();
    try {
        fetchRows(*m_select, rows <= 0 ? -1 : rows);
    } catch (...) {
        appendStoreRows(from); // what was read before the failure stays
        throw;
    }
    appendStoreRows(from);
    return m_store.rowCount() - from;
}

void Dataset::fetchAll()
{
    if (!m_fetchPending || m_inFetchAll)
        return;
    m_inFetchAll = true;
    try {
        fetchMore(0);
    } catch (...) {
        m_inFetchAll = false;
        throw;
    }
    m_inFetchAll = false;
}

bool Dataset::reloadRow(const QString &keyField, const QVariant &key)
{
    checkActive();
    if (m_kind != Kind::Query && m_kind != Kind::ReadOnlyQuery)
        throw DatasetError(QStringLiteral("%1: solo una consulta relee una fila").arg(m_name));
    fetchAll();
    checkBrowseMode();
    const Field &keyF = field(keyField);
    // The dataset's own query as a derived table keeps its condition and its columns.
    fb::Statement st(*m_connection,
                     QStringLiteral("SELECT * FROM (%1) Q_ WHERE Q_.%2 = :KEY_").arg(sqlText(), keyF.name()));
    const QStringList &names = st.parameterNames();
    for (int i = 0; i < names.size(); ++i)
        st.bind(i, names[i].compare(QLatin1String("KEY_"), Qt::CaseInsensitive) == 0
                       ? key
                       : (names[i].isEmpty() ? QVariant() : m_params.value(names[i])));
    st.execute();
    const bool found = st.fetch();
    QVariantList values;
    if (found)
        for (int i = 0; i < fieldCount() && i < st.columnCount(); ++i)
            values.append(m_fields[size_t(i)]->convert(st.value(i)));
    st.close();

    QVariant wanted;
    try {
        wanted = keyF.convert(key);
    } catch (const FieldValueError &) {
        return false;
    }
    int storeRow = -1;
    for (int r : std::as_const(m_base)) {
        if (!m_deleted[size_t(r)] && m_store.matches(r, keyF.index(), wanted, false, false)) {
            storeRow = r;
            break;
        }
    }
    if (storeRow >= 0 && found) {
        m_store.setRow(storeRow, values);
        const int v = m_viewPos[size_t(storeRow)];
        if (!m_sortField.isEmpty() || m_filtered) {
            notify(DatasetChange::AboutToReset);
            rebuildView();
            notify(DatasetChange::Reset);
        } else if (v >= 0) {
            notify(DatasetChange::RowChanged, v);
        }
    } else if (storeRow >= 0) {
        const int v = m_viewPos[size_t(storeRow)];
        m_deleted[size_t(storeRow)] = true;
        if (v >= 0) {
            notify(DatasetChange::AboutToRemoveRow, v);
            m_view.remove(v);
            for (int i = v; i < m_view.size(); ++i)
                m_viewPos[size_t(m_view[i])] = i;
            m_viewPos[size_t(storeRow)] = -1;
            if (m_cursor >= m_view.size())
                m_cursor = int(m_view.size()) - 1;
            m_eof = m_view.isEmpty();
            notify(DatasetChange::RowRemoved, v);
        }
    } else if (found) {
        const int row = m_store.appendRow();
        m_store.setRow(row, values);
        appendStoreRows(row);
    }
    if (found)
        locate(keyF.name(), key);
    scrolled();
    return found;
}

void Dataset::resetRows()
{
    const int rows = m_store.rowCount();
    m_base.resize(rows);
    for (int i = 0; i < rows; ++i)
        m_base[i] = i;
    m_deleted.assign(size_t(rows), false);
    m_viewPos.assign(size_t(rows), -1);
    m_pending.clear();
    m_pendingOf.clear();
    ++m_generation;
    m_cursor = -1;
    rebuildView();
}

// What every way of opening ends with: the rows read, on the first one, the handlers told.
void Dataset::opened()
{
    resetRows();
    m_state = State::Browse;
    moveTo(m_view.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.isEmpty();
    notify(DatasetChange::Reset);
    if (onStateChange)
        onStateChange(*this);
    if (afterOpen)
        afterOpen(*this);
    scrolled();
}

void Dataset::open()
{
    if (isActive())
        return;
    if (m_kind == Kind::StoredProc) {
        execProc();
        return;
    }
    if (beforeOpen)
        beforeOpen(*this);
    notify(DatasetChange::AboutToReset);
    try {
        if (m_kind == Kind::Memory) {
            if (m_fields.empty())
                throw DatasetError(QStringLiteral("%1 no tiene campos").arg(m_name));
            QVector<FieldType> types;
            for (const auto &f : m_fields)
                types.append(f->m_type);
            m_store.reset(types);
        } else {
            runQuery(false);
        }
    } catch (...) {
        notify(DatasetChange::Reset);
        throw;
    }
    opened();
}

bool Dataset::hasUnsavedChanges() const
{
    return isActive() && ((!m_pending.isEmpty() && !m_logApplied) || (isEditing() && m_modified));
}

void Dataset::closeDiscarding()
{
    if (!isActive())
        return;
    cancel();
    cancelUpdates();
    close();
}

void Dataset::close()
{
    if (!isActive())
        return;
    if (hasUnsavedChanges())
        throw UnsavedChangesError(
            QStringLiteral("%1 tiene cambios sin guardar: guárdelos o descártelos antes de cerrar").arg(m_name));
    if (beforeClose)
        beforeClose(*this);
    stopFetching();
    notify(DatasetChange::AboutToReset);
    m_buffer.clear();
    m_old.clear();
    m_insertAt = -1;
    m_modified = false;
    m_store.clearRows();
    m_base.clear();
    m_view.clear();
    m_viewPos.clear();
    m_deleted.clear();
    m_pending.clear();
    m_pendingOf.clear();
    m_logApplied = false;
    m_cursor = -1;
    m_bof = m_eof = true;
    m_state = State::Inactive;
    ++m_generation;
    notify(DatasetChange::Reset);
    if (onStateChange)
        onStateChange(*this);
    if (afterClose)
        afterClose(*this);
}

void Dataset::refresh()
{
    checkActive();
    if (m_kind == Kind::Memory || m_kind == Kind::StoredProc)
        return;
    checkBrowseMode();
    if (updatesPending())
        throw DatasetError(QStringLiteral("%1 tiene cambios pendientes de grabar").arg(m_name));
    stopFetching();
    rereadRows();
}

// Runs the query again and goes back to the current row by its key (else to the same place);
// false when the row had a key and is no longer there.
bool Dataset::rereadRows()
{
    // Where to come back: the current row's key, else its number.
    QList<int> keyColumns;
    QVariantList keyValues;
    const QStringList key = m_keySet                ? m_keyFields
                            : m_kind == Kind::Query ? effectiveKey()
                                                    : QStringList{QStringLiteral("ID")};
    const int row = currentRow();
    for (const QString &k : key) {
        const Field *f = findField(k);
        if (!f || row < 0) {
            keyColumns.clear();
            break;
        }
        keyColumns.append(f->index());
        keyValues.append(m_store.value(row, f->index()));
    }
    const int oldCursor = m_cursor;

    notify(DatasetChange::AboutToReset);
    try {
        runQuery(true);
    } catch (...) {
        // The rows are gone with the failed read; the dataset is closed rather than half full.
        m_state = State::Inactive;
        m_store.clearRows();
        resetRows();
        notify(DatasetChange::Reset);
        if (onStateChange)
            onStateChange(*this);
        throw;
    }
    resetRows();
    int target = -1;
    if (!keyColumns.isEmpty()) {
        for (int i = 0; i < m_view.size() && target < 0; ++i) {
            bool all = true;
            for (int k = 0; k < keyColumns.size() && all; ++k)
                all = m_store.matches(m_view[i], keyColumns[k], keyValues[k], false, false);
            if (all)
                target = i;
        }
    }
    const bool found = target >= 0 || keyColumns.isEmpty();
    if (target < 0 && !m_view.isEmpty())
        target = qBound(0, oldCursor, int(m_view.size()) - 1);
    moveTo(target);
    m_bof = m_eof = m_view.isEmpty();
    notify(DatasetChange::Reset);
    scrolled();
    return found;
}

void Dataset::emptyTable()
{
    checkActive();
    if (isEditing()) {
        m_buffer.clear();
        m_old.clear();
        m_insertAt = -1;
        m_modified = false;
        m_state = State::Browse;
    }
    notify(DatasetChange::AboutToReset);
    m_store.clearRows();
    resetRows();
    m_bof = m_eof = true;
    notify(DatasetChange::Reset);
    scrolled();
}

// ---------------------------------------------------------------------------------------------
// Stored procedures

QString Dataset::procedureText()
{
    if (m_procName.isEmpty())
        return sqlText();
    if (!m_connection)
        throw DatasetError(QStringLiteral("%1 no tiene conexión").arg(m_name));
    m_procInputs.clear();
    fb::Statement st(*m_connection, QStringLiteral("SELECT TRIM(RDB$PARAMETER_NAME) FROM RDB$PROCEDURE_PARAMETERS "
                                                   "WHERE RDB$PROCEDURE_NAME = ? AND RDB$PARAMETER_TYPE = 0 "
                                                   "ORDER BY RDB$PARAMETER_NUMBER"));
    st.bind(0, m_procName);
    st.execute();
    while (st.fetch())
        m_procInputs.append(st.value(0).toString());
    QString text = QStringLiteral("EXECUTE PROCEDURE ") + quoted(m_procName);
    if (!m_procInputs.isEmpty()) {
        QStringList marks;
        for (int i = 0; i < m_procInputs.size(); ++i)
            marks.append(QStringLiteral("?"));
        text += QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return text;
}

void Dataset::execProc()
{
    if (m_kind != Kind::StoredProc)
        throw DatasetError(QStringLiteral("%1 no es una llamada a procedimiento").arg(m_name));
    if (!m_connection)
        throw DatasetError(QStringLiteral("%1 no tiene conexión").arg(m_name));
    close();
    if (!m_select)
        m_select = std::make_unique<fb::Statement>(*m_connection, procedureText());
    fb::Statement &st = *m_select;
    const QStringList &names = st.parameterNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString name = !names[i].isEmpty() ? names[i] : m_procInputs.value(i);
        st.bind(i, m_params.value(name));
    }
    bindFields(st.columns());
    QVector<FieldType> types;
    for (const auto &f : m_fields)
        types.append(f->m_type);
    m_store.reset(types);
    st.execute();
    if (st.fetch()) {
        const int row = m_store.appendRow();
        for (int i = 0; i < st.columnCount(); ++i) {
            const QVariant v = st.value(i);
            m_store.setValue(row, i, v);
            m_params.insert(st.columns()[i].name.toUpper(), v);
        }
    }
    st.close();
    notify(DatasetChange::AboutToReset);
    resetRows();
    m_state = State::Browse;
    moveTo(m_view.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.isEmpty();
    notify(DatasetChange::Reset);
}

// ---------------------------------------------------------------------------------------------
// State, notifications, field access

void Dataset::checkActive() const
{
    if (!isActive())
        throw DatasetError(QStringLiteral("%1 está cerrado").arg(m_name));
}

void Dataset::checkEditable() const
{
    if (!isEditable())
        throw DatasetError(QStringLiteral("%1 es de solo lectura").arg(m_name));
}

void Dataset::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    notify(DatasetChange::StateChanged, currentViewRow());
    if (onStateChange)
        onStateChange(*this);
}

void Dataset::notify(DatasetChange::Kind kind, int row)
{
    if (m_disabled > 0) {
        m_missedChanges = true;
        return;
    }
    const QList<DatasetObserver *> observers = m_observers;
    for (DatasetObserver *o : observers)
        o->datasetChanged(*this, {kind, row});
}

void Dataset::dataChanged(Field *field)
{
    notify(DatasetChange::RowChanged, currentViewRow());
    if (onDataChange)
        onDataChange(*this, field);
}

int Dataset::currentRow() const
{
    if (m_probe >= 0)
        return m_probe;
    if (m_cursor < 0 || m_cursor >= m_view.size())
        return -1;
    return m_view[m_cursor];
}

int Dataset::currentViewRow() const { return m_state == State::Insert ? m_insertAt : m_cursor; }

QVariant Dataset::currentValue(int field) const
{
    if (m_probe >= 0)
        return m_store.value(m_probe, field);
    if (isEditing())
        return m_buffer.value(field);
    const int row = currentRow();
    return row < 0 ? QVariant() : m_store.value(row, field);
}

QVariant Dataset::currentOldValue(int field) const
{
    if (m_state == State::Edit)
        return m_old.value(field);
    if (m_state == State::Insert)
        return {};
    return currentValue(field);
}

void Dataset::beginFieldWrite(const Field &field)
{
    checkActive();
    if (field.readOnly())
        throw DatasetError(QStringLiteral("%1: el campo %2 es de solo lectura").arg(m_name, field.displayLabel()));
    if (m_state == State::Browse) {
        checkEditable();
        edit();
    }
}

void Dataset::storeFieldValue(Field &field, const QVariant &value)
{
    m_buffer[field.index()] = value;
    m_modified = true;
    if (field.onChange)
        field.onChange(field);
    dataChanged(&field);
}

QVariant Dataset::viewValue(int row, int field) const
{
    if (m_state == State::Insert) {
        if (row == m_insertAt)
            return m_buffer.value(field);
        if (row > m_insertAt)
            --row;
    } else if (m_state == State::Edit && row == m_cursor) {
        return m_buffer.value(field);
    }
    if (row < 0 || row >= m_view.size() || field < 0 || field >= fieldCount())
        return {};
    return m_store.value(m_view[row], field);
}

// ---------------------------------------------------------------------------------------------
// Navigation

void Dataset::scrolled()
{
    notify(DatasetChange::CurrentChanged, currentViewRow());
    if (afterScroll)
        afterScroll(*this);
    if (onDataChange)
        onDataChange(*this, nullptr);
}

void Dataset::first()
{
    checkActive();
    checkBrowseMode();
    if (beforeScroll)
        beforeScroll(*this);
    moveTo(m_view.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.isEmpty();
    scrolled();
}

void Dataset::last()
{
    checkActive();
    fetchAll();
    checkBrowseMode();
    if (beforeScroll)
        beforeScroll(*this);
    moveTo(int(m_view.size()) - 1);
    m_eof = true;
    m_bof = m_view.isEmpty();
    scrolled();
}

void Dataset::next()
{
    checkActive();
    checkBrowseMode();
    if (m_cursor + 1 >= m_view.size() && m_fetchPending)
        fetchMore(1000);
    if (m_cursor + 1 >= m_view.size()) {
        m_eof = true;
        return;
    }
    if (beforeScroll)
        beforeScroll(*this);
    moveTo(m_cursor + 1);
    m_bof = m_eof = false;
    scrolled();
}

void Dataset::prior()
{
    checkActive();
    checkBrowseMode();
    if (m_cursor <= 0) {
        m_bof = true;
        return;
    }
    if (beforeScroll)
        beforeScroll(*this);
    moveTo(m_cursor - 1);
    m_bof = m_eof = false;
    scrolled();
}

int Dataset::moveBy(int distance)
{
    checkActive();
    if (distance > 0)
        fetchAll();
    checkBrowseMode();
    if (m_view.isEmpty())
        return 0;
    const int target = qBound(0, m_cursor + distance, int(m_view.size()) - 1);
    const int moved = target - m_cursor;
    m_eof = distance > 0 && moved < distance;
    m_bof = distance < 0 && moved > distance;
    if (moved != 0) {
        if (beforeScroll)
            beforeScroll(*this);
        moveTo(target);
        scrolled();
    }
    return moved;
}

int Dataset::recNo() const
{
    if (m_state == State::Insert)
        return m_insertAt + 1;
    return m_cursor < 0 ? 0 : m_cursor + 1;
}

void Dataset::setRecNo(int recNo)
{
    checkActive();
    fetchAll();
    checkBrowseMode();
    if (m_view.isEmpty())
        return;
    const int target = qBound(0, recNo - 1, int(m_view.size()) - 1);
    if (target == m_cursor)
        return;
    if (beforeScroll)
        beforeScroll(*this);
    moveTo(target);
    m_bof = m_eof = false;
    scrolled();
}

bool Dataset::locate(const QString &fields, const QVariant &value, int options)
{
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() > 1 && value.typeId() == QMetaType::QVariantList)
        return locate(fields, value.toList(), options);
    return locate(fields, QVariantList{value}, options);
}

bool Dataset::locate(const QString &fields, const QVariantList &values, int options)
{
    checkActive();
    fetchAll();
    checkBrowseMode();
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw DatasetError(QStringLiteral("%1: %2 campos y %3 valores en la búsqueda")
                               .arg(m_name)
                               .arg(names.size())
                               .arg(values.size()));
    QList<int> columns;
    QVariantList wanted;
    for (int i = 0; i < names.size(); ++i) {
        const Field &f = field(names[i].trimmed());
        columns.append(f.index());
        if (f.isText() || isNullValue(values[i])) {
            wanted.append(isNullValue(values[i]) ? QVariant() : QVariant(values[i].toString()));
            continue;
        }
        try {
            wanted.append(f.convert(values[i]));
        } catch (const FieldValueError &) {
            return false; // a value the field cannot hold matches no row
        }
    }
    const bool caseInsensitive = options & CaseInsensitive;
    const bool partial = options & Partial;
    for (int v = 0; v < m_view.size(); ++v) {
        const int row = m_view[v];
        bool all = true;
        for (int k = 0; k < columns.size() && all; ++k)
            all = m_store.matches(row, columns[k], wanted[k], caseInsensitive, partial);
        if (all) {
            if (v != m_cursor && beforeScroll)
                beforeScroll(*this);
            moveTo(v);
            m_bof = m_eof = false;
            scrolled();
            return true;
        }
    }
    return false;
}

QVariant Dataset::lookup(const QString &keyFields, const QVariant &keyValue, const QString &resultField) const
{
    if (!isActive())
        return {};
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QVariantList values = names.size() > 1 ? keyValue.toList() : QVariantList{keyValue};
    if (values.size() != names.size())
        return {};
    QList<int> columns;
    QVariantList wanted;
    for (int i = 0; i < names.size(); ++i) {
        const Field &f = field(names[i].trimmed());
        columns.append(f.index());
        try {
            wanted.append(f.isText() ? QVariant(values[i].toString()) : f.convert(values[i]));
        } catch (const FieldValueError &) {
            return {};
        }
    }
    const int result = field(resultField).index();
    for (int row : m_view) {
        bool all = true;
        for (int k = 0; k < columns.size() && all; ++k)
            all = m_store.matches(row, columns[k], wanted[k], false, false);
        if (all)
            return m_store.value(row, result);
    }
    return {};
}

Bookmark Dataset::bookmarkAt(int viewRow) const
{
    if (m_state == State::Insert) {
        if (viewRow == m_insertAt)
            return {};
        if (viewRow > m_insertAt)
            --viewRow;
    }
    if (viewRow < 0 || viewRow >= m_view.size())
        return {};
    return Bookmark{m_generation, m_view[viewRow]};
}

Bookmark Dataset::bookmark() const
{
    const int row = m_state == State::Insert ? -1 : currentRow();
    return row < 0 ? Bookmark{} : Bookmark{m_generation, row};
}

bool Dataset::bookmarkValid(const Bookmark &b) const
{
    return isActive() && b.generation == m_generation && b.row >= 0 && b.row < m_store.rowCount() &&
           !m_deleted[size_t(b.row)] && m_viewPos[size_t(b.row)] >= 0;
}

int Dataset::viewRowOf(const Bookmark &b) const
{
    if (!bookmarkValid(b))
        return -1;
    const int v = m_viewPos[size_t(b.row)];
    return m_state == State::Insert && v >= m_insertAt ? v + 1 : v;
}

bool Dataset::gotoBookmark(const Bookmark &b)
{
    checkActive();
    checkBrowseMode();
    if (!bookmarkValid(b))
        return false;
    const int target = m_viewPos[size_t(b.row)];
    if (target != m_cursor && beforeScroll)
        beforeScroll(*this);
    moveTo(target);
    m_bof = m_eof = false;
    scrolled();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Editing

void Dataset::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void Dataset::edit()
{
    checkActive();
    fetchAll();
    if (isEditing())
        return;
    checkEditable();
    if (m_view.isEmpty()) {
        insert();
        return;
    }
    if (m_refreshOnEdit && m_kind == Kind::Query && !updatesPending()) {
        withErrorHandler(onEditError, [this] {
            checkActive();
            if (!rereadRows() || m_view.isEmpty())
                throw changedByAnotherUser();
        });
    }
    if (beforeEdit)
        beforeEdit(*this);
    // Rows are not locked while edited: a row changed meanwhile is caught when it is saved.
    m_old = m_store.row(currentRow());
    m_buffer = m_old;
    m_modified = false;
    setState(State::Edit);
    if (afterEdit)
        afterEdit(*this);
}

void Dataset::insert() { startInsert(false); }

void Dataset::append() { startInsert(true); }

// The new row shows before the current one, or after the last; it joins the rows when posted.
void Dataset::startInsert(bool atEnd)
{
    checkActive();
    fetchAll();
    checkEditable();
    checkBrowseMode();
    if (beforeInsert)
        beforeInsert(*this);
    if (beforeScroll)
        beforeScroll(*this);
    if (atEnd && !m_view.isEmpty())
        m_cursor = int(m_view.size()) - 1; // where the row comes back to if it is cancelled
    const int at = atEnd ? int(m_view.size()) : qMax(m_cursor, 0);
    notify(DatasetChange::AboutToInsertRow, at);
    m_insertAt = at;
    m_buffer = QVariantList();
    m_buffer.resize(fieldCount());
    m_old.clear();
    m_modified = false;
    m_state = State::Insert;
    m_bof = m_eof = false;
    notify(DatasetChange::RowInserted, at);
    notify(DatasetChange::StateChanged, at);
    if (onStateChange)
        onStateChange(*this);
    try {
        if (onNewRecord)
            onNewRecord(*this);
    } catch (...) {
        notify(DatasetChange::AboutToRemoveRow, at);
        m_buffer.clear();
        m_insertAt = -1;
        m_modified = false;
        m_state = State::Browse;
        m_eof = m_view.isEmpty();
        notify(DatasetChange::RowRemoved, at);
        notify(DatasetChange::StateChanged, m_cursor);
        if (onStateChange)
            onStateChange(*this);
        throw;
    }
    m_modified = false;
    dataChanged(nullptr);
    if (afterInsert)
        afterInsert(*this);
    if (afterScroll)
        afterScroll(*this);
}

void Dataset::post()
{
    checkActive();
    if (!isEditing())
        return;
    if (beforePost)
        withErrorHandler({}, [this] { beforePost(*this); });
    if (!isEditing()) // a handler may have posted or cancelled on its own
        return;
    for (const auto &f : m_fields) {
        if (!f->required())
            continue;
        const QVariant &v = m_buffer[f->index()];
        if (isNullValue(v) || (f->isText() && v.toString().isEmpty()))
            throw RequiredFieldError(f->name(), f->displayLabel());
    }

    const bool inserting = m_state == State::Insert;
    const bool writes = m_kind == Kind::Query && !m_cached;
    if (writes) {
        withErrorHandler(onPostError, [&] {
            if (inserting)
                writeInsert(m_buffer);
            else
                writeUpdate(m_old, m_buffer);
        });
    }

    int row;
    if (inserting) {
        row = m_store.appendRow();
        m_deleted.push_back(false);
        m_viewPos.push_back(-1);
        m_store.setRow(row, m_buffer);
        const int basePos = m_insertAt < m_view.size() ? int(m_base.indexOf(m_view[m_insertAt])) : int(m_base.size());
        m_base.insert(basePos < 0 ? m_base.size() : basePos, row);
        m_view.insert(m_insertAt, row);
        for (int i = m_insertAt; i < m_view.size(); ++i)
            m_viewPos[size_t(m_view[i])] = i;
        m_cursor = m_insertAt;
        if (m_cached && m_kind == Kind::Query)
            logChange(Pending::Insert, row, {});
    } else {
        row = currentRow();
        if (m_cached && m_kind == Kind::Query)
            logChange(Pending::Modify, row, m_old);
        m_store.setRow(row, m_buffer);
    }
    m_buffer.clear();
    m_old.clear();
    m_insertAt = -1;
    m_modified = false;
    m_state = State::Browse;

    if (!m_sortField.isEmpty() && m_viewPos[size_t(row)] >= 0) {
        const int from = m_cursor;
        placeSorted(from);
        if (m_cursor != from) {
            notify(DatasetChange::AboutToReset);
            notify(DatasetChange::Reset);
        }
    }
    notify(DatasetChange::RowChanged, m_cursor);
    notify(DatasetChange::StateChanged, m_cursor);
    if (onStateChange)
        onStateChange(*this);
    if (afterPost)
        afterPost(*this);
}

void Dataset::cancel()
{
    if (!isEditing())
        return;
    if (beforeCancel)
        beforeCancel(*this);
    if (!isEditing())
        return;
    if (m_state == State::Insert) {
        const int at = m_insertAt;
        notify(DatasetChange::AboutToRemoveRow, at);
        m_buffer.clear();
        m_insertAt = -1;
        m_state = State::Browse;
        notify(DatasetChange::RowRemoved, at);
    } else {
        m_buffer.clear();
        m_old.clear();
        m_state = State::Browse;
        notify(DatasetChange::RowChanged, m_cursor);
    }
    m_modified = false;
    m_bof = m_cursor <= 0;
    m_eof = m_view.isEmpty();
    notify(DatasetChange::StateChanged, m_cursor);
    if (onStateChange)
        onStateChange(*this);
    if (afterCancel)
        afterCancel(*this);
    scrolled();
}

void Dataset::remove()
{
    checkActive();
    fetchAll();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_view.isEmpty() || m_cursor < 0)
        throw DatasetError(QStringLiteral("%1 no tiene filas que borrar").arg(m_name));
    checkEditable();
    if (beforeDelete)
        beforeDelete(*this);
    const int row = currentRow();
    const QVariantList old = m_state == State::Edit ? m_old : m_store.row(row);
    if (m_kind == Kind::Query) {
        if (m_cached)
            logChange(Pending::Delete, row, old);
        else
            withErrorHandler(onDeleteError, [&] { writeDelete(old); });
    }
    const bool wasEditing = m_state == State::Edit;
    m_buffer.clear();
    m_old.clear();
    m_modified = false;
    m_state = State::Browse;

    const int at = m_cursor;
    notify(DatasetChange::AboutToRemoveRow, at);
    m_deleted[size_t(row)] = true;
    m_view.remove(at);
    m_viewPos[size_t(row)] = -1;
    for (int i = at; i < m_view.size(); ++i)
        m_viewPos[size_t(m_view[i])] = i;
    m_store.clearRow(row);
    m_cursor = m_view.isEmpty() ? -1 : qMin(at, int(m_view.size()) - 1);
    m_bof = m_view.isEmpty();
    m_eof = m_view.isEmpty();
    notify(DatasetChange::RowRemoved, at);
    if (wasEditing) {
        notify(DatasetChange::StateChanged, m_cursor);
        if (onStateChange)
            onStateChange(*this);
    }
    if (afterDelete)
        afterDelete(*this);
    scrolled();
}

void Dataset::appendRecord(const QVariantList &values)
{
    append();
    for (int i = 0; i < values.size() && i < fieldCount(); ++i)
        m_fields[size_t(i)]->setValue(values[i]);
    post();
}

void Dataset::withErrorHandler(const ErrorHandler &handler, const std::function<void()> &operation)
{
    for (;;) {
        try {
            operation();
            return;
        } catch (const fb::DbError &e) {
            ErrorAction action = ErrorAction::Fail;
            if (onConnectionLost && e.isConnectionLost() && m_connection && !m_connection->inTransaction())
                onConnectionLost(*this, e, action);
            else if (handler)
                handler(*this, e, action);
            else
                throw;
            if (action == ErrorAction::Fail)
                throw;
            if (action == ErrorAction::Abort)
                throw Abort();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing back

QStringList Dataset::effectiveKey() const
{
    if (m_keySet)
        return m_keyFields;
    if (!m_primaryKeyRead && m_connection) {
        m_primaryKey.clear();
        const QString table = updateTable();
        if (!table.isEmpty()) {
            fb::Statement st(*m_connection,
                             QStringLiteral("SELECT TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS C "
                                            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME "
                                            "WHERE C.RDB$RELATION_NAME = ? AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
                                            "ORDER BY S.RDB$FIELD_POSITION"));
            st.bind(0, table);
            st.execute();
            while (st.fetch())
                m_primaryKey.append(st.value(0).toString());
        }
        m_primaryKeyRead = true;
    }
    if (!m_primaryKey.isEmpty())
        return m_primaryKey;
    if (findField(QStringLiteral("ID")))
        return {QStringLiteral("ID")};
    return {};
}

// The row as it was read: its key and the old value of every other column of the table (or,
// given checked, of those columns only). A row another user has changed or deleted since no
// longer matches, and the write, one statement, touches nothing.
QString Dataset::whereClause(const QVariantList &old, QVariantList &params, const QSet<int> *checked) const
{
    const QStringList key = effectiveKey();
    QStringList parts;
    QSet<int> keyColumns;
    for (const QString &k : key) {
        const Field *f = findField(k);
        if (!f)
            throw DatasetError(QStringLiteral("%1: la clave %2 no está en la consulta").arg(m_name, k));
        keyColumns.insert(f->index());
    }
    for (const auto &f : m_fields) {
        if (!keyColumns.contains(f->index()) && (!f->isUpdatable() || (checked && !checked->contains(f->index()))))
            continue;
        appendUnchanged(*f, quoted(f->m_column.isEmpty() ? f->name() : f->m_column), old.value(f->index()), parts,
                        params);
    }
    if (parts.isEmpty())
        throw DatasetError(QStringLiteral("%1: no hay columnas con las que encontrar la fila").arg(m_name));
    return parts.join(QStringLiteral(" AND "));
}

fb::Statement &Dataset::writeStatement(const QString &sql)
{
    auto it = m_writes.find(sql);
    if (it != m_writes.end())
        return *it->second;
    if (!m_connection)
        throw DatasetError(QStringLiteral("%1 no tiene conexión").arg(m_name));
    if (m_writes.size() >= size_t(kWriteCacheSize))
        m_writes.clear();
    auto st = std::make_unique<fb::Statement>(*m_connection, sql);
    fb::Statement &ref = *st;
    m_writes.emplace(sql, std::move(st));
    return ref;
}

namespace {

void bindAll(fb::Statement &st, const QVariantList &params)
{
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params[i]);
}

} // namespace

// Columns handed back after a write, so the row holds what the engine stored (defaults,
// conversions) and the next "unchanged since read" check compares like with like.
QString Dataset::returningClause(QList<int> &fields) const
{
    QStringList columns;
    for (const auto &f : m_fields) {
        if (f->isUpdatable() && f->type() != FieldType::Memo && f->type() != FieldType::Blob) {
            columns.append(quoted(f->m_column));
            fields.append(f->index());
        }
    }
    return columns.isEmpty() ? QString() : QStringLiteral(" RETURNING ") + columns.join(QStringLiteral(", "));
}

void Dataset::writeInsert(QVariantList &values)
{
    const QString table = updateTable();
    if (table.isEmpty())
        throw DatasetError(QStringLiteral("%1: no se sabe en qué tabla grabar").arg(m_name));
    QStringList columns, marks;
    QVariantList params;
    for (const auto &f : m_fields) {
        if (!f->isUpdatable() || isNullValue(values.value(f->index())))
            continue;
        columns.append(quoted(f->m_column));
        marks.append(QStringLiteral("?"));
        params.append(values[f->index()]);
    }
    QList<int> returned;
    const QString returning = returningClause(returned);
    const QString sql =
        columns.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES%2").arg(quoted(table), returning)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                  .arg(quoted(table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), returning);
    fb::Statement &st = writeStatement(sql);
    bindAll(st, params);
    st.execute();
    for (int i = 0; i < returned.size(); ++i)
        values[returned[i]] = st.value(i);
}

void Dataset::writeUpdate(const QVariantList &old, QVariantList &values)
{
    const QString table = updateTable();
    if (table.isEmpty())
        throw DatasetError(QStringLiteral("%1: no se sabe en qué tabla grabar").arg(m_name));
    QStringList assignments;
    QVariantList params;
    QSet<int> written;
    for (const auto &f : m_fields) {
        if (!f->isUpdatable() || sameValue(old.value(f->index()), values.value(f->index())))
            continue;
        assignments.append(quoted(f->m_column) + QStringLiteral(" = ?"));
        params.append(values[f->index()]);
        written.insert(f->index());
    }
    if (assignments.isEmpty())
        return;
    const QString where = whereClause(old, params, m_updateCheck == UpdateCheck::WrittenColumns ? &written : nullptr);
    QList<int> returned;
    const QString returning = returningClause(returned);
    // Without a key the row is found by its values; ROWS 1 keeps identical twins apart.
    const QString rows = effectiveKey().isEmpty() ? QStringLiteral(" ROWS 1") : QString();
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3%4%5")
                            .arg(quoted(table), assignments.join(QStringLiteral(", ")), where, rows, returning);
    fb::Statement &st = writeStatement(sql);
    bindAll(st, params);
    st.execute();
    if (st.rowsAffected() == 0)
        throw changedByAnotherUser();
    for (int i = 0; i < returned.size(); ++i)
        values[returned[i]] = st.value(i);
}

void Dataset::writeDelete(const QVariantList &old)
{
    const QString table = updateTable();
    if (table.isEmpty())
        throw DatasetError(QStringLiteral("%1: no se sabe en qué tabla borrar").arg(m_name));
    QVariantList params;
    const QString where = whereClause(old, params);
    const QString rows = effectiveKey().isEmpty() ? QStringLiteral(" ROWS 1") : QString();
    fb::Statement &st = writeStatement(QStringLiteral("DELETE FROM %1 WHERE %2%3").arg(quoted(table), where, rows));
    bindAll(st, params);
    st.execute();
    if (st.rowsAffected() == 0)
        throw changedByAnotherUser();
}

// ---------------------------------------------------------------------------------------------
// Cached updates

void Dataset::logChange(Pending::Op op, int row, const QVariantList &old)
{
    m_logApplied = false;
    const auto it = m_pendingOf.constFind(row);
    if (it == m_pendingOf.constEnd()) {
        m_pendingOf.insert(row, int(m_pending.size()));
        m_pending.append({op, row, old});
        return;
    }
    Pending &p = m_pending[*it];
    if (op != Pending::Delete)
        return; // a new row stays new, a changed row keeps the values it was read with
    if (p.op == Pending::Insert) {
        // Never written: nothing to do in the database.
        m_pending.removeAt(*it);
        m_pendingOf.clear();
        for (int i = 0; i < m_pending.size(); ++i)
            m_pendingOf.insert(m_pending[i].row, i);
    } else {
        p.op = Pending::Delete;
    }
}

void Dataset::applyUpdates()
{
    checkActive();
    checkBrowseMode();
    if (m_pending.isEmpty() || m_kind != Kind::Query)
        return;
    fb::TransactionScope transaction(*m_connection);
    QList<QPair<int, QVariantList>> written;
    {
        for (const Pending &p : std::as_const(m_pending)) {
            if (p.op == Pending::Delete) {
                writeDelete(p.old);
                continue;
            }
            QVariantList values = m_store.row(p.row);
            if (p.op == Pending::Insert)
                writeInsert(values);
            else
                writeUpdate(p.old, values);
            written.append({p.row, values});
        }
        transaction.commit();
    }
    for (const auto &w : std::as_const(written))
        m_store.setRow(w.first, w.second);
    if (transaction.own()) {
        commitUpdates();
        return;
    }
    m_logApplied = true;
    m_connection->atTransactionEnd([this, alive = std::weak_ptr<char>(m_alive)](bool committed) {
        if (alive.expired() || !m_logApplied)
            return; // gone, or changed again since it was written
        if (committed)
            commitUpdates();
        else
            m_logApplied = false;
    });
}

QVariantList Dataset::rowValues(const Bookmark &row) const
{
    if (!bookmarkValid(row))
        throw DatasetError(QStringLiteral("%1: la fila ya no existe").arg(m_name));
    return m_store.row(row.row);
}

void Dataset::restoreRow(const Bookmark &row, const QVariantList &values)
{
    if (isEditing())
        throw DatasetError(QStringLiteral("%1: la fila se está editando").arg(m_name));
    if (!bookmarkValid(row))
        throw DatasetError(QStringLiteral("%1: la fila ya no existe").arg(m_name));
    m_store.setRow(row.row, values);
    notify(DatasetChange::RowChanged, m_viewPos[size_t(row.row)]);
}

QList<Bookmark> Dataset::pendingRows() const
{
    QList<Bookmark> rows;
    for (const Pending &p : m_pending)
        if (p.op != Pending::Delete)
            rows.append(Bookmark{m_generation, p.row});
    return rows;
}

std::optional<bool> Dataset::pendingLogStored()
{
    const QStringList key = effectiveKey();
    const QString table = updateTable();
    if (key.isEmpty() || table.isEmpty() || !m_connection || m_kind != Kind::Query)
        return std::nullopt;
    QList<int> keyFields;
    QStringList where;
    for (const QString &k : key) {
        keyFields.append(field(k).index());
        where.append(quoted(field(k).m_column.isEmpty() ? k : field(k).m_column) + QStringLiteral(" = ?"));
    }
    const QString whereText = where.join(QStringLiteral(" AND "));
    const auto keyValues = [&](const QVariantList &row) {
        QVariantList values;
        for (int i : keyFields)
            values.append(row.value(i));
        return values;
    };
    for (const Pending &p : std::as_const(m_pending)) {
        if (p.op == Pending::Insert || p.op == Pending::Delete) {
            const QVariantList row = p.op == Pending::Insert ? m_store.row(p.row) : p.old;
            const bool found =
                fb::queryValue(*m_connection,
                               QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(quoted(table), whereText),
                               keyValues(row))
                    .toInt() > 0;
            return p.op == Pending::Insert ? found : !found;
        }
        // A change tells when a column it changed now reads as the new value or the old one.
        const QVariantList now = m_store.row(p.row);
        for (const auto &f : m_fields) {
            const int i = f->index();
            // Columns that read back exactly as written; memos, blobs and times are left to others.
            const FieldType t = f->type();
            const bool exact = t == FieldType::String || t == FieldType::Small || t == FieldType::Integer ||
                               t == FieldType::LargeInt || t == FieldType::Double || t == FieldType::Date ||
                               t == FieldType::Bool;
            if (!f->isUpdatable() || !exact || sameValue(p.old.value(i), now.value(i)))
                continue;
            const QVariant stored = fb::queryValue(
                *m_connection,
                QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(quoted(f->m_column), quoted(table), whereText),
                keyValues(p.old));
            if (sameValue(stored, now.value(i)))
                return true;
            if (sameValue(stored, p.old.value(i)))
                return false;
        }
    }
    return std::nullopt;
}

void Dataset::commitUpdates()
{
    m_logApplied = false;
    m_pending.clear();
    m_pendingOf.clear();
}

void Dataset::cancelUpdates()
{
    if (!isActive())
        return;
    m_logApplied = false;
    cancel();
    if (m_pending.isEmpty())
        return;
    notify(DatasetChange::AboutToReset);
    for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
        const Pending &p = m_pending[i];
        switch (p.op) {
        case Pending::Insert:
            m_deleted[size_t(p.row)] = true;
            m_store.clearRow(p.row);
            break;
        case Pending::Modify:
            m_store.setRow(p.row, p.old);
            break;
        case Pending::Delete:
            m_deleted[size_t(p.row)] = false;
            m_store.setRow(p.row, p.old);
            break;
        }
    }
    m_pending.clear();
    m_pendingOf.clear();
    rebuildView();
    notify(DatasetChange::Reset);
    scrolled();
}

// ---------------------------------------------------------------------------------------------
// Sort and filter

bool Dataset::accepts(int row) const
{
    if (!m_filtered)
        return true;
    ProbeGuard probe(m_probe, row);
    for (auto it = m_fieldFilters.constBegin(); it != m_fieldFilters.constEnd(); ++it) {
        const Field *f = findField(it.key());
        if (!f)
            continue;
        QVariant wanted;
        try {
            wanted = f->isText() ? QVariant(it.value().toString()) : f->convert(it.value());
        } catch (const FieldValueError &) {
            // Not a value of the field's type: compare with what the row shows.
            if (f->formatDisplay(m_store.value(row, f->index())) != it.value().toString())
                return false;
            continue;
        }
        if (!m_store.matches(row, f->index(), wanted, true, false))
            return false;
    }
    return !m_filter || m_filter(*this);
}

void Dataset::rebuildView()
{
    const int keep = currentRow();
    const int oldCursor = m_cursor;
    m_view.clear();
    m_view.reserve(m_base.size());
    for (int row : std::as_const(m_base))
        if (!m_deleted[size_t(row)] && accepts(row))
            m_view.append(row);
    sortView();
    std::fill(m_viewPos.begin(), m_viewPos.end(), -1);
    for (int i = 0; i < m_view.size(); ++i)
        m_viewPos[size_t(m_view[i])] = i;
    if (keep >= 0 && m_viewPos[size_t(keep)] >= 0)
        m_cursor = m_viewPos[size_t(keep)];
    else if (m_view.isEmpty())
        m_cursor = -1;
    else
        m_cursor = qBound(0, oldCursor, int(m_view.size()) - 1);
    m_bof = m_cursor <= 0;
    m_eof = m_view.isEmpty();
}

void Dataset::sortView()
{
    const Field *f = m_sortField.isEmpty() ? nullptr : findField(m_sortField);
    if (!f)
        return;
    const int column = f->index();
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_store.sort(m_view, column, m_sortOrder == Qt::DescendingOrder, collator);
}

// Moves a just-saved row to where the sort puts it (after rows that compare equal).
void Dataset::placeSorted(int viewRow)
{
    const Field *f = findField(m_sortField);
    if (!f || viewRow < 0 || viewRow >= m_view.size())
        return;
    const int column = f->index();
    const int row = m_view[viewRow];
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    auto before = [&](int a, int b) {
        const int c = m_store.compare(column, a, b, collator);
        return descending ? c > 0 : c < 0;
    };
    m_view.remove(viewRow);
    const int target = int(std::upper_bound(m_view.begin(), m_view.end(), row, before) - m_view.begin());
    m_view.insert(target, row);
    for (int i = qMin(viewRow, target); i <= qMax(viewRow, target); ++i)
        m_viewPos[size_t(m_view[i])] = i;
    m_cursor = target;
}

void Dataset::sortBy(const QString &fieldName, Qt::SortOrder order)
{
    fetchAll();
    if (isActive())
        checkBrowseMode();
    m_sortField = fieldName.trimmed();
    m_sortOrder = order;
    if (!isActive())
        return;
    notify(DatasetChange::AboutToReset);
    rebuildView();
    notify(DatasetChange::Reset);
}

void Dataset::setFilter(std::function<bool(const Dataset &)> accept)
{
    if (isActive())
        checkBrowseMode();
    m_filter = std::move(accept);
    if (m_filtered)
        refilter();
}

void Dataset::setFieldFilter(const QString &fieldName, const QVariant &value)
{
    if (isActive())
        checkBrowseMode();
    if (isNullValue(value))
        m_fieldFilters.remove(fieldName.toUpper());
    else
        m_fieldFilters.insert(fieldName.toUpper(), value);
    if (m_filtered)
        refilter();
}

void Dataset::clearFieldFilters()
{
    if (m_fieldFilters.isEmpty())
        return;
    m_fieldFilters.clear();
    if (isActive())
        checkBrowseMode();
    if (m_filtered)
        refilter();
}

void Dataset::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    if (isActive())
        checkBrowseMode();
    m_filtered = on;
    refilter();
}

void Dataset::refilter()
{
    if (!isActive())
        return;
    fetchAll();
    notify(DatasetChange::AboutToReset);
    rebuildView();
    notify(DatasetChange::Reset);
    scrolled();
}

// ---------------------------------------------------------------------------------------------
// Display updates

void Dataset::disableControls() { ++m_disabled; }

void Dataset::enableControls()
{
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    if (m_missedChanges) {
        m_missedChanges = false;
        notify(DatasetChange::AboutToReset);
        notify(DatasetChange::Reset);
    }
}

void Dataset::addObserver(DatasetObserver *observer)
{
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void Dataset::removeObserver(DatasetObserver *observer) { m_observers.removeAll(observer); }

} // namespace quorvel
