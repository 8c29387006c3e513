/*
 * An in-memory record set over a query. Fetched rows live in a row store, and a view lists the
 * store rows shown, in order, with m_viewPos mapping each store row back to its view row (-1 when
 * hidden). Navigation moves a cursor over the view. Edit and insert work on a buffer copy of a
 * row, and post either writes it to the table at once or, with cached updates, logs it as pending,
 * and then puts it into the store. Every change is reported to observers unless controls are
 * disabled; in that case one reset is sent when they are enabled again. Database errors in writes
 * pass through withErrorHandler, where handlers choose to fail, abort or retry.
 */
#include "Dataset.h"
#include "DatasetPrivate.h"

#include "data/fb/Connection.h"
#include "data/fb/Statement.h"

namespace quorvel {

using namespace datasetdetail;

namespace {

// The table named after the first FROM outside parentheses, literals and comments.
QString tableAfterFrom(const QString &sql)
{
    // Scans once, skipping quoted text, line and block comments, and counting parentheses so that
    // a FROM inside a subquery is ignored. For "SELECT (SELECT 1 FROM X) FROM ventas v" the first
    // FROM is at depth 1, and the result is VENTAS.
    const int n = sql.size();
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            // Stops at the closing quote. A doubled quote is stepped over as two characters, so
            // 'O''Neil' is skipped whole.
            while (j < n && !(sql[j] == c && (j + 1 >= n || sql[j + 1] != c)))
                j += (sql[j] == c) ? 2 : 1;
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int j = sql.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int j = sql.indexOf(QLatin1String("*/"), i + 2);
            // i lands on the closing slash and the loop's ++i steps past it; an unclosed comment
            // ends the scan.
            i = j < 0 ? n : j + 1;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (c == QLatin1Char('F') || c == QLatin1Char('f')) &&
                   sql.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0 &&
                   (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_'))) &&
                   (i + 4 < n && sql[i + 4].isSpace())) {
            // FROM is taken only as a whole word followed by whitespace, so a column named
            // FROMDATE or X_FROM is not matched.
            int j = i + 4;
            while (j < n && sql[j].isSpace())
                ++j;
            // A quoted table name is returned as written, with its case kept. An unquoted one is
            // read up to the first character that is not a letter, digit, _ or $, and is
            // upper-cased.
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
    // Text with no FROM at the top level gives an empty name.
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and settings

Dataset::Dataset(fb::Connection *connection, Kind kind, const QString &name)
    : m_connection(connection), m_kind(kind), m_name(name)
{}

Dataset::~Dataset()
{
    // A copy is walked so an observer may remove itself while it is told of the destruction.
    const QList<DatasetObserver *> observers = m_observers;
    for (DatasetObserver *o : observers)
        o->datasetChanged(*this, {DatasetChange::Destroyed});
}

void Dataset::setSql(const QStringList &lines)
{
    // The dataset is closed first. m_select, m_writes and the primary key read all belong to the
    // old text, so they are dropped.
    close();
    m_sql = lines;
    m_select.reset();
    m_writes.clear();
    m_primaryKeyRead = false;
}

// Names are stored upper-cased, so setParam("id") and param("ID") reach the same value.
void Dataset::setParam(const QString &name, const QVariant &value) { m_params.insert(name.toUpper(), value); }

QVariant Dataset::param(const QString &name) const { return m_params.value(name.toUpper()); }

void Dataset::setStoredProcName(const QString &procedure)
{
    close();
    // A procedure replaces any SQL text, so the text and the select made from it are cleared too.
    m_procName = procedure.trimmed().toUpper();
    m_procInputs.clear();
    m_sql.clear();
    m_select.reset();
}

QString Dataset::updateTable() const
{
    // An explicit update table wins. Otherwise it is the table after the first top-level FROM of
    // the SQL text.
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    return tableAfterFrom(sqlText());
}

void Dataset::setUpdateTable(const QString &table)
{
    // Changing the table drops the key read and the writes that belonged to the old one.
    m_updateTable = table.trimmed().toUpper();
    m_primaryKeyRead = false;
    m_writes.clear();
}

// Key fields, once set explicitly (even as an empty list), replace the computed key.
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
    // Turning caching off while changes are pending would leave them unsaved, so it is refused.
    if (!on && updatesPending())
        throw DatasetError(QStringLiteral("%1 tiene cambios pendientes de grabar").arg(m_name));
    m_cached = on;
}

// ---------------------------------------------------------------------------------------------
// Fields

Field *Dataset::findField(const QString &name) const
{
    // Lookups are case-insensitive through the upper-cased index.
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
    // Declaring a name that already exists updates that field in place and keeps its index.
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
    // Numeric fields align right, and every other type aligns left.
    f->m_alignment = (f->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    return *f;
}

void Dataset::clearFields()
{
    if (isActive())
        throw DatasetError(QStringLiteral("%1: no se pueden quitar campos con el conjunto abierto").arg(m_name));
    // Field indexes start again from 0 with the next addField.
    m_fields.clear();
    m_fieldIndex.clear();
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
    // Setting the same state again sends no notification.
    if (m_state == state)
        return;
    m_state = state;
    notify(DatasetChange::StateChanged, currentViewRow());
    if (onStateChange)
        onStateChange(*this);
}

void Dataset::notify(DatasetChange::Kind kind, int row)
{
    // While controls are disabled the change is only remembered; enableControls turns all such
    // changes into one reset.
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
    // A probe row, when set, overrides the cursor for every read.
    if (m_probe >= 0)
        return m_probe;
    if (m_cursor < 0 || m_cursor >= m_view.size())
        return -1;
    return m_view[m_cursor];
}

// During an insert the current view row is where the new row is shown, not the cursor.
int Dataset::currentViewRow() const { return m_state == State::Insert ? m_insertAt : m_cursor; }

QVariant Dataset::currentValue(int field) const
{
    if (m_probe >= 0)
        return m_store.value(m_probe, field);
    // While editing, reads see the buffer with its unsaved values.
    if (isEditing())
        return m_buffer.value(field);
    const int row = currentRow();
    return row < 0 ? QVariant() : m_store.value(row, field);
}

QVariant Dataset::currentOldValue(int field) const
{
    // In Edit this gives the values from before the edit; an inserted row has none; in browse the
    // old and current values are the same.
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
    // Writing a field in browse starts an edit on the current row, so setValue alone is enough to
    // begin editing.
    if (m_state == State::Browse) {
        checkEditable();
        edit();
    }
}

void Dataset::storeFieldValue(Field &field, const QVariant &value)
{
    m_buffer[field.index()] = value;
    m_modified = true;
    // The field's own onChange runs before the dataset-wide notification and onDataChange.
    if (field.onChange)
        field.onChange(field);
    dataChanged(&field);
}

bool Dataset::viewNumber(int row, int field, double &out) const
{
    // Outside browse a view row may be the buffer, so its value is converted; a null or
    // non-numeric value counts as no number.
    if (m_state != State::Browse) {
        const QVariant v = viewValue(row, field);
        bool ok = false;
        out = v.toDouble(&ok);
        return ok && !v.isNull();
    }
    if (row < 0 || row >= m_view.size() || field < 0 || field >= m_store.columnCount())
        return false;
    return m_store.number(m_view[row], field, out);
}

int Dataset::firstTextMatch(const QVector<int> &fields, int from, const std::function<bool(const QString &)> &test) const
{
    // Returns the first view row at or after from where any of the given text fields passes test,
    // or -1 when none does.
    from = qMax(0, from);
    const int n = viewRowCount();
    QVector<int> stored, walked;
    for (int f : fields) {
        if (f < 0 || f >= fieldCount() || !m_fields[size_t(f)]->isText())
            continue;
        // Columns the store keeps as text are tested in bulk. Memos, and every field while a row
        // is edited (its values live in the buffer), are read row by row through viewValue.
        if (m_state == State::Browse && m_fields[size_t(f)]->type() != FieldType::Memo && m_store.isTextColumn(f))
            stored.append(f);
        else
            walked.append(f);
    }
    int best = -1;
    if (!stored.isEmpty()) {
        std::vector<char> hits(size_t(m_store.rowCount()), 0);
        for (int f : stored)
            m_store.markTextMatches(f, test, hits);
        // hits is indexed by store row, so walking the view decides which match comes first.
        for (int v = from; v < m_view.size() && best < 0; ++v)
            if (hits[size_t(m_view[v])])
                best = v;
    }
    // Long texts, and every text while a row is edited, row by row up to the match found.
    const int end = best >= 0 ? best : n;
    // The walked fields are searched only up to the bulk match, so the earlier of the two wins: a
    // bulk match at view row 40 and a memo match at 12 give 12.
    for (int v = from; v < end && !walked.isEmpty(); ++v)
        for (int f : walked)
            if (test(viewValue(v, f).toString()))
                return v;
    return best;
}

QVector<RowStore::NumberTotal> Dataset::viewTotals(const QVector<int> &fields) const
{
    QVector<RowStore::NumberTotal> totals(fields.size());
    // Outside browse the edited or inserted row must be counted from the buffer, so each view row
    // is read through viewNumber.
    if (m_state != State::Browse) {
        for (int v = 0; v < viewRowCount(); ++v) {
            for (int i = 0; i < fields.size(); ++i) {
                double d = 0;
                if (!viewNumber(v, fields[i], d))
                    continue;
                RowStore::NumberTotal &t = totals[i];
                t.sum += d;
                t.min = std::min(t.min, d);
                t.max = std::max(t.max, d);
                ++t.count;
            }
        }
        return totals;
    }
    // Every stored row shown: no marks needed.
    std::vector<char> shown;
    if (m_view.size() != m_store.rowCount()) {
        // A filtered view with no rows has nothing to total.
        if (m_view.isEmpty())
            return totals;
        shown.assign(size_t(m_store.rowCount()), 0);
        for (int row : m_view)
            shown[size_t(row)] = 1;
    }
    // A field index outside the store keeps an empty total.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i] >= 0 && fields[i] < m_store.columnCount())
            totals[i] = m_store.total(fields[i], shown);
    return totals;
}

QVariant Dataset::viewValue(int row, int field) const
{
    // During an insert the view has one extra row at m_insertAt, and rows after it are shifted
    // down by one. For example, when inserting at 2, view row 5 reads what is stored at view
    // position 4.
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
    // Every cursor move ends here: observers first, then afterScroll, then onDataChange with no
    // field.
    notify(DatasetChange::CurrentChanged, currentViewRow());
    if (afterScroll)
        afterScroll(*this);
    if (onDataChange)
        onDataChange(*this, nullptr);
}

void Dataset::first()
{
    checkActive();
    // Any open edit is posted, when it has changes, or else cancelled before the cursor moves.
    checkBrowseMode();
    if (beforeScroll)
        beforeScroll(*this);
    // An empty view leaves no current row (cursor -1), and bof and eof are then both true.
    moveTo(m_view.isEmpty() ? -1 : 0);
    m_bof = true;
    m_eof = m_view.isEmpty();
    scrolled();
}

void Dataset::last()
{
    checkActive();
    // Every row must be fetched before the last one is known.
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
    // Rows are fetched in blocks of 1000, and only when the cursor would pass the last row
    // fetched.
    if (m_cursor + 1 >= m_view.size() && m_fetchPending)
        fetchMore(1000);
    // At the end only eof is set: nothing scrolls and no handler runs.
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
    // Only forward moves need every row fetched; backward moves stay within the rows already
    // loaded.
    if (distance > 0)
        fetchAll();
    checkBrowseMode();
    if (m_view.isEmpty())
        return 0;
    // The target is clamped. From cursor 3 in a view of 5 rows, moveBy(4) goes to row 4, returns 1
    // and sets eof because it moved less than asked.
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
    // recNo is 1-based. During an insert it is the new row's position, and 0 means there is no
    // current row.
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
    // An out-of-range number is clamped to the first or last row; asking for the current row
    // causes no scroll.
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
    // With several fields, a list value supplies one item per field; otherwise the value is
    // wrapped as a single item.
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
        // Text fields and nulls are matched as strings or as null; other values are first
        // converted to the field's type.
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
    // Rows are searched in view order, and the first match becomes current.
    for (int v = 0; v < m_view.size(); ++v) {
        const int row = m_view[v];
        bool all = true;
        for (int k = 0; k < columns.size() && all; ++k)
            all = m_store.matches(row, columns[k], wanted[k], caseInsensitive, partial);
        if (all) {
            // beforeScroll is skipped when the match is already the current row, but the scroll
            // notifications still run.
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
    // A closed dataset, or a value count that differs from the key count, gives a null result
    // rather than an error. The cursor never moves.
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
    // Only rows already in the view are searched, with nothing fetched, and always case-sensitive
    // and whole-value.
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
    // The row being inserted is not stored yet, so it has no bookmark; rows after it map back by
    // one.
    if (m_state == State::Insert) {
        if (viewRow == m_insertAt)
            return {};
        if (viewRow > m_insertAt)
            --viewRow;
    }
    if (viewRow < 0 || viewRow >= m_view.size())
        return {};
    // A bookmark holds a store row, which keeps its index across sorting and filtering, plus the
    // generation it belongs to.
    return Bookmark{m_generation, m_view[viewRow]};
}

Bookmark Dataset::bookmark() const
{
    const int row = m_state == State::Insert ? -1 : currentRow();
    return row < 0 ? Bookmark{} : Bookmark{m_generation, row};
}

bool Dataset::bookmarkValid(const Bookmark &b) const
{
    // A bookmark is valid only for the same generation, for an existing store row that is not
    // deleted and is still in the view.
    return isActive() && b.generation == m_generation && b.row >= 0 && b.row < m_store.rowCount() &&
           !m_deleted[size_t(b.row)] && m_viewPos[size_t(b.row)] >= 0;
}

int Dataset::viewRowOf(const Bookmark &b) const
{
    if (!bookmarkValid(b))
        return -1;
    const int v = m_viewPos[size_t(b.row)];
    // During an insert, view rows at or after the insert point are shown one place lower.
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
    // Leaving an edit posts a modified buffer and cancels an untouched one.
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
    // Editing an empty set becomes an insert.
    if (m_view.isEmpty()) {
        insert();
        return;
    }
    // With refreshOnEdit the rows are read again before editing, which is skipped while cached
    // updates are pending. If the reread fails or leaves no rows, the edit is refused as changed
    // by another user, unless onEditError chooses to retry.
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
    // m_old keeps the row as it was read; the update is later written from m_old and m_buffer
    // together.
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
    // Insert places the new row at the cursor (0 when there is none); append places it after the
    // last row.
    const int at = atEnd ? int(m_view.size()) : qMax(m_cursor, 0);
    notify(DatasetChange::AboutToInsertRow, at);
    m_insertAt = at;
    m_buffer = QVariantList();
    m_buffer.resize(fieldCount());
    m_old.clear();
    m_modified = false;
    // The state is set directly rather than through setState, so the row-inserted notification
    // comes before the state change.
    m_state = State::Insert;
    m_bof = m_eof = false;
    notify(DatasetChange::RowInserted, at);
    notify(DatasetChange::StateChanged, at);
    if (onStateChange)
        onStateChange(*this);
    // If onNewRecord throws, the half-made row is withdrawn and the set returns to browse before
    // the exception is passed on.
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
    // Values set by onNewRecord do not count as changes, so leaving the row untouched cancels it
    // instead of posting the defaults.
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
    // beforePost runs with no specific handler: only a lost connection can lead to a retry, and
    // any other database error propagates.
    if (beforePost)
        withErrorHandler({}, [this] { beforePost(*this); });
    if (!isEditing()) // a handler may have posted or cancelled on its own
        return;
    // Required fields are checked on the buffer, and an empty text counts as missing.
    for (const auto &f : m_fields) {
        if (!f->required())
            continue;
        const QVariant &v = m_buffer[f->index()];
        if (isNullValue(v) || (f->isText() && v.toString().isEmpty()))
            throw RequiredFieldError(f->name(), f->displayLabel());
    }

    const bool inserting = m_state == State::Insert;
    // Without caching, a query writes to the database before the store is touched, so a failed
    // write leaves the edit open with its values.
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
        // The new row joins the base order just before the row it was shown above, or at the end.
        // For example, inserted above view row 2, which holds store row 7, it goes just before 7
        // in m_base.
        const int basePos = m_insertAt < m_view.size() ? int(m_base.indexOf(m_view[m_insertAt])) : int(m_base.size());
        m_base.insert(basePos < 0 ? m_base.size() : basePos, row);
        m_view.insert(m_insertAt, row);
        // Rows from the insert point on moved down one place in the view, so their positions are
        // renumbered.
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

    // With a sort field, the posted row is moved to its sorted place, and a move is shown as a
    // full reset.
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
    // beforeCancel may itself have ended the edit.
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
    // Cancel ends like a scroll, so handlers see the current row again.
    scrolled();
}

void Dataset::remove()
{
    checkActive();
    fetchAll();
    // Deleting the unsaved new row simply cancels it.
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
    // During an edit, the values from before the edit identify the row, not the unsaved buffer.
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
    // The store row is marked deleted and cleared but keeps its index, so other rows' bookmarks
    // stay valid while bookmarks to this one fail.
    m_deleted[size_t(row)] = true;
    m_view.remove(at);
    m_viewPos[size_t(row)] = -1;
    for (int i = at; i < m_view.size(); ++i)
        m_viewPos[size_t(m_view[i])] = i;
    m_store.clearRow(row);
    // The cursor stays at the same position, now the following row, or moves to the new last row.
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
    // Values fill fields in declaration order; values beyond the field count are ignored, and
    // fields with no value keep what the new row was given.
    for (int i = 0; i < values.size() && i < fieldCount(); ++i)
        m_fields[size_t(i)]->setValue(values[i]);
    post();
}

void Dataset::withErrorHandler(const ErrorHandler &handler, const std::function<void()> &operation)
{
    // Loops until the operation succeeds or an action other than retrying is chosen: Fail rethrows
    // the database error, Abort throws Abort, and any other action runs the operation again.
    for (;;) {
        try {
            operation();
            return;
        } catch (const fb::DbError &e) {
            ErrorAction action = ErrorAction::Fail;
            // A lost connection goes to onConnectionLost only when no transaction is open;
            // otherwise the given handler decides, and without one the error propagates.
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
// Display updates

void Dataset::disableControls() { ++m_disabled; }

void Dataset::enableControls()
{
    // Calls nest: only the enable that matches the first disable sends the reset, and an extra
    // enable at zero does nothing.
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
    // An observer is added only once, however often it is registered.
    if (!m_observers.contains(observer))
        m_observers.append(observer);
}

void Dataset::removeObserver(DatasetObserver *observer) { m_observers.removeAll(observer); }

} // namespace quorvel
