/*
 * Wraps one prepared SQL statement and the transaction it runs in. prepare rewrites ":NAME" and
 * "?" markers into positional "?", fetches the engine's input and output descriptions, and caches
 * each output column's offsets and ColumnInfo. bind stores QVariants, and execute picks a
 * transaction and builds an input message shaped by the bound values. execute then either opens a
 * cursor for a SELECT or executes at once, decoding a procedure's single output row immediately.
 * fetch, value and decode read the current row out of m_outBuf. close ends the cursor and commits
 * the statement's own transaction when one is active.
 */
#include "Statement.h"

#include "FbInternal.h"

#include <ibase.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstring>

namespace fb {

using detail::Status;

namespace {

constexpr qint64 kIscEpochJulianDay = 2400001; // 17 November 1858, day 0 of ISC_DATE
// The engine's character-set number for UTF8. It tags text parameters and turns reported byte
// widths into character counts.
constexpr int kUtf8CharSet = 4;
// Blob data is read and written in pieces of at most 32768 bytes.
constexpr int kBlobSegment = 32768;

// Julian day 2400002 becomes ISC_DATE 1, and decodeDate adds the same epoch back.
ISC_DATE encodeDate(const QDate &d) { return ISC_DATE(d.toJulianDay() - kIscEpochJulianDay); }
QDate decodeDate(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + kIscEpochJulianDay); }
// ISC_TIME counts tenths of a millisecond: 01:00:00 is 3,600,000 ms, stored as 36,000,000.
// Decoding divides by 10, so nothing finer than a millisecond survives.
ISC_TIME encodeTime(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }
QTime decodeTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }

// The date and time as stored. One the local clock skips (the hour it jumps forward) is no local
// moment: it is kept at the offset the zone had the day before, so it still reads as stored.
QDateTime wallTime(const QDate &date, const QTime &time)
{
    const QDateTime local(date, time);
    // A local QDateTime whose date and time come back unchanged is returned as it is. Invalid
    // inputs are also returned as they are, so only a moment the local clock skips reaches the
    // fixed-offset branch.
    if ((local.isValid() && local.date() == date && local.time() == time) || !date.isValid() || !time.isValid())
        return local;
    return QDateTime(date, time, Qt::OffsetFromUTC, QDateTime(date.addDays(-1), time).offsetFromUtc());
}

// Replaces ":NAME" and "?" markers outside literals and comments by "?" and lists the names.
QString parseParameters(const QString &sql, QStringList &names)
{
    // names gets one entry per marker, in order; "?" adds an empty name, so index i serves both
    // bind(int) and the named entries. "where a = :id and b = ?" becomes "where a = ? and b = ?"
    // with names ["ID", ""].
    QString out;
    out.reserve(sql.size());
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n) {
                // A doubled quote inside a literal is an escaped quote and does not end it, as in
                // 'it''s'. An unclosed literal or comment is copied to the end of the text.
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            int j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n - 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n - 1 : j + 1;
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('?')) {
            names.append(QString());
            out += c;
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_'))) {
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$')))
                ++j;
            names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out += QLatin1Char('?');
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// A negative scale marks a fixed-point decimal, so any integer storage width with scale < 0 maps
// to Numeric. BLOB subtype 1 is text, which maps to Memo.
ColumnType columnTypeOf(unsigned type, int subType, int scale)
{
    switch (type) {
    case SQL_VARYING:
    case SQL_TEXT:
        return ColumnType::String;
    case SQL_SHORT:
        return scale < 0 ? ColumnType::Numeric : ColumnType::Small;
    case SQL_LONG:
        return scale < 0 ? ColumnType::Numeric : ColumnType::Integer;
    case SQL_INT64:
        return scale < 0 ? ColumnType::Numeric : ColumnType::BigInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return ColumnType::Double;
    case SQL_TYPE_DATE:
        return ColumnType::Date;
    case SQL_TYPE_TIME:
        return ColumnType::Time;
    case SQL_TIMESTAMP:
        return ColumnType::DateTime;
    case SQL_BLOB:
        return subType == 1 ? ColumnType::Memo : ColumnType::Blob;
    case SQL_BOOLEAN:
        return ColumnType::Boolean;
    default:
        return ColumnType::Unknown;
    }
}

// Used to scale decimals: a stored 12345 with scale -2 is divided by pow10(2) and reads 123.45.
double pow10(int n)
{
    double r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

QByteArray readBlob(Connection &connection, Transaction *tr, const ISC_QUAD &id)
{
    Status st;
    ISC_QUAD blobId = id;
    Firebird::IBlob *blob = connection.attachment()->openBlob(st.wrap(), tr->handle(), &blobId, 0, nullptr);
    st.check();
    QByteArray data;
    char buffer[kBlobSegment];
    for (;;) {
        unsigned got = 0;
        const int rc = blob->getSegment(st.wrap(), sizeof buffer, buffer, &got);
        // RESULT_SEGMENT means the buffer held only part of a longer segment, so both results
        // append and keep reading. Any other result ends the loop: either end of data or an error
        // left in st.
        if (rc == Firebird::IStatus::RESULT_OK || rc == Firebird::IStatus::RESULT_SEGMENT) {
            data.append(buffer, int(got));
            continue;
        }
        break;
    }
    // On failure the blob is released without closing, and the error is rethrown.
    if (st.failed()) {
        DbError e = st.error();
        blob->release();
        throw e;
    }
    blob->close(st.wrap());
    st.check();
    return data;
}

ISC_QUAD writeBlob(Connection &connection, Transaction *tr, const QByteArray &data)
{
    Status st;
    ISC_QUAD id;
    Firebird::IBlob *blob = connection.attachment()->createBlob(st.wrap(), tr->handle(), &id, 0, nullptr);
    st.check();
    // The data goes in slices: 70000 bytes are written as 32768, 32768 and 4464. Empty data writes
    // no segment, and the returned id names an empty blob.
    for (qsizetype pos = 0; pos < data.size(); pos += kBlobSegment) {
        const qsizetype len = qMin<qsizetype>(kBlobSegment, data.size() - pos);
        blob->putSegment(st.wrap(), unsigned(len), data.constData() + pos);
        if (st.failed()) {
            DbError e = st.error();
            blob->release();
            throw e;
        }
    }
    blob->close(st.wrap());
    st.check();
    return id;
}

} // namespace

Statement::Statement(Connection &connection, Transaction *transaction)
    : m_connection(connection), m_explicit(transaction)
{
}

Statement::Statement(Connection &connection, const QString &sql, Transaction *transaction)
    : Statement(connection, transaction)
{
    prepare(sql);
}

Statement::~Statement()
{
    // DbError from cleanup is swallowed so that destruction never throws.
    try {
        unprepare();
    } catch (const DbError &) {
    }
}

// Closes first, which ends the cursor and any own transaction, then drops the metadata and the
// statement, and clears every cache that prepare fills.
void Statement::unprepare()
{
    close();
    if (m_runMeta) {
        m_runMeta->release();
        m_runMeta = nullptr;
    }
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_stmt) {
        Status st;
        m_stmt->free(st.wrap());
        // When free() fails, release() still drops the reference.
        if (st.failed())
            m_stmt->release();
        m_stmt = nullptr;
    }
    m_paramNames.clear();
    m_values.clear();
    m_columns.clear();
    m_out.clear();
}

// Takes the first that applies: the explicit transaction (started if needed), the connection's
// shared transaction, the read-only one for a plain SELECT, or the statement's own. A SELECT FOR
// UPDATE falls through to the own transaction.
Transaction *Statement::transactionForRun()
{
    if (m_explicit) {
        m_explicit->start();
        return m_explicit;
    }
    if (Transaction *shared = m_connection.sharedTransaction())
        return shared;
    // A plain query reads in the connection's kept read-only transaction: a transaction of its
    // own would cost a write to disk at its start and end, for nothing a query needs.
    if (m_type == isc_info_sql_stmt_select)
        return &m_connection.readTransaction();
    // The own transaction is created on first use and reused by later runs.
    if (!m_own)
        m_own = std::make_unique<Transaction>(m_connection);
    m_own->start();
    return m_own.get();
}

void Statement::finishOwnTransaction(bool commit)
{
    // Acts only when this run used the own transaction and it is still active. Explicit, shared
    // and read transactions are left to whoever holds them.
    if (!m_own || m_running != m_own.get() || !m_own->isActive())
        return;
    if (commit)
        m_own->commit();
    else
        m_own->rollback();
}

void Statement::prepare(const QString &sql)
{
    unprepare();
    if (!m_connection.attachment())
        throw DbError(QStringLiteral("No hay conexión con la base de datos"), kNoConnection);
    m_sql = sql;
    // unprepare has just cleared m_paramNames, so the names list matches this text, and m_values
    // gets one slot per marker.
    const QByteArray text = parseParameters(sql, m_paramNames).toUtf8();
    m_values = QVector<QVariant>(m_paramNames.size());

    // Preparing needs a transaction; the connection's read-only one serves when none is open.
    Transaction *tr = m_explicit && m_explicit->isActive() ? m_explicit : m_connection.sharedTransaction();
    if (!tr)
        tr = &m_connection.readTransaction();
    Status st;
    m_stmt = m_connection.attachment()->prepare(st.wrap(), tr->handle(), 0, text.constData(), SQL_DIALECT_V6,
                                                Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    st.check();
    // The attachment's generation is recorded so that execute can tell when the connection has
    // been reattached since.
    m_generation = m_connection.generation();
    m_type = m_stmt->getType(st.wrap());
    m_inMeta = m_stmt->getInputMetadata(st.wrap());
    m_outMeta = m_stmt->getOutputMetadata(st.wrap());
    st.check();

    const unsigned count = m_outMeta->getCount(st.wrap());
    m_outBuf = QByteArray(int(m_outMeta->getMessageLength(st.wrap())), '\0');
    for (unsigned i = 0; i < count; ++i) {
        OutCol c;
        // The low bit of a type code is the nullable flag. It is masked off so the code compares
        // equal to the SQL_* constants.
        c.type = m_outMeta->getType(st.wrap(), i) & ~1u;
        c.subType = unsigned(m_outMeta->getSubType(st.wrap(), i));
        c.length = m_outMeta->getLength(st.wrap(), i);
        c.offset = m_outMeta->getOffset(st.wrap(), i);
        c.nullOffset = m_outMeta->getNullOffset(st.wrap(), i);
        c.scale = m_outMeta->getScale(st.wrap(), i);
        m_out.append(c);

        ColumnInfo info;
        info.name = QString::fromUtf8(m_outMeta->getAlias(st.wrap(), i));
        info.field = QString::fromUtf8(m_outMeta->getField(st.wrap(), i));
        info.relation = QString::fromUtf8(m_outMeta->getRelation(st.wrap(), i));
        info.type = columnTypeOf(c.type, int(c.subType), c.scale);
        // ColumnInfo keeps the scale as the number of decimals: NUMERIC(9,2) reports -2 and is
        // stored as 2.
        info.scale = -c.scale;
        info.nullable = m_outMeta->isNullable(st.wrap(), i);
        if (info.type == ColumnType::String) {
            info.padded = c.type == SQL_TEXT;
            const unsigned charSet = m_outMeta->getCharSet(st.wrap(), i);
            // The client talks UTF8, where the engine reports the width in bytes.
            info.size = int(charSet == kUtf8CharSet ? c.length / 4 : c.length);
        }
        // The description gives the client's character set; the column's own is in the catalogue.
        if ((info.type == ColumnType::String || info.type == ColumnType::Memo) && !info.relation.isEmpty() &&
            !info.field.isEmpty())
            info.charSet = m_connection.columnCharSet(info.relation, info.field);
        m_columns.append(info);
    }
    st.check();
}

void Statement::clearBindings()
{
    // A null QVariant is sent as SQL NULL, so cleared parameters run as NULL.
    for (QVariant &v : m_values)
        v = QVariant();
}

void Statement::bind(int index, const QVariant &value)
{
    // The index counts every marker, "?" and ":NAME" alike, in the order they appear in the text.
    if (index < 0 || index >= m_values.size())
        throw DbError(QStringLiteral("Parámetro %1 fuera de rango en: %2").arg(index).arg(m_sql));
    m_values[index] = value;
}

void Statement::bind(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    bool found = false;
    // Every marker with that name gets the value; the error is raised only when no marker matches.
    for (int i = 0; i < m_paramNames.size(); ++i) {
        if (m_paramNames[i] == key) {
            m_values[i] = value;
            found = true;
        }
    }
    if (!found)
        throw DbError(QStringLiteral("Parámetro desconocido :%1 en: %2").arg(name, m_sql));
}

// Describes each parameter by the value bound to it, so the engine converts from what we hold
// (a text into an integer column, a date into a timestamp) instead of this layer guessing.
void Statement::buildInput()
{
    // The first pass builds m_runMeta from the bound values. The second lays the values out in
    // m_inBuf at the offsets m_runMeta gives.
    if (m_runMeta) {
        m_runMeta->release();
        m_runMeta = nullptr;
    }
    const int count = m_values.size();
    if (count == 0)
        return;
    Status st;
    Firebird::IMetadataBuilder *b = m_inMeta->getBuilder(st.wrap());
    st.check();
    QVector<QByteArray> texts(count);
    for (int i = 0; i < count; ++i) {
        const QVariant &v = m_values[i];
        const unsigned engineType = m_inMeta->getType(st.wrap(), unsigned(i)) & ~1u;
        const int engineSub = m_inMeta->getSubType(st.wrap(), unsigned(i));
        // Null and blob parameters keep the engine's own type. Blob content is kept in texts and
        // written into a new blob in the second pass.
        if (v.isNull() || engineType == SQL_BLOB) {
            b->setType(st.wrap(), unsigned(i), engineType | 1u);
            if (engineType == SQL_BLOB && !v.isNull())
                texts[i] = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            continue;
        }
        switch (v.typeId()) {
        // A bool bound to a non-boolean column falls through and is sent as the integer 0 or 1.
        case QMetaType::Bool:
            if (engineType == SQL_BOOLEAN) {
                b->setType(st.wrap(), unsigned(i), SQL_BOOLEAN | 1u);
                break;
            }
            [[fallthrough]];
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
            b->setType(st.wrap(), unsigned(i), SQL_INT64 | 1u);
            b->setScale(st.wrap(), unsigned(i), 0);
            b->setLength(st.wrap(), unsigned(i), sizeof(ISC_INT64));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            b->setType(st.wrap(), unsigned(i), SQL_DOUBLE | 1u);
            b->setLength(st.wrap(), unsigned(i), sizeof(double));
            break;
        case QMetaType::QDate:
            b->setType(st.wrap(), unsigned(i), SQL_TYPE_DATE | 1u);
            b->setLength(st.wrap(), unsigned(i), sizeof(ISC_DATE));
            break;
        case QMetaType::QTime:
            b->setType(st.wrap(), unsigned(i), SQL_TYPE_TIME | 1u);
            b->setLength(st.wrap(), unsigned(i), sizeof(ISC_TIME));
            break;
        case QMetaType::QDateTime:
            b->setType(st.wrap(), unsigned(i), SQL_TIMESTAMP | 1u);
            b->setLength(st.wrap(), unsigned(i), sizeof(ISC_TIMESTAMP));
            break;
        default:
            // Anything else, including strings and byte arrays, goes as UTF-8 text. The engine
            // converts it into the column's type, and its length is the byte size, at least 1.
            texts[i] = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            b->setType(st.wrap(), unsigned(i), SQL_VARYING | 1u);
            b->setCharSet(st.wrap(), unsigned(i), kUtf8CharSet);
            b->setLength(st.wrap(), unsigned(i), unsigned(qMax<qsizetype>(1, texts[i].size())));
            break;
        }
        (void)engineSub;
    }
    m_runMeta = b->getMetadata(st.wrap());
    b->release();
    st.check();

    // The message is sized and laid out by m_runMeta, not m_inMeta, because the types were just
    // changed to match the values.
    m_inBuf = QByteArray(int(m_runMeta->getMessageLength(st.wrap())), '\0');
    char *buf = m_inBuf.data();
    for (int i = 0; i < count; ++i) {
        const QVariant &v = m_values[i];
        const unsigned off = m_runMeta->getOffset(st.wrap(), unsigned(i));
        const unsigned nullOff = m_runMeta->getNullOffset(st.wrap(), unsigned(i));
        const unsigned type = m_runMeta->getType(st.wrap(), unsigned(i)) & ~1u;
        // The null indicator is -1 for NULL and 0 otherwise.
        auto *isNull = reinterpret_cast<short *>(buf + nullOff);
        if (v.isNull()) {
            *isNull = -1;
            continue;
        }
        *isNull = 0;
        switch (type) {
        case SQL_BLOB: {
            // The blob is created in m_running, so buildInput must run after transactionForRun,
            // which is the order execute uses.
            const ISC_QUAD id = writeBlob(m_connection, m_running, texts[i]);
            std::memcpy(buf + off, &id, sizeof id);
            break;
        }
        case SQL_BOOLEAN:
            *reinterpret_cast<unsigned char *>(buf + off) = v.toBool() ? 1 : 0;
            break;
        case SQL_INT64: {
            const ISC_INT64 x = v.toLongLong();
            std::memcpy(buf + off, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE: {
            const double x = v.toDouble();
            std::memcpy(buf + off, &x, sizeof x);
            break;
        }
        case SQL_TYPE_DATE: {
            const ISC_DATE x = encodeDate(v.toDate());
            std::memcpy(buf + off, &x, sizeof x);
            break;
        }
        case SQL_TYPE_TIME: {
            const ISC_TIME x = encodeTime(v.toTime());
            std::memcpy(buf + off, &x, sizeof x);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP x;
            x.timestamp_date = encodeDate(dt.date());
            x.timestamp_time = encodeTime(dt.time());
            std::memcpy(buf + off, &x, sizeof x);
            break;
        }
        // A varying value is laid out as a 2-byte length followed by the bytes.
        case SQL_VARYING: {
            const QByteArray &t = texts[i];
            const auto len = static_cast<unsigned short>(t.size());
            std::memcpy(buf + off, &len, sizeof len);
            std::memcpy(buf + off + sizeof len, t.constData(), size_t(t.size()));
            break;
        }
        default:
            *isNull = -1;
            break;
        }
    }
    st.check();
}

void Statement::execute()
{
    if (!m_stmt)
        throw DbError(QStringLiteral("Sentencia sin preparar"));
    // On a reattached, open connection the statement is prepared again. Bound values carry over
    // only when the parameter count is unchanged.
    if (m_generation != m_connection.generation() && m_connection.isOpen()) {
        // Prepared on an attachment that has since been made again: prepare anew, keeping the
        // values bound meanwhile.
        const QVector<QVariant> values = m_values;
        if (m_cursor) {
            m_cursor->release();
            m_cursor = nullptr;
        }
        if (m_own)
            m_own->abandon();
        if (m_stmt) {
            m_stmt->release();
            m_stmt = nullptr;
        }
        prepare(m_sql);
        if (values.size() == m_values.size())
            m_values = values;
    }
    // Closing first ends a previous cursor and commits a pending own transaction before the new
    // run picks its transaction.
    close();
    m_running = transactionForRun();
    try {
        buildInput();
        Firebird::IMessageMetadata *in = m_runMeta ? m_runMeta : nullptr;
        void *inBuf = m_runMeta ? m_inBuf.data() : nullptr;
        Status st;
        // A SELECT leaves its cursor open, and an own transaction stays active until fetch reaches
        // the end or close is called.
        if (isSelect()) {
            m_cursor = m_stmt->openCursor(st.wrap(), m_running->handle(), in, inBuf, m_outMeta, 0);
            st.check();
            m_rowsAffected = 0;
            return; // the own transaction ends with the cursor
        }
        const bool hasOutput = !m_out.isEmpty();
        m_stmt->execute(st.wrap(), m_running->handle(), in, inBuf, hasOutput ? m_outMeta : nullptr,
                        hasOutput ? m_outBuf.data() : nullptr);
        st.check();
        // For a statement without a cursor, m_rowsAffected holds the engine's count of affected
        // records.
        m_rowsAffected = int(m_stmt->getAffectedRecords(st.wrap()));
        if (hasOutput) {
            // Decoded now: blob outputs cannot be read once our transaction has ended.
            m_hasRow = true;
            for (int i = 0; i < m_out.size(); ++i)
                m_procRow.append(isNull(i) ? QVariant() : decode(i));
            m_procPending = true;
        }
        // A success commits the own transaction, and any failure rolls it back before rethrowing.
        // Other transactions are left untouched.
        finishOwnTransaction(true);
    } catch (...) {
        finishOwnTransaction(false);
        throw;
    }
}

bool Statement::fetch()
{
    // After execute, a procedure row is reported once. The next call clears it and returns false.
    if (!m_cursor) {
        // EXECUTE PROCEDURE gives its one row straight away; fetch() then reports it once.
        if (m_procPending) {
            m_procPending = false;
            return true;
        }
        m_hasRow = false;
        m_procRow.clear();
        return false;
    }
    Status st;
    const int rc = m_cursor->fetchNext(st.wrap(), m_outBuf.data());
    // A fetch error closes the cursor, and with it the own transaction, before rethrowing.
    if (st.failed()) {
        DbError e = st.error();
        close();
        throw e;
    }
    if (rc == Firebird::IStatus::RESULT_OK) {
        m_hasRow = true;
        return true;
    }
    // The end of data closes the cursor, which commits an own transaction, so blobs of earlier
    // rows can no longer be read through it.
    close();
    return false;
}

void Statement::close()
{
    m_hasRow = false;
    m_procPending = false;
    m_procRow.clear();
    if (m_cursor) {
        Status st;
        m_cursor->close(st.wrap());
        if (st.failed())
            m_cursor->release();
        m_cursor = nullptr;
    }
    // A commit that fails is rolled back instead, and the error is not passed on.
    if (m_own && m_own->isActive()) {
        try {
            m_own->commit();
        } catch (const DbError &) {
            m_own->rollback();
        }
    }
}

bool Statement::isSelect() const
{
    // SELECT ... FOR UPDATE also counts as a select and opens a cursor.
    return m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
}

bool Statement::isProcedureCall() const { return m_type == isc_info_sql_stmt_exec_procedure; }

int Statement::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Statement::isNull(int column) const
{
    // Reports NULL when there is no current row or the column is out of range. Otherwise it reads
    // the column's null indicator in m_outBuf.
    if (!m_hasRow || column < 0 || column >= m_out.size())
        return true;
    return *reinterpret_cast<const short *>(m_outBuf.constData() + m_out[column].nullOffset) != 0;
}

QVariant Statement::value(int column) const
{
    // A procedure's row, decoded at execute, takes precedence over m_outBuf.
    if (!m_procRow.isEmpty())
        return column >= 0 && column < m_procRow.size() ? m_procRow[column] : QVariant();
    if (isNull(column))
        return QVariant();
    return decode(column);
}

QVariant Statement::value(const QString &name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("Columna desconocida %1 en: %2").arg(name, m_sql));
    return value(i);
}

quint64 Statement::memoId(int column) const
{
    // Returns 0 for a procedure row, a NULL, or a column that is not a text blob. Otherwise it
    // packs the 8-byte blob id into a quint64 that readMemo can unpack.
    if (!m_procRow.isEmpty() || isNull(column) || m_out[column].type != SQL_BLOB || m_out[column].subType != 1)
        return 0;
    ISC_QUAD id;
    std::memcpy(&id, m_outBuf.constData() + m_out[column].offset, sizeof id);
    quint64 packed;
    static_assert(sizeof packed == sizeof id);
    std::memcpy(&packed, &id, sizeof packed);
    return packed;
}

QString readMemo(Connection &connection, quint64 id)
{
    ISC_QUAD quad;
    std::memcpy(&quad, &id, sizeof quad);
    // Reads through the connection's read-only transaction, not the statement's running one.
    return QString::fromUtf8(readBlob(connection, &connection.readTransaction(), quad));
}

QVariant Statement::decode(int column) const
{
    const OutCol &c = m_out[column];
    const char *p = m_outBuf.constData() + c.offset;
    // Scaled integers come back as double: an INT64 1999 with scale -2 reads 19.99. Unscaled SHORT
    // and LONG give int, and INT64 gives qint64.
    switch (c.type) {
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, p, sizeof len);
        return QString::fromUtf8(p + sizeof len, len);
    }
    case SQL_TEXT: {
        // Fixed-width text comes padded with blanks to its byte width.
        int len = int(c.length);
        while (len > 0 && p[len - 1] == ' ')
            --len;
        return QString::fromUtf8(p, len);
    }
    case SQL_SHORT: {
        short v;
        std::memcpy(&v, p, sizeof v);
        return c.scale < 0 ? QVariant(double(v) / pow10(-c.scale)) : QVariant(int(v));
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, p, sizeof v);
        return c.scale < 0 ? QVariant(double(v) / pow10(-c.scale)) : QVariant(int(v));
    }
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, p, sizeof v);
        return c.scale < 0 ? QVariant(double(v) / pow10(-c.scale)) : QVariant(qint64(v));
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return double(v);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, p, sizeof v);
        return decodeDate(v);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, p, sizeof v);
        return decodeTime(v);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, p, sizeof v);
        return wallTime(decodeDate(v.timestamp_date), decodeTime(v.timestamp_time));
    }
    case SQL_BOOLEAN:
        return *reinterpret_cast<const unsigned char *>(p) != 0;
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        // A blob can only be read while the transaction that ran the statement is active. After
        // the own transaction has ended, this throws.
        Transaction *tr = m_running;
        if (!tr || !tr->isActive())
            throw DbError(QStringLiteral("El texto largo ya no se puede leer: la transacción terminó"));
        const QByteArray data = readBlob(m_connection, tr, id);
        if (c.subType == 1)
            return QString::fromUtf8(data);
        return data;
    }
    default:
        return QVariant();
    }
}

QVariant queryValue(Connection &connection, const QString &sql, const QVariantList &params)
{
    // The parameters are bound by position. The result is the first column of the first row, or a
    // null QVariant when there is no row.
    Statement st(connection, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params[i]);
    st.execute();
    QVariant result;
    if (st.fetch())
        result = st.value(0);
    st.close();
    return result;
}

int execute(Connection &connection, const QString &sql, const QVariantList &params)
{
    // Returns the engine's affected-row count. For a SELECT this is 0, and the cursor is closed
    // when the Statement is destroyed.
    Statement st(connection, sql);
    for (int i = 0; i < params.size(); ++i)
        st.bind(i, params[i]);
    st.execute();
    return st.rowsAffected();
}

bool charSetHolds(int charSet, char32_t c)
{
    // Tells whether the code point can be stored in the given character set. Sets not listed here
    // accept every character.
    switch (charSet) {
    case charset::Ascii:
        return c < 0x80;
    case charset::Iso8859_1:
        return c <= 0xFF;
    case charset::Win1252: {
        // Latin-1 without the C1 controls, whose bytes carry these instead.
        static constexpr char32_t windows[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                               0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
        // Code points 0x80–0x9F are rejected, and only the listed characters above 0xFF are
        // accepted.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            return true;
        return std::find(std::begin(windows), std::end(windows), c) != std::end(windows);
    }
    default:
        return true;
    }
}

} // namespace fb
