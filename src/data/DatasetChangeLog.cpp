/*
 * Keeps a dataset's log of cached updates: one entry per changed row, holding its operation and
 * the values it was read with, with m_pendingOf mapping each row to its entry. applyUpdates writes
 * the log inside a transaction and drops it once that transaction commits. m_logApplied marks a
 * written log, and any new change clears it. pendingLogStored asks the database whether the writes
 * landed, and cancelUpdates puts the logged values back.
 */
#include "Dataset.h"
#include "DatasetPrivate.h"

#include "data/fb/Connection.h"
#include "data/fb/Statement.h"

namespace quorvel {

using namespace datasetdetail;

// ---------------------------------------------------------------------------------------------
// Cached updates

void Dataset::logChange(Pending::Op op, int row, const QVariantList &old)
{
    m_logApplied = false;
    const auto it = m_pendingOf.constFind(row);
    if (it == m_pendingOf.constEnd()) {
        // First change of this row: the entry goes last and the map records its position, e.g.
        // index 2 for the third row logged.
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
        // removeAt shifts every later entry down one place, so the map is rebuilt from the log.
        m_pendingOf.clear();
        for (int i = 0; i < m_pending.size(); ++i)
            m_pendingOf.insert(m_pending[i].row, i);
    } else {
        // A modified row becomes a delete but keeps its old values, which locate it for
        // writeDelete.
        p.op = Pending::Delete;
    }
}

void Dataset::applyUpdates()
{
    checkActive();
    checkBrowseMode();
    // Only Query datasets write their log, and an empty log opens no transaction.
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
            // Each row is kept as it stands after its write, and is stored back only once the
            // commit has succeeded.
            written.append({p.row, values});
        }
        transaction.commit();
    }
    for (const auto &w : std::as_const(written))
        m_store.setRow(w.first, w.second);
    // This scope opened the transaction, so its commit is final.
    if (transaction.own()) {
        commitUpdates();
        return;
    }
    m_logApplied = true;
    // Inside an outer transaction the log waits for that transaction's end. The weak pointer tells
    // the callback whether the dataset still exists, and a rollback leaves the log pending.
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

// Returns true when the logged writes are in the database, false when they are not, and nullopt
// when it cannot tell.
std::optional<bool> Dataset::pendingLogStored()
{
    const QStringList key = effectiveKey();
    const QString table = updateTable();
    if (key.isEmpty() || table.isEmpty() || !m_connection || m_kind != Kind::Query)
        return std::nullopt;
    QList<int> keyFields;
    QStringList where;
    for (const QString &k : key) {
        // Key values are taken by field index, in the order of the ? markers.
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
        // The first insert or delete decides for the whole log: an insert is stored when its key
        // is found, a delete when its key is gone.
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
            // Reads the column by the old key. A column changed from 10 to 12 that reads 12 gives
            // true, one that reads 10 gives false, and any other value tries the next column.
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
    // Entries are undone from last to first: inserted rows are marked deleted and emptied, and the
    // others get their old values back.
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

} // namespace quorvel
