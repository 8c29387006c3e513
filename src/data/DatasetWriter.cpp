#include "Dataset.h"
#include "DatasetPrivate.h"

#include "data/fb/Connection.h"
#include "data/fb/Statement.h"

namespace quorvel {

using namespace datasetdetail;

namespace {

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

constexpr int kWriteCacheSize = 32;

} // namespace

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

} // namespace quorvel
