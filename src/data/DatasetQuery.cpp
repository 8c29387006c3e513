/*
 * Turns a query, a stored procedure call or an in-memory definition into rows held in m_store and
 * fields that describe them, and keeps the view (m_base, m_view, m_viewPos, m_deleted) in step
 * with those rows. A query goes through selectStatement to a cached prepared statement; runQuery
 * binds its parameters, bindFields matches columns to fields, fetchRows reads rows, and opened or
 * execProc resets the view and tells observers. Rows may be read only in part: m_fetchPending
 * marks a statement left open, which fetchMore and fetchAll continue and stopFetching ends. An
 * index of integer keys (m_keyRows) lets reloadRow find a row without a full pass, and
 * m_generation, bumped on each reset or close, makes that index rebuild.
 */
#include "Dataset.h"
#include "DatasetPrivate.h"

#include "data/fb/Connection.h"
#include "data/fb/Statement.h"

namespace quorvel {

using namespace datasetdetail;

namespace {

// Maps the engine's column type to a field type: Double and Numeric both become Double, and
// Unknown, like any value the switch does not name, falls through to String.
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

} // namespace

// ---------------------------------------------------------------------------------------------
// Fields from the query's columns

void Dataset::createFields()
{
    // A memory dataset has its fields declared by hand and an open dataset keeps the fields it
    // has, so neither is rematched here.
    if (m_kind == Kind::Memory || isActive())
        return;
    // A procedure call prepares and caches its statement here, so execProc reuses it;
    // procedureText also fills m_procInputs on the way.
    if (m_kind == Kind::StoredProc) {
        if (!m_select)
            m_select = std::make_unique<fb::Statement>(*m_connection, procedureText());
        bindFields(m_select->columns());
        return;
    }
    // selectStatement throws when there is no connection or no query text.
    bindFields(selectStatement().columns());
}

// Matches the query's columns with the fields: a field of the same name keeps its settings;
// a column without one gets a new field; fields no longer selected go (declared ones must be).
void Dataset::bindFields(const QVector<fb::ColumnInfo> &columns)
{
    // Names are compared upper-cased, the same form m_fieldIndex is keyed by, so a field declared
    // in other case still matches its column.
    QSet<QString> names;
    for (const fb::ColumnInfo &c : columns)
        names.insert(c.name.toUpper());
    // Checked before anything moves, so a missing declared field throws with m_fields left
    // untouched.
    for (const auto &f : m_fields)
        if (f->m_declared && !names.contains(f->m_name.toUpper()))
            throw DatasetError(QStringLiteral("%1: el campo %2 no está en la consulta").arg(m_name, f->m_name));

    // Only a writable query has an update table; with none, every field ends up not updatable.
    const QString table = m_kind == Kind::Query ? updateTable() : QString();
    QSet<QString> written; // a column selected twice is written once
    std::vector<std::unique_ptr<Field>> fields;
    fields.reserve(size_t(columns.size()));
    for (const fb::ColumnInfo &c : columns) {
        std::unique_ptr<Field> f;
        // A known field of this name is moved out of m_fields so its settings survive; the emptied
        // slot is why the pointer is also tested, so a name selected twice gets a fresh field for
        // its second column.
        const auto it = m_fieldIndex.constFind(c.name.toUpper());
        if (it != m_fieldIndex.constEnd() && m_fields[size_t(*it)])
            f = std::move(m_fields[size_t(*it)]);
        const bool fresh = !f;
        if (fresh)
            f.reset(new Field(this, c.name, fieldTypeOf(c), c.size));
        // Type, size and origin always follow the current column, also for a kept field.
        f->m_type = fieldTypeOf(c);
        f->m_size = c.size;
        f->m_scale = c.scale;
        f->m_charSet = c.charSet;
        f->m_padded = c.padded;
        f->m_relation = c.relation;
        f->m_column = c.field;
        // Updatable only when the column comes from the update table and its table column was not
        // claimed yet: selecting ID and then ID AS ID2 makes only the first one writable.
        f->m_updatable = !table.isEmpty() && !c.field.isEmpty() &&
                         c.relation.compare(table, Qt::CaseInsensitive) == 0 && !written.contains(c.field);
        if (f->m_updatable)
            written.insert(c.field);
        // Required and alignment are set only on new fields, so a kept field holds whatever it was
        // given before.
        if (fresh) {
            f->m_required = f->m_updatable && !c.nullable;
            f->m_alignment = (f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        }
        // The index is the column position, which is also the store column its values sit in.
        f->m_index = int(fields.size());
        fields.push_back(std::move(f));
    }
    // Fields matched by no column are freed here along with the old vector.
    m_fields = std::move(fields);
    // Rebuilt from scratch, since positions change with the columns.
    m_fieldIndex.clear();
    for (const auto &f : m_fields)
        m_fieldIndex.insert(f->m_name.toUpper(), f->m_index);
}

// ---------------------------------------------------------------------------------------------
// Open and close

fb::Statement &Dataset::selectStatement()
{
    // The text is checked with all its lines joined, so a query of blank lines counts as none.
    if (!m_connection)
        throw DatasetError(QStringLiteral("%1 no tiene conexión").arg(m_name));
    if (m_sql.join(QString()).trimmed().isEmpty())
        throw DatasetError(QStringLiteral("%1 no tiene consulta").arg(m_name));
    // Prepared once and cached in m_select; later calls return the same statement.
    if (!m_select)
        m_select = std::make_unique<fb::Statement>(*m_connection, sqlText());
    return *m_select;
}

// Reads up to limit rows (all when limit is negative) from st into the store after the rows it
// already holds; returns true, and sets m_fetchPending, when it stopped at the limit.
bool Dataset::fetchRows(fb::Statement &st, int limit)
{
    const int columns = st.columnCount();
    const int from = m_store.rowCount();
    std::vector<bool> deferred(size_t(columns), false);
    // Only committed texts are deferred: a blob written by a transaction still open can be read in
    // that transaction alone.
    if (m_deferMemos && m_connection && !m_connection->inTransaction()) {
        // Deferral goes by field position, which bindFields made equal to column position; a memo
        // column keeps only its blob id and is read when asked for.
        for (int i = 0; i < columns && i < int(m_fields.size()); ++i)
            deferred[size_t(i)] = m_fields[size_t(i)]->type() == FieldType::Memo;
        // The reader captures the connection's generation at fetch time, so readDeferredMemo can
        // tell whether the blob id still belongs to the same attachment.
        m_store.setMemoReader([this, generation = m_connection->generation()](int row, int column, quint64 id) {
            return readDeferredMemo(row, column, id, generation);
        });
    }
    // Only a first read starts a load; a continued fetch extends the load left open.
    if (from == 0)
        m_store.beginLoad();
    int read = 0;
    bool more = false;
    try {
        while (true) {
            // The limit is tested before fetching, so the statement's next row stays for
            // fetchMore: limit 50 over exactly 50 rows reads 50 and still reports more, and the
            // next fetchMore reads none and ends the load.
            if (limit >= 0 && read >= limit) {
                more = true;
                break;
            }
            if (!st.fetch())
                break;
            const int row = m_store.appendRow();
            for (int i = 0; i < columns; ++i) {
                if (deferred[size_t(i)]) {
                    // A zero id stores nothing for the cell.
                    if (const quint64 id = st.memoId(i))
                        m_store.setDeferredMemo(row, i, id);
                } else {
                    m_store.setValue(row, i, st.value(i));
                }
            }
            ++read;
        }
    } catch (...) {
        // The load is ended whatever failed and m_fetchPending cleared, so no later call reads
        // from the failed statement before the exception goes on.
        m_store.endLoad();
        if (from == 0)
            m_store.clearRows(); // a first read that failed leaves nothing half read
        m_fetchPending = false;
        throw;
    }
    // When stopped at the limit the load stays open; stopFetching, or a later read that reaches
    // the end, closes it.
    if (!more)
        m_store.endLoad();
    m_fetchPending = more;
    return more;
}

// Binds every parameter by name from m_params (a marker without a name gets null), rematches the
// fields unless told to keep them, executes, and replaces the store's rows with what fetchRows
// reads.
void Dataset::runQuery(bool keepFields, int limit)
{
    // A partial read of the previous run is ended first, closing the cached statement before it is
    // executed again.
    stopFetching();
    fb::Statement &st = selectStatement();
    const QStringList &names = st.parameterNames();
    for (int i = 0; i < names.size(); ++i)
        st.bind(i, names[i].isEmpty() ? QVariant() : m_params.value(names[i]));
    // rereadRows passes keepFields, so the fields bound when the dataset opened stay as they are.
    if (!keepFields)
        bindFields(st.columns());
    // Store column types follow the fields, one per field in field order.
    QVector<FieldType> types;
    for (const auto &f : m_fields)
        types.append(f->m_type);
    st.execute(); // a query that fails leaves the rows read before as they were
    m_store.reset(types);
    fetchRows(st, limit);
}

QString Dataset::readDeferredMemo(int row, int column, quint64 id, quint64 generation)
{
    // A long text is read by its reference on the attachment that fetched its row; after a
    // reconnect the row's stored text is read again by its key.
    if (m_connection->generation() == generation)
        return fb::readMemo(*m_connection, id);
    // A reread needs key fields, an update table and the memo's own column name, taken as what
    // follows the first dot of the field's origin.
    const QStringList keys = keyFields();
    const QString table = updateTable();
    const Field &memo = *m_fields[size_t(column)];
    const QString columnName = memo.origin().section(QLatin1Char('.'), 1);
    if (keys.isEmpty() || table.isEmpty() || columnName.isEmpty())
        throw DatasetError(QStringLiteral("%1: el texto largo de %2 ya no se puede leer").arg(m_name, memo.name()));
    QStringList where;
    QVariantList values;
    // Each key field becomes a placeholder, e.g. keys ID and LINE give WHERE ID = ? AND LINE = ?,
    // bound with this row's stored key values.
    for (const QString &k : keys) {
        where.append(k + QStringLiteral(" = ?"));
        values.append(m_store.value(row, field(k).index()));
    }
    return fb::queryValue(*m_connection,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columnName, table, where.join(QStringLiteral(" AND "))),
                          values)
        .toString();
}

// Ends a partial read by closing the load left open and the cached statement's cursor; does
// nothing once every row was read.
void Dataset::stopFetching()
{
    if (!m_fetchPending)
        return;
    m_fetchPending = false;
    m_store.endLoad();
    if (m_select)
        m_select->close();
}

// Opens with only the first rows read, at least one, so a firstRows of 0 or less reads one; kinds
// other than queries cannot read in part and open in full.
void Dataset::openPartial(int firstRows)
{
    if (isActive())
        return;
    if (m_kind != Kind::Query && m_kind != Kind::ReadOnlyQuery) {
        open();
        return;
    }
    // beforeOpen runs before observers hear of the reset, so it can still change the dataset.
    if (beforeOpen)
        beforeOpen(*this);
    notify(DatasetChange::AboutToReset);
    try {
        runQuery(false, qMax(1, firstRows));
    } catch (...) {
        // Observers still get the Reset that pairs with AboutToReset before the exception goes on.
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
    // New store rows join the base order at its end, in load order.
    m_base.reserve(rows);
    for (int r = from; r < rows; ++r)
        m_base.append(r);
    // New rows start not deleted and with no view position until placed below.
    m_deleted.resize(size_t(rows), false);
    m_viewPos.resize(size_t(rows), -1);
    // Adds the new rows to the key index.
    indexKeys();
    const bool ordered = !m_sortField.isEmpty() || (m_filtered && (m_filter || !m_fieldFilters.isEmpty()));
    // While ordering, filtering or an insert is in progress, the rows cannot simply go at the end,
    // so the whole view is rebuilt under a reset.
    if (ordered || m_state == State::Insert) {
        notify(DatasetChange::AboutToReset);
        rebuildView();
        notify(DatasetChange::Reset);
        return;
    }
    const int first = int(m_view.size());
    const int count = rows - from;
    // With notifications disabled, observers are not told, and m_missedChanges records that they
    // missed a change.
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
    // An empty view that gains rows puts the cursor on the first one.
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

// Reads up to rows more (all when rows is 0 or less) from the open statement and shows them;
// returns how many store rows were added, 0 when nothing is pending.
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

// m_inFetchAll stops reentry: showing the rows notifies observers, and a handler that asks for
// every row again returns at once.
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

// Rereads the one row whose keyField equals key through the dataset's own query, then updates,
// removes or adds it in the view; returns whether the query still yields that row.
bool Dataset::reloadRow(const QString &keyField, const QVariant &key)
{
    checkActive();
    if (m_kind != Kind::Query && m_kind != Kind::ReadOnlyQuery)
        throw DatasetError(QStringLiteral("%1: solo una consulta relee una fila").arg(m_name));
    // Every row is read first, so the row is sought among all of them and no later fetch can bring
    // it in a second time.
    fetchAll();
    checkBrowseMode();
    const Field &keyF = field(keyField);
    // The dataset's own query as a derived table keeps its condition and its columns.
    fb::Statement st(*m_connection,
                     QStringLiteral("SELECT * FROM (%1) Q_ WHERE Q_.%2 = :KEY_").arg(sqlText(), keyF.name()));
    // KEY_ gets the wanted key; every other parameter of the wrapped query takes its value from
    // m_params as in runQuery.
    const QStringList &names = st.parameterNames();
    for (int i = 0; i < names.size(); ++i)
        st.bind(i, names[i].compare(QLatin1String("KEY_"), Qt::CaseInsensitive) == 0
                       ? key
                       : (names[i].isEmpty() ? QVariant() : m_params.value(names[i])));
    st.execute();
    const bool found = st.fetch();
    QVariantList values;
    // Each value is converted by its field so the stored row has the field types; columns past the
    // last field are ignored.
    if (found)
        for (int i = 0; i < fieldCount() && i < st.columnCount(); ++i)
            values.append(m_fields[size_t(i)]->convert(st.value(i)));
    st.close();

    QVariant wanted;
    // A key that does not convert to the key field's type cannot match a stored row, so nothing
    // changes and false is returned.
    try {
        wanted = keyF.convert(key);
    } catch (const FieldValueError &) {
        return false;
    }
    const int storeRow = storeRowOfKey(keyF, wanted);
    // Held and found: replaced in place; held but gone from the query: marked deleted and taken
    // out of the view; found but not held: appended like a fetched row.
    if (storeRow >= 0 && found) {
        const int v = m_viewPos[size_t(storeRow)];
        if (v >= 0)
            notify(DatasetChange::AboutToChangeRow, v);
        m_store.setRow(storeRow, values);
        placeChangedRow(storeRow);
    } else if (storeRow >= 0) {
        m_deleted[size_t(storeRow)] = true;
        placeChangedRow(storeRow);
    } else if (found) {
        const int row = m_store.appendRow();
        m_store.setRow(row, values);
        appendStoreRows(row);
    }
    if (found) {
        // A row just appended is the store's last one.
        const int row = storeRow >= 0 ? storeRow : m_store.rowCount() - 1;
        const int v = m_viewPos[size_t(row)];
        // The cursor follows the reloaded row when the view shows it.
        if (v >= 0 && v != m_cursor) {
            moveTo(v);
            m_bof = m_eof = false;
            notify(DatasetChange::CurrentChanged, v);
        }
    }
    scrolled();
    return found;
}

// Changing the key field drops the whole index and builds it again over every row.
void Dataset::setKeyField(const QString &fieldName)
{
    m_keyField = fieldName;
    m_keyRows.clear();
    m_keyIndexed = 0;
    indexKeys();
}

// Maps integer key values to store rows, adding only rows read since the last call, from
// m_keyIndexed on.
void Dataset::indexKeys()
{
    if (m_keyField.isEmpty() || !isActive())
        return;
    // The index is rebuilt after a reopen, when the store holds fewer rows than were indexed, or
    // while no usable key column is known.
    if (m_keyGeneration != m_generation || m_keyIndexed > m_store.rowCount() || m_keyColumn < 0) {
        // Reopened: the query's columns may have changed with it.
        const Field *f = findField(m_keyField);
        const bool integer = f && (f->type() == FieldType::Integer || f->type() == FieldType::Small ||
                                   f->type() == FieldType::LargeInt);
        // Only integer keys are indexed; any other type leaves m_keyColumn at -1, and
        // storeRowOfKey then scans.
        m_keyColumn = integer ? f->index() : -1;
        m_keyRows.clear();
        m_keyIndexed = 0;
        m_keyGeneration = m_generation;
        if (m_keyColumn < 0)
            return;
    }
    const int rows = m_store.rowCount();
    if (m_keyIndexed == 0)
        m_keyRows.reserve(rows);
    // Null keys are skipped; a later row with the same value replaces the earlier entry.
    for (int r = m_keyIndexed; r < rows; ++r)
        if (!m_store.isNull(r, m_keyColumn))
            m_keyRows.insert(m_store.value(r, m_keyColumn).toLongLong(), r);
    m_keyIndexed = rows;
}

// The store row holding the key, -1 when none: by the key index when there is one (checked,
// since a key can be edited), else by a pass over the rows.
int Dataset::storeRowOfKey(const Field &key, const QVariant &wanted)
{
    indexKeys();
    if (m_keyColumn >= 0 && key.index() == m_keyColumn) {
        const auto it = m_keyRows.constFind(wanted.toLongLong());
        if (it != m_keyRows.constEnd() && !m_deleted[size_t(*it)] &&
            m_store.matches(*it, key.index(), wanted, false, false))
            return *it;
    }
    // The scan runs in base order and returns the first live row that matches, which also covers
    // an index entry that had gone stale.
    for (int r : std::as_const(m_base))
        if (!m_deleted[size_t(r)] && m_store.matches(r, key.index(), wanted, false, false))
            return r;
    return -1;
}

// Makes every store row a live base row in load order, drops pending updates, bumps m_generation
// so the key index is rebuilt, and rebuilds the view; with m_cursor at -1, rebuildView's bound
// puts the cursor on 0 when rows exist.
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
    // bof is set on open; eof only for an empty result.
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

// A procedure call opens by running it; a memory dataset starts with no rows and store columns
// typed from its declared fields; a query runs through runQuery.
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

// Pending updates count unless m_logApplied is set, and an edit counts only once a value was
// changed.
bool Dataset::hasUnsavedChanges() const
{
    return isActive() && ((!m_pending.isEmpty() && !m_logApplied) || (isEditing() && m_modified));
}

// The edit and the pending updates are dropped first, so close does not throw UnsavedChangesError.
void Dataset::closeDiscarding()
{
    if (!isActive())
        return;
    cancel();
    cancelUpdates();
    close();
}

// Refuses to close over unsaved changes; otherwise ends any partial read and clears rows, view,
// edit buffer and pending updates, bumping m_generation so the key index is rebuilt on its next
// use.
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

// Memory datasets and procedure calls have nothing to reread and are left as they are; a query
// must be browsing with no updates pending.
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
    // The key to return by: the one set explicitly, else the query's effective key, else a field
    // named ID for other kinds.
    const QStringList key = m_keySet                ? m_keyFields
                            : m_kind == Kind::Query ? effectiveKey()
                                                    : QStringList{QStringLiteral("ID")};
    const int row = currentRow();
    for (const QString &k : key) {
        const Field *f = findField(k);
        // With no current row or any key field missing, the position is restored by row number
        // instead.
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
    // found is false only when a key was captured and no row has it; the cursor then keeps its
    // number bounded to the new size, e.g. cursor 7 over 5 rows lands on 4.
    const bool found = target >= 0 || keyColumns.isEmpty();
    if (target < 0 && !m_view.isEmpty())
        target = qBound(0, oldCursor, int(m_view.size()) - 1);
    moveTo(target);
    m_bof = m_eof = m_view.isEmpty();
    notify(DatasetChange::Reset);
    scrolled();
    return found;
}

// An edit in progress is dropped unsaved; the rows leave the store while fields and query stay and
// the dataset stays open.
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
    // With no procedure name the SQL text is used as written; otherwise the input parameter names
    // are read in order from the system tables into m_procInputs and one marker is added per
    // input, e.g. two inputs give EXECUTE PROCEDURE NAME(?, ?).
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

// Closes the dataset, which throws on unsaved changes, then binds each input from m_params by name
// (an unnamed marker takes the input name at its position), runs the call and stores its single
// output row.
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
            // Each output value is also written into m_params under its upper-cased column name,
            // so results can be read as parameters.
            m_params.insert(st.columns()[i].name.toUpper(), v);
        }
    }
    st.close();
    // AboutToReset comes only after the call ran, and none of the open and state handlers are
    // called here.
    notify(DatasetChange::AboutToReset);
    resetRows();
    m_state = State::Browse;
    moveTo(m_view.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.isEmpty();
    notify(DatasetChange::Reset);
}

} // namespace quorvel
