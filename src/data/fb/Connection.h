#pragma once

#include "DbError.h"
#include "base/Globals.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IMaster;
class IStatus;
class IUtil;
} // namespace Firebird

namespace fb {

// The engine's stock administrator password; settings may override it.
inline constexpr const char *kStockPassword = quorvel::kStockDatabasePassword;

struct ConnectionParams
{
    QString host;     // empty: the embedded engine opens the file in this process
    QString database; // file path on the host
    QString user = QStringLiteral("SYSDBA");
    QString password = QString::fromLatin1(kStockPassword);
    int lockTimeoutSeconds = 5; // how long a write waits for a row another user holds

    // "host:path" or "host/port:path" for a server, the bare path for the embedded engine.
    QString connectString() const;
};

class Transaction;

// One attachment to a database. Statements run through it; those without a transaction of
// their own run, when they are plain queries, in the connection's kept read-only transaction
// (a selectable procedure that writes needs a transaction given to it), and otherwise in a short
// read-committed transaction committed at once.
class Connection
{
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void open(const ConnectionParams &params);
    void close();
    // Deletes the attached database (a scratch copy): its file is gone when this returns.
    void dropDatabase();
    bool isOpen() const { return m_attachment != nullptr; }
    const ConnectionParams &params() const { return m_params; }

    // After the server went away (restarted, network cut): forgets the dead attachment and its
    // transactions without asking the engine, and attaches again with the same settings.
    // Statements prepared before are prepared again when they next run. A failure to attach
    // leaves the connection closed and raises the engine's error.
    void reconnect();
    // Counts the attachments made by this object: statements compare it to know they must be
    // prepared again.
    quint64 generation() const { return m_generation; }

    // Creates a new database file (default character set WIN1252) and leaves it attached.
    void create(const ConnectionParams &params, int pageSize = 16384);

    // Runs one statement without parameters or results in its own transaction.
    void executeImmediate(const QString &sql);

    // The connection-wide transaction: while it is open, statements without a transaction of
    // their own join it (cached updates of several datasets are applied this way).
    void startTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_shared != nullptr; }

    // Work to do in memory when the connection-wide transaction ends: called with true once it
    // has committed, with false once it has been rolled back (or failed to commit). When the
    // commit's outcome is unknown (the connection was lost while committing) the actions wait
    // for settleLostCommit(), which the caller calls once it has found out. Every action runs even
    // when one before it fails; the first failure is raised afterwards (after a commit, by
    // commit(): the commit stands all the same).
    void atTransactionEnd(std::function<void(bool committed)> action);
    bool commitOutcomeUnknown() const { return !m_unsettled.empty(); }
    void settleLostCommit(bool committed);

    // Tests only: runs after the engine has committed and before commit() returns; what it
    // throws is what commit() throws (a reply lost on the way back).
    std::function<void()> afterCommitForTests;
    Transaction *sharedTransaction() const { return m_shared.get(); }

    Firebird::IAttachment *attachment() const { return m_attachment; }

    // A read-only transaction kept open for the life of the attachment, for reads that need no
    // snapshot of their own and come too often for a transaction each (starting one writes the
    // database header). Read-committed read-only transactions hold back no garbage collection.
    // The monitoring tables (MON$) are a snapshot per transaction: read them in one of its own.
    Transaction &readTransaction();

    static Firebird::IMaster *master();

    // The engine's id of the character set in which the column FIELD of the table or view
    // RELATION stores text; -1 when it is no text column of either. The catalogue is read once per
    // attachment: columns added afterwards answer -1.
    int columnCharSet(const QString &relation, const QString &field);

    // Ends every attachment of this process and stops the engine's threads; called once when
    // the program ends. Connections still open afterwards are simply let go.
    static void shutdownEngine(int timeoutMs = 5000);

private:
    void attachTo(const ConnectionParams &params, bool create, int pageSize);

    void endTransaction(bool committed);

    ConnectionParams m_params;
    Firebird::IAttachment *m_attachment = nullptr;
    quint64 m_generation = 0;
    std::vector<std::function<void(bool)>> m_atEnd;
    std::vector<std::function<void(bool)>> m_unsettled;
    std::unique_ptr<Transaction> m_shared;
    std::unique_ptr<Transaction> m_read; // see readTransaction
    QHash<QString, int> m_charSets;      // "RELATION.FIELD" -> character set, see columnCharSet
    bool m_charSetsRead = false;
};

// A read-committed, record-version transaction that waits for locks up to the connection's
// lock timeout. Rolled back when destroyed while still active.
class Transaction
{
public:
    explicit Transaction(Connection &connection, bool readOnly = false);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void start();
    void commit();
    void rollback();
    // Lets go of a transaction of a dead attachment without asking the engine.
    void abandon();
    bool isActive() const { return m_tra != nullptr; }
    Connection &connection() const { return m_connection; }
    Firebird::ITransaction *handle() const { return m_tra; }

private:
    Connection &m_connection;
    bool m_readOnly;
    Firebird::ITransaction *m_tra = nullptr;
};

// Work that must be all or nothing: it joins the connection-wide transaction when one is open
// (the caller then decides), else opens it and ends it itself: commit() commits, rollback() or
// leaving the scope without commit() rolls back.
class TransactionScope
{
public:
    explicit TransactionScope(Connection &connection);
    ~TransactionScope();
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;

    void commit();
    void rollback();
    // True when this scope opened the transaction (its commit makes the work final).
    bool own() const { return m_own; }

private:
    Connection &m_connection;
    bool m_own;
};

} // namespace fb
