/*
 * Hands one address and an optional attachment to the desktop's xdg-email program. Both are
 * checked first, and each failure becomes a MailError with user text: a bad address, a missing or
 * empty file, no program found, or a run that fails or takes too long.
 */
#include "DesktopMail.h"

#include "MailError.h"
#include "MailMessage.h"
#include "base/Texts.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quorvel::mail {

void sendWithDesktop(const QString &address, const QString &attachment)
{
    if (!isSingleAddress(address))
        throw MailError(txt(4520).arg(address));
    QStringList args{QStringLiteral("--utf8")};
    if (!attachment.isEmpty()) {
        const QFileInfo file(attachment);
        if (!file.isFile() || file.size() == 0)
            throw MailError(txt(4521).arg(attachment));
        // An absolute path, so the file is found whatever folder the mail program works in.
        args << QStringLiteral("--attach") << file.absoluteFilePath();
    }
    args << address;

    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        throw MailError(txt(4523));
    QProcess process;
    // The child writes to this process's own output and error channels, so nothing is buffered
    // here unread.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, args);
    // The desktop's program opens its compose window and returns; a minute is ample for that.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        throw MailError(txt(4523));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw MailError(txt(4524).arg(process.exitCode()));
}

} // namespace quorvel::mail
