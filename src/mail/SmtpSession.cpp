#include "SmtpSession.h"

#include "MailError.h"
#include "MailMessage.h"
#include "base/Texts.h"

#include <QUrl>
#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace quorvel::mail {

namespace {

struct Upload
{
    const QByteArray *data = nullptr;
    qsizetype pos = 0;
};

size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *up = static_cast<Upload *>(user);
    const size_t n = std::min(size * count, size_t(up->data->size() - up->pos));
    std::memcpy(buffer, up->data->constData() + up->pos, n);
    up->pos += qsizetype(n);
    return n;
}

// The command verbs whose answers tell where a send stopped. Nothing else the client writes is
// looked at, so no credential is ever read or kept.
const char *const kVerbs[] = {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT", "RSET"};

} // namespace

struct SmtpSession::Private
{
    SmtpSettings settings;
    CURL *curl = nullptr;
    QByteArray url;
    QString lastVerb;    // the last command of kVerbs sent
    QString lastReply;   // the server's last answer line
    QString failedVerb;  // the command of the first refusal of this send
    QString failedReply; // and the server's words

    // Curl shows the exchange only through its debug channel. The callback keeps the server's
    // answers and the verb of each command, and drops everything else (curl prints nothing of
    // its own while a callback is set).
    static int trace(CURL *, curl_infotype type, char *data, size_t size, void *user)
    {
        auto *p = static_cast<Private *>(user);
        if (type == CURLINFO_HEADER_IN) {
            const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
            if (!line.isEmpty())
                p->lastReply = line;
            if (p->failedVerb.isEmpty() && (line.startsWith(QLatin1Char('4')) || line.startsWith(QLatin1Char('5')))) {
                p->failedVerb = p->lastVerb.isEmpty() ? QStringLiteral("EHLO") : p->lastVerb;
                p->failedReply = line;
            }
        } else if (type == CURLINFO_HEADER_OUT) {
            for (const char *verb : kVerbs) {
                const size_t n = std::strlen(verb);
                if (size >= n && qstrnicmp(data, verb, n) == 0 && (size == n || data[n] == ' ' || data[n] == '\r')) {
                    p->lastVerb = QString::fromLatin1(verb);
                    p->lastReply.clear();
                    break;
                }
            }
        }
        return 0;
    }
};

SmtpSession::SmtpSession(SmtpSettings settings) : d(new Private)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    d->settings = std::move(settings);

    bool portOk = false;
    const int port = d->settings.port.trimmed().toInt(&portOk);
    QUrl url;
    url.setScheme(port == 465 ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(d->settings.host.trimmed(), QUrl::StrictMode);
    if (portOk && port > 0 && port < 65536)
        url.setPort(port);
    if (url.host().isEmpty() || !url.isValid() || !portOk)
        throw MailError(txt(4522).arg(d->settings.host, d->settings.port));
    d->url = url.toEncoded();

    d->curl = curl_easy_init();
    if (!d->curl)
        throw MailError(txt(4522).arg(d->settings.host, d->settings.port));
    CURL *c = d->curl;
    curl_easy_setopt(c, CURLOPT_URL, d->url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // The login travels only inside TLS: STARTTLS is demanded, not merely used when offered.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!d->settings.caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, d->settings.caFile.toLocal8Bit().constData());
    curl_easy_setopt(c, CURLOPT_USERNAME, d->settings.user.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, d->settings.password.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(std::clamp(d->settings.timeoutSeconds, 1, 60)));
    // A stalled server ends the send instead of hanging it: under 1 byte/s for the timeout.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, d->settings.timeoutSeconds)));
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &Private::trace);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, d);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
}

SmtpSession::~SmtpSession()
{
    if (d->curl)
        curl_easy_cleanup(d->curl); // sends QUIT on a live connection
    delete d;
}

SendResult SmtpSession::send(const QString &from, const QStringList &recipients, const QByteArray &message)
{
    SendResult result;
    if (!isSingleAddress(from))
        throw MailError(txt(4520).arg(from));
    curl_slist *rcpt = nullptr;
    for (const QString &to : recipients) {
        if (!isSingleAddress(to)) {
            curl_slist_free_all(rcpt);
            throw MailError(txt(4520).arg(to));
        }
        rcpt = curl_slist_append(rcpt, ('<' + to.toUtf8() + '>').constData());
    }
    const QByteArray mailFrom = '<' + from.toUtf8() + '>';
    Upload up{&message, 0};
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL *c = d->curl;
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_READDATA, &up);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    d->lastVerb.clear();
    d->lastReply.clear();
    d->failedVerb.clear();
    d->failedReply.clear();
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(rcpt);

    result.reply = d->lastReply;
    if (rc == CURLE_OK) {
        result.accepted = true;
        return result;
    }
    // Where it stopped: the command the server refused, else the last one sent (a broken
    // connection, a TLS failure).
    const QString &verb = d->failedVerb.isEmpty() ? d->lastVerb : d->failedVerb;
    if (!d->failedReply.isEmpty())
        result.reply = d->failedReply;
    const char *where = nullptr;
    if (verb == QLatin1String("MAIL")) {
        result.failedAt = SendResult::Stage::MailFrom;
        where = "MailFrom";
    } else if (verb == QLatin1String("RCPT")) {
        result.failedAt = SendResult::Stage::MailTo;
        where = "MailTo";
    } else if (verb == QLatin1String("DATA")) {
        result.failedAt = SendResult::Stage::Data;
        where = "MailData";
    } else if (verb == QLatin1String("QUIT")) {
        result.failedAt = SendResult::Stage::Logout;
        where = "Logout";
    } else {
        result.failedAt = SendResult::Stage::Login;
    }
    const QString detail =
        !d->failedReply.isEmpty() ? d->failedReply : QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    if (where)
        result.error = QStringLiteral("SMTP ERROR: %1: %2").arg(QLatin1String(where), detail);
    else
        result.error = txt(617) + QLatin1Char('\n') + detail;
    return result;
}

} // namespace quorvel::mail
