/*
 * Turns a failed database open into a user-facing message. classifyOpenFailure picks an
 * OpenFailure from the host, the file on disk and the engine's code or text. openFailureMessage
 * joins the title, the reason, advice for some cases and the settings line, one per line.
 * openFailureDetail gives the raw engine text for the detail pane.
 */
#include "StartupFailure.h"

#include "base/Texts.h"

#include <QFileInfo>

namespace quorvel {

namespace {

// Engine codes (gds) that tell a case on their own.
constexpr long kBadDbFormat = 335544323;  // file is not a valid database
constexpr long kNoPrivilege = 335544352;  // no permission for read-write access
constexpr long kLogin = 335544472;        // user name and password are not defined
constexpr long kNetworkError = 335544721; // unable to complete network request to host

// Engine messages vary in wording, so every text test is a case-insensitive substring match.
bool says(const fb::DbError &e, const char *text)
{
    return e.message().contains(QLatin1String(text), Qt::CaseInsensitive);
}

} // namespace

OpenFailure classifyOpenFailure(const QString &databaseFile, const QString &host, const fb::DbError &e)
{
    // A host of only spaces counts as embedded, so the network test and the file checks below
    // depend on the trimmed value.
    const bool embedded = host.trimmed().isEmpty();
    if (!embedded && (e.hasCode(kNetworkError) || says(e, "network request") || says(e, "connection refused")))
        return OpenFailure::ServerUnreachable;
    // The password test comes before the file checks. An embedded open that fails on login is
    // reported as WrongPassword even when the file is also missing.
    if (e.hasCode(kLogin) || says(e, "password"))
        return OpenFailure::WrongPassword;
    // Only an embedded path is a local file that can be inspected. A server path is judged from
    // the engine's words alone.
    if (embedded) {
        const QFileInfo file(databaseFile);
        if (!file.exists())
            return OpenFailure::Missing;
        if (file.size() == 0)
            return OpenFailure::Empty;
    }
    // The order matters: "in use" and permission texts are tried before the generic "No such file"
    // or format texts that could also match.
    if (says(e, "already opened") || says(e, "\"lock\" operation") || says(e, "in use"))
        return OpenFailure::InUse;
    if (e.hasCode(kNoPrivilege) || says(e, "no permission") || says(e, "permission denied"))
        return OpenFailure::NoPermission;
    if (says(e, "No such file") || says(e, "Error while trying to open file"))
        return OpenFailure::Missing;
    if (e.hasCode(kBadDbFormat) || says(e, "not a valid database") || says(e, "size is less than expected") ||
        says(e, "wrong page type") || says(e, "ODS"))
        return OpenFailure::NotDatabase;
    return OpenFailure::Other;
}

QString openFailureTitle(const QString &databaseFile) { return txt(3400).arg(databaseFile); }

QString openFailureReason(OpenFailure why, const QString &host)
{
    switch (why) {
    case OpenFailure::Missing:
        return txt(3401);
    case OpenFailure::Empty:
        return txt(3402);
    case OpenFailure::NotDatabase:
        return txt(3403);
    case OpenFailure::NoPermission:
        return txt(3404);
    case OpenFailure::InUse:
        return txt(3405);
    case OpenFailure::ServerUnreachable:
        return txt(3406).arg(host);
    case OpenFailure::WrongPassword:
        return txt(3407);
    case OpenFailure::Other:
        break;
    }
    // Other, and any value outside the cases above, get the general reason.
    return txt(3408);
}

QString openFailureMessage(const StartupSettings &s, OpenFailure why)
{
    // The title and reason always come first. Advice is added only for the file, permission and
    // in-use cases.
    QStringList parts{openFailureTitle(s.databaseFile()), openFailureReason(why, s.serverAddress)};
    switch (why) {
    case OpenFailure::Missing:
    case OpenFailure::Empty:
    case OpenFailure::NotDatabase:
        parts << txt(3411);
        break;
    case OpenFailure::NoPermission:
        parts << txt(3412);
        break;
    case OpenFailure::InUse:
        parts << txt(3413);
        break;
    default:
        break;
    }
    // Which settings decide where the database is.
    if (s.serverAddress.trimmed().isEmpty())
        parts << txt(3409).arg(s.programFolder); // embedded: no config.ini, the Data folder
    else
        parts << txt(3410).arg(s.programFolder + QStringLiteral("config.ini"),
                               s.dataFolder + QStringLiteral("/quorvel.ini"));
    return parts.join(QLatin1Char('\n'));
}

QString openFailureDetail(const fb::DbError &e)
{
    // A code of 0 means the engine gave none, so only the message shows; with 335544352 the pane
    // reads the number, a newline, then the text.
    return e.gdsCode() != 0 ? QString::number(e.gdsCode()) + QLatin1Char('\n') + e.message() : e.message();
}

} // namespace quorvel
