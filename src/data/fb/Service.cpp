/*
 * Runs the engine's backup and restore services and streams their verbose output to a callback.
 * attachService opens the service manager of the host in the parameters, and run starts one action
 * on it. The caller's fill callback writes that action into the start block. run then polls
 * isc_info_svc_line, hands each line to the ServiceLine callback, and waits for the service to
 * stop running before it detaches. serviceBackup and serviceRestore differ only in the tags their
 * callbacks put into the start block.
 */
#include "Service.h"

#include "FbInternal.h"

#include <ibase.h>

#include <QByteArray>
#include <QThread>

namespace fb {

using detail::Status;

namespace {

// Attaches to the service manager of the database's host.
Firebird::IService *attachService(const ConnectionParams &params)
{
    Status st;
    Firebird::IXpbBuilder *spb =
        detail::util()->getXpbBuilder(st.wrap(), Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0);
    st.check();
    const QByteArray user = params.user.toUtf8(), password = params.password.toUtf8();
    spb->insertString(st.wrap(), isc_spb_user_name, user.constData());
    spb->insertString(st.wrap(), isc_spb_password, password.constData());
    // A blank or all-space host gives "service_mgr", served by this process's engine. Host "srv"
    // gives "srv:service_mgr".
    const QByteArray name =
        (params.host.trimmed().isEmpty() ? QStringLiteral("service_mgr") : params.host.trimmed() + QStringLiteral(":service_mgr"))
            .toUtf8();
    Firebird::IProvider *provider = detail::master()->getDispatcher();
    Firebird::IService *service = provider->attachServiceManager(
        st.wrap(), name.constData(), spb->getBufferLength(st.wrap()), spb->getBuffer(st.wrap()));
    // The error is captured before the builder and dispatcher are freed, so that cleanup runs on
    // both paths before the throw.
    const bool failed = st.failed();
    const DbError err = failed ? st.error() : DbError(QString());
    spb->dispose();
    provider->release();
    if (failed)
        throw err;
    return service;
}

// Starts one action and passes its output on, line by line, until the service ends.
bool run(const ConnectionParams &params, const std::function<void(Firebird::IXpbBuilder *, Firebird::CheckStatusWrapper *)> &fill,
         const ServiceLine &line)
{
    // From here run owns the service handle, and every exit below detaches and releases it.
    Firebird::IService *service = attachService(params);
    Status st;
    Firebird::IXpbBuilder *start = detail::util()->getXpbBuilder(st.wrap(), Firebird::IXpbBuilder::SPB_START, nullptr, 0);
    // If fill fails, start() is skipped, but the builder is still disposed and the failure goes
    // through the same detach-and-throw path.
    fill(start, st.wrap());
    const bool built = !st.failed();
    if (built)
        service->start(st.wrap(), start->getBufferLength(st.wrap()), start->getBuffer(st.wrap()));
    start->dispose();
    if (st.failed()) {
        const DbError err = st.error();
        // Detaching uses a separate status, so any error from it cannot replace the one being
        // thrown.
        Status quiet;
        service->detach(quiet.wrap());
        service->release();
        throw err;
    }
    bool stopped = false;
    QByteArray pending;
    const unsigned char items[] = {isc_info_svc_line};
    // One 16384-byte answer may hold several lines, so each query is parsed in a loop until
    // isc_info_end or a break.
    std::vector<unsigned char> buffer(16384);
    bool done = false;
    while (!done && !stopped) {
        // A failed query leaves the loop with st failed, and that error is thrown after the detach
        // below.
        service->query(st.wrap(), 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
        if (st.failed())
            break;
        const unsigned char *p = buffer.data();
        const unsigned char *end = p + buffer.size();
        while (p < end && *p != isc_info_end) {
            const unsigned char item = *p++;
            if (item == isc_info_svc_line) {
                // Each line comes as a tag byte, a 2-byte little-endian length and the text. Bytes
                // 5,0 followed by "hello" yield length 5 and the line "hello".
                const int length = int(isc_vax_integer(reinterpret_cast<const char *>(p), 2));
                p += 2;
                if (length == 0) {
                    done = true; // the service has said everything
                    break;
                }
                const QString text = QString::fromUtf8(reinterpret_cast<const char *>(p), length);
                p += length;
                // With no callback the lines are read and dropped. With one that returns false,
                // reading stops and run returns false.
                if (line && !line(text)) {
                    stopped = true;
                    break;
                }
            } else {
                break; // truncated or not ready: ask again
            }
        }
    }
    // The output ends a moment before the service does (a restore still commits): wait for it,
    // or the engine may be shut down under it.
    if (done && !st.failed()) {
        const unsigned char running[] = {isc_info_svc_running};
        // At most 6000 polls with a 10 ms pause each bounds the wait at about a minute, plus the
        // time the queries take.
        for (int i = 0; i < 6000; ++i) {
            unsigned char answer[16] = {};
            service->query(st.wrap(), 0, nullptr, sizeof running, running, sizeof answer, answer);
            // Waiting ends when the query fails, when the answer does not start with the running
            // tag, or when its 4-byte value is zero. A failed query here is also thrown below.
            if (st.failed() || answer[0] != isc_info_svc_running ||
                isc_vax_integer(reinterpret_cast<const char *>(answer + 1), 4) == 0)
                break;
            QThread::msleep(10);
        }
    }
    const bool failed = st.failed();
    const DbError err = failed ? st.error() : DbError(QString());
    Status quiet;
    service->detach(quiet.wrap());
    service->release();
    if (failed)
        throw err;
    // A stop by the callback is not an error: the service is detached normally and false is
    // returned.
    return !stopped;
}

} // namespace

bool serviceBackup(const ConnectionParams &params, const QString &backupFile, const ServiceLine &line)
{
    const QByteArray db = params.database.toUtf8(), file = backupFile.toUtf8();
    // The lambda captures the UTF-8 buffers by reference, which holds because run calls it before
    // returning.
    return run(
        params,
        [&](Firebird::IXpbBuilder *b, Firebird::CheckStatusWrapper *w) {
            b->insertTag(w, isc_action_svc_backup);
            b->insertString(w, isc_spb_dbname, db.constData());
            b->insertString(w, isc_spb_bkp_file, file.constData());
            // Verbose output is what produces the lines passed to `line`.
            b->insertTag(w, isc_spb_verbose);
        },
        line);
}

bool serviceRestore(const ConnectionParams &params, const QString &backupFile, const QString &newDatabase,
                    const ServiceLine &line, bool indexes)
{
    const QByteArray db = newDatabase.toUtf8(), file = backupFile.toUtf8();
    return run(
        params,
        [&](Firebird::IXpbBuilder *b, Firebird::CheckStatusWrapper *w) {
            b->insertTag(w, isc_action_svc_restore);
            b->insertString(w, isc_spb_bkp_file, file.constData());
            b->insertString(w, isc_spb_dbname, db.constData());
            // Never over an existing file.
            b->insertInt(w, isc_spb_options, isc_spb_res_create | (indexes ? 0 : isc_spb_res_deactivate_idx));
            b->insertTag(w, isc_spb_verbose);
        },
        line);
}

} // namespace fb
