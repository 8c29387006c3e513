#pragma once

#include "Connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace fb {

// Column kinds as the layers above see them; nothing above this layer sees engine types.
enum class ColumnType { String, Small, Integer, BigInt, Double, Numeric, Date, Time, DateTime, Memo, Blob, Boolean, Unknown };

struct ColumnInfo
{
    QString name;  // alias as selected (upper case unless quoted)
    QString field; // underlying column, empty for expressions
    QString relation;
    ColumnType type = ColumnType::Unknown;
    int size = 0;  // characters for strings
    int scale = 0; // digits after the point for exact numerics
    bool nullable = true;
    // The character set a stored text column (string or memo) keeps its text in, by the engine's
    // id (see charset); -1 for expressions and columns of other kinds. The client reads and
    // writes every text in UTF8 whatever the column holds.
    int charSet = -1;
    // Fixed-width text (CHAR): the blanks the engine pads it with are no part of the value.
    bool padded = false;
};

// The engine's ids of the character sets this program meets.
namespace charset {
inline constexpr int None = 0;
inline constexpr int Octets = 1;
inline constexpr int Ascii = 2;
inline constexpr int UnicodeFss = 3;
inline constexpr int Utf8 = 4;
inline constexpr int Iso8859_1 = 21;
inline constexpr int Win1252 = 53;
} // namespace charset

// Whether a column in the given character set can store the character c. True for sets not
// listed above: the engine judges those when the row is written.
bool charSetHolds(int charSet, char32_t c);

// One SQL statement. Parameters are written ":NAME" (matched case-insensitively, a name may
// appear several times) or "?" (positional). Values come back as QVariant: QString, int, qint64,
// double, QDate, QTime, QDateTime, bool, QByteArray (binary blobs); null columns give a null
// QVariant. Text blobs come back as QString.
//
// Without an explicit transaction the statement joins the connection's shared transaction when
// one is open, otherwise it runs in a transaction of its own that is committed after execute()
// (for a select: when the last row has been fetched or the statement is closed).
class Statement
{
public:
    explicit Statement(Connection &connection, Transaction *transaction = nullptr);
    Statement(Connection &connection, const QString &sql, Transaction *transaction = nullptr);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void prepare(const QString &sql);
    const QString &sql() const { return m_sql; }

    int parameterCount() const { return m_paramNames.size(); }
    const QStringList &parameterNames() const { return m_paramNames; } // "" for positional ones
    void bind(int index, const QVariant &value);                      // 0-based
    void bind(const QString &name, const QVariant &value);            // every occurrence
    void clearBindings();

    void execute();
    bool fetch(); // moves to the next row; false (and the cursor closed) past the last one
    void close();

    bool isSelect() const;
    bool isProcedureCall() const;
    int rowsAffected() const { return m_rowsAffected; }

    int columnCount() const { return m_columns.size(); }
    const QVector<ColumnInfo> &columns() const { return m_columns; }
    int columnIndex(const QString &name) const; // -1 when absent
    bool isNull(int column) const;
    QVariant value(int column) const;
    QVariant value(const QString &name) const;
    // A text blob column's id, for reading the text later with readMemo; 0 when null or no text
    // blob. Reading a long text costs several engine calls: lists that seldom show one defer it.
    quint64 memoId(int column) const;

private:
    void unprepare();
    void buildInput();
    QVariant decode(int column) const;
    Transaction *transactionForRun();
    void finishOwnTransaction(bool commit);

    Connection &m_connection;
    Transaction *m_explicit;
    std::unique_ptr<Transaction> m_own;
    Transaction *m_running = nullptr;

    QString m_sql;
    QStringList m_paramNames;
    QVector<QVariant> m_values;

    Firebird::IStatement *m_stmt = nullptr;
    Firebird::IResultSet *m_cursor = nullptr;
    Firebird::IMessageMetadata *m_inMeta = nullptr;  // as described by the engine
    Firebird::IMessageMetadata *m_outMeta = nullptr;
    Firebird::IMessageMetadata *m_runMeta = nullptr; // input coerced to the bound values
    unsigned m_type = 0;
    quint64 m_generation = 0; // the connection's attachment it was prepared on
    QByteArray m_inBuf;
    QByteArray m_outBuf;
    struct OutCol
    {
        unsigned type, subType, length, offset, nullOffset;
        int scale;
    };
    QVector<OutCol> m_out;
    QVector<ColumnInfo> m_columns;
    bool m_hasRow = false;
    bool m_procPending = false;
    QVector<QVariant> m_procRow;
    int m_rowsAffected = 0;
};

// Runs a statement with the given parameters (by position) and returns the first column of its
// first row, or a null QVariant when there is none.
QVariant queryValue(Connection &connection, const QString &sql, const QVariantList &params = {});

// Reads the text blob a memoId() named, in the connection's read transaction.
QString readMemo(Connection &connection, quint64 id);

// Runs a statement that returns no rows and answers how many it touched.
int execute(Connection &connection, const QString &sql, const QVariantList &params = {});

} // namespace fb
