/*
 * Wraps the Firebird object interface behind exceptions: every engine call gets a Status, whose
 * check() turns a failed status vector into a DbError. A Connection owns one attachment and up to
 * two Transactions: a kept read-only one and a connection-wide shared one. Actions queued on the
 * shared transaction run when it commits or rolls back; if the connection is lost during a commit,
 * they wait for settleLostCommit(). After shutdownEngine(), the process-wide g_engineDown flag
 * makes close() let handles go without calling the engine. TransactionScope opens and ends the
 * shared transaction only when none was open.
 */
#include "Connection.h"

#include "FbInternal.h"
#include "Statement.h"

#include <ibase.h>

#include <QByteArray>
#include <QList>
#include <exception>
#include <vector>

namespace fb {

namespace detail {

Firebird::IMaster *master()
{
    // Function-local static: fetched once on first use and never released here.
    static Firebird::IMaster *m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil *util()
{
    static Firebird::IUtil *u = master()->getUtilInterface();
    return u;
}

// m_status is declared before m_wrapper, so it is initialised first and the wrapper is built
// around a live status.
Status::Status() : m_status(master()->getStatus()), m_wrapper(m_status) {}

Status::~Status() { m_status->dispose(); }

bool Status::failed() const
{
    return (m_status->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

DbError Status::error() const
{
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, m_status);
    QString message = QString::fromUtf8(buffer).trimmed();

    const ISC_STATUS *vector = m_status->getErrors();
    QList<long> codes;
    // The vector is a series of (kind, value) pairs ended by isc_arg_end, and only isc_arg_gds
    // values are collected, in order. isc_arg_cstring takes one extra slot. For example, {gds, A,
    // cstring, len, ptr, gds, B, end} gives codes [A, B].
    for (const ISC_STATUS *p = vector; *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        const ISC_STATUS value = *p++;
        if (kind == isc_arg_gds)
            codes.append(long(value));
        else if (kind == isc_arg_cstring)
            ++p; // length, then pointer
    }
    const int sqlCode = int(isc_sqlcode(vector));
    // gdsCode is the first collected code, or 0 when the vector carried none.
    return DbError(message, codes.isEmpty() ? 0 : codes.first(), sqlCode, codes);
}

void Status::check()
{
    if (!failed())
        return;
    DbError e = error();
    // The DbError is built before init() clears the status, so the thrown error keeps the message
    // and codes.
    m_status->init();
    throw e;
}

} // namespace detail

using detail::Status;

QString ConnectionParams::connectString() const
{
    // A blank or whitespace-only host gives the bare path. Otherwise the host is trimmed, so host
    // " srv " with database "/d/x.fdb" gives "srv:/d/x.fdb".
    if (host.trimmed().isEmpty())
        return database;
    return host.trimmed() + QLatin1Char(':') + database;
}

Connection::Connection() = default;

Connection::~Connection()
{
    // A destructor must not throw, so a failed detach from close() is swallowed.
    try {
        close();
    } catch (const DbError &) {
        // the attachment is gone either way
    }
}

Firebird::IMaster *Connection::master() { return detail::master(); }

namespace {
bool g_engineDown = false;
}

void Connection::shutdownEngine(int timeoutMs)
{
    // Only the first call shuts the engine down; later calls return at once.
    if (g_engineDown)
        return;
    g_engineDown = true;
    Status st;
    Firebird::IProvider *provider = detail::master()->getDispatcher();
    provider->shutdown(st.wrap(), unsigned(timeoutMs), fb_shutrsn_app_stopped);
    provider->release();
}

void Connection::open(const ConnectionParams &params) { attachTo(params, false, 0); }

void Connection::create(const ConnectionParams &params, int pageSize) { attachTo(params, true, pageSize); }

void Connection::attachTo(const ConnectionParams &params, bool create, int pageSize)
{
    // Any previous attachment and its transactions end first; if close() throws, no new attach is
    // tried.
    close();
    Status st;
    Firebird::IXpbBuilder *dpb = detail::util()->getXpbBuilder(st.wrap(), Firebird::IXpbBuilder::DPB, nullptr, 0);
    st.check();
    // Held in locals so the pointers from constData() stay valid while the builder copies them.
    const QByteArray user = params.user.toUtf8();
    const QByteArray password = params.password.toUtf8();
    dpb->insertString(st.wrap(), isc_dpb_user_name, user.constData());
    dpb->insertString(st.wrap(), isc_dpb_password, password.constData());
    dpb->insertString(st.wrap(), isc_dpb_lc_ctype, "UTF8");
    // Only a new database gets a page size, WIN1252 as its default character set, and dialect 3.
    if (create) {
        dpb->insertInt(st.wrap(), isc_dpb_page_size, pageSize);
        dpb->insertString(st.wrap(), isc_dpb_set_db_charset, "WIN1252");
        dpb->insertInt(st.wrap(), isc_dpb_sql_dialect, 3);
    }
    st.check();

    Firebird::IProvider *provider = detail::master()->getDispatcher();
    const QByteArray target = params.connectString().toUtf8();
    Firebird::IAttachment *att = nullptr;
    if (create)
        att = provider->createDatabase(st.wrap(), target.constData(), dpb->getBufferLength(st.wrap()),
                                       dpb->getBuffer(st.wrap()));
    else
        att = provider->attachDatabase(st.wrap(), target.constData(), dpb->getBufferLength(st.wrap()),
                                       dpb->getBuffer(st.wrap()));
    // The outcome is read before the builder and provider are released and raised only after, so
    // neither is leaked on failure.
    const bool failed = st.failed();
    DbError err = failed ? st.error() : DbError(QString());
    dpb->dispose();
    provider->release();
    if (failed)
        throw err;
    // State changes only after a successful attach. The generation bump makes earlier statements
    // prepare again, and the character-set cache is dropped because it described the old
    // attachment.
    m_attachment = att;
    m_params = params;
    ++m_generation;
    m_charSets.clear();
    m_charSetsRead = false;
}

void Connection::reconnect()
{
    // The old handles belong to an attachment the server no longer knows: let them go locally.
    for (std::unique_ptr<Transaction> *tr : {&m_read, &m_shared}) {
        // abandon() rather than rollback(): no call goes to the server that lost the attachment.
        if (*tr)
            (*tr)->abandon();
        tr->reset();
    }
    if (m_attachment) {
        m_attachment->release();
        m_attachment = nullptr;
    }
    // Queued end actions hear false, since the shared transaction died with the attachment. If one
    // throws, no new attach happens.
    endTransaction(false);
    const ConnectionParams params = m_params;
    attachTo(params, false, 0);
}

void Connection::atTransactionEnd(std::function<void(bool)> action)
{
    if (!m_shared)
        throw DbError(QStringLiteral("No hay una transacción abierta en la conexión"));
    m_atEnd.push_back(std::move(action));
}

namespace {

// Every action runs, also after one has failed (a read that fails after a commit must not leave
// another dataset's committed log pending); the first failure is raised once all have run.
void runEndActions(std::vector<std::function<void(bool)>> &actions, bool committed)
{
    // Only the first exception is kept; later ones are dropped.
    std::exception_ptr failure;
    for (auto &action : actions) {
        try {
            action(committed);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void Connection::endTransaction(bool committed)
{
    // Actions may start the next transaction: take them out first.
    std::vector<std::function<void(bool)>> actions;
    // The swap empties m_atEnd before any action runs, so actions queued by a transaction an
    // action starts are kept for that transaction.
    actions.swap(m_atEnd);
    runEndActions(actions, committed);
}

void Connection::settleLostCommit(bool committed)
{
    std::vector<std::function<void(bool)>> actions;
    // The actions a lost commit left pending get the outcome the caller has found out.
    actions.swap(m_unsettled);
    runEndActions(actions, committed);
}

void Connection::dropDatabase()
{
    if (!m_attachment)
        return;
    // The read transaction's destructor rolls it back. The shared one's end actions are told it
    // rolled back.
    m_read.reset();
    if (m_shared) {
        m_shared.reset();
        endTransaction(false);
    }
    Status st;
    m_attachment->dropDatabase(st.wrap());
    if (!st.failed()) {
        m_attachment = nullptr; // the interface is released with the database
        return;
    }
    // On failure, check() throws and the attachment stays set.
    st.check();
}

void Connection::close()
{
    if (!m_attachment)
        return;
    if (g_engineDown) {
        // unique_ptr::release() gives up ownership without destroying, so no Transaction
        // destructor calls rollback into the stopped engine.
        m_shared.release(); // the engine has already ended these
        m_read.release();
        m_attachment = nullptr;
        return;
    }
    if (m_read) {
        // Rollback failures are ignored so the detach is still tried.
        try {
            m_read->rollback();
        } catch (const DbError &) {
        }
        m_read.reset();
    }
    if (m_shared) {
        try {
            m_shared->rollback();
        } catch (const DbError &) {
        }
        m_shared.reset();
        endTransaction(false);
    }
    Status st;
    m_attachment->detach(st.wrap());
    // A failed detach still releases the interface and clears the pointer, so the connection is
    // closed before the error is raised.
    if (st.failed()) {
        DbError e = st.error();
        m_attachment->release();
        m_attachment = nullptr;
        throw e;
    }
    m_attachment = nullptr;
}

int Connection::columnCharSet(const QString &relation, const QString &field)
{
    // The catalogue is read lazily, once per attachment; attachTo() resets the flag.
    if (!m_charSetsRead && m_attachment) {
        // Marked first: the statement below asks the same of its own columns.
        m_charSetsRead = true;
        try {
            // Keys are built from trimmed names, e.g. "CUSTOMER.NAME" maps to that column's
            // character set id.
            Statement st(*this, QStringLiteral("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), "
                                               "F.RDB$CHARACTER_SET_ID FROM RDB$RELATION_FIELDS RF "
                                               "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                                               "WHERE F.RDB$CHARACTER_SET_ID IS NOT NULL"));
            st.execute();
            while (st.fetch())
                m_charSets.insert(st.value(0).toString() + QLatin1Char('.') + st.value(1).toString(),
                                  st.value(2).toInt());
        } catch (const DbError &) {
            // Unknown character sets: the engine still judges the text when it is written.
            m_charSets.clear();
        }
    }
    return m_charSets.value(relation + QLatin1Char('.') + field, -1);
}

Transaction &Connection::readTransaction()
{
    // Created once and kept. start() returns at once while active, so repeated calls share one
    // transaction.
    if (!m_read)
        m_read = std::make_unique<Transaction>(*this, true);
    m_read->start();
    return *m_read;
}

void Connection::startTransaction()
{
    if (m_shared)
        throw DbError(QStringLiteral("Ya hay una transacción abierta en la conexión"));
    // Kept local until start() succeeds, so a failed start leaves no shared transaction.
    auto tr = std::make_unique<Transaction>(*this);
    tr->start();
    m_shared = std::move(tr);
}

void Connection::commit()
{
    if (!m_shared)
        return;
    // Moved out first, so inTransaction() is false while end actions run, whatever the outcome.
    std::unique_ptr<Transaction> tr = std::move(m_shared);
    try {
        tr->commit();
        if (afterCommitForTests)
            afterCommitForTests();
    } catch (const DbError &e) {
        if (e.isConnectionLost()) {
            // The commit may have been done and only its reply lost: the caller finds out.
            tr->abandon();
            // The queued actions move to m_unsettled and commitOutcomeUnknown() turns true until
            // settleLostCommit().
            m_unsettled.swap(m_atEnd);
            m_atEnd.clear();
        } else {
            // tr still holds its handle after the failed commit, so its destructor rolls it back
            // when it leaves scope.
            endTransaction(false);
        }
        throw;
    }
    // If an action throws here, the commit has already stood.
    endTransaction(true);
}

void Connection::rollback()
{
    if (!m_shared) {
        endTransaction(false);
        return;
    }
    std::unique_ptr<Transaction> tr = std::move(m_shared);
    try {
        tr->rollback();
    } catch (const DbError &) {
        // Rolled back by the engine all the same (a lost attachment keeps nothing).
        tr->abandon();
        endTransaction(false);
        throw;
    }
    endTransaction(false);
}

void Connection::executeImmediate(const QString &sql)
{
    if (!m_attachment)
        throw DbError(QStringLiteral("No hay conexión con la base de datos"), kNoConnection);
    // With a shared transaction open, own is never started, so own.commit() returns at once and
    // the statement's work waits for the shared commit.
    Transaction own(*this);
    Transaction *tr = m_shared ? m_shared.get() : &own;
    tr->start();
    Status st;
    const QByteArray text = sql.toUtf8();
    m_attachment->execute(st.wrap(), tr->handle(), 0, text.constData(), SQL_DIALECT_V6, nullptr, nullptr,
                          nullptr, nullptr);
    // On failure, own's destructor rolls back its transaction; the shared one is left as it was.
    st.check();
    own.commit();
}

Transaction::Transaction(Connection &connection, bool readOnly) : m_connection(connection), m_readOnly(readOnly) {}

Transaction::~Transaction()
{
    if (m_tra) {
        try {
            rollback();
        } catch (const DbError &) {
        }
    }
}

void Transaction::start()
{
    if (m_tra)
        return;
    if (!m_connection.attachment())
        throw DbError(QStringLiteral("No hay conexión con la base de datos"), kNoConnection);
    // The bytes ask for read or write, read committed with record versions, and waiting on locks.
    std::vector<unsigned char> tpb = {isc_tpb_version3,
                                      static_cast<unsigned char>(m_readOnly ? isc_tpb_read : isc_tpb_write),
                                      isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait};
    const int timeout = m_connection.params().lockTimeoutSeconds;
    // Appended as tag, length 4, then the value low byte first. A timeout of 5 gives 5,0,0,0; 300
    // gives 44,1,0,0. Zero or less adds no timeout.
    if (timeout > 0) {
        tpb.push_back(isc_tpb_lock_timeout);
        tpb.push_back(4);
        for (int i = 0; i < 4; ++i)
            tpb.push_back(static_cast<unsigned char>((timeout >> (8 * i)) & 0xFF));
    }
    Status st;
    m_tra = m_connection.attachment()->startTransaction(st.wrap(), unsigned(tpb.size()), tpb.data());
    st.check();
}

void Transaction::commit()
{
    if (!m_tra)
        return;
    Status st;
    m_tra->commit(st.wrap());
    st.check();
    // The handle is cleared only after success, so a failed commit leaves the transaction active.
    m_tra = nullptr;
}

void Transaction::abandon()
{
    if (m_tra) {
        // release() drops the local interface without asking the server to end the transaction.
        m_tra->release();
        m_tra = nullptr;
    }
}

void Transaction::rollback()
{
    if (!m_tra)
        return;
    Status st;
    m_tra->rollback(st.wrap());
    if (st.failed()) {
        // The handle is released and cleared before check() throws, so the object is inactive
        // either way.
        m_tra->release();
        m_tra = nullptr;
        st.check();
    }
    m_tra = nullptr;
}

TransactionScope::TransactionScope(Connection &connection)
    : m_connection(connection), m_own(!connection.inTransaction())
{
    if (m_own)
        m_connection.startTransaction();
}

TransactionScope::~TransactionScope()
{
    try {
        rollback();
    } catch (const DbError &) {
    }
}

void TransactionScope::commit()
{
    // If the shared transaction was already ended elsewhere, nothing is done. After a commit, the
    // destructor's rollback finds nothing to do.
    if (m_own && m_connection.inTransaction())
        m_connection.commit();
}

void TransactionScope::rollback()
{
    if (m_own && m_connection.inTransaction())
        m_connection.rollback();
}

} // namespace fb
