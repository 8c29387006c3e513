#pragma once

#include <QByteArray>
#include <QString>

namespace quorvel::mail {

// One message as the user wrote it. Bcc copies are no part of the message: they travel only in
// the envelope (see SmtpSession::send).
struct OutgoingMail
{
    QString fromAddress;
    QString fromName;
    QString toAddress;
    QString toName;
    QString subject;
    QString body;       // plain text
    QString attachment; // full path of a file to attach; empty for none
};

// The message in wire form (CRLF line ends): UTF-8 text in quoted-printable, the attachment in
// base64 named by its base name, Date and Message-ID. Every header is written through GMime from
// values with their line breaks removed, so no value can add a header of its own. Throws
// MailError when an address is not one plain address or the attachment cannot be read.
QByteArray buildMessage(const OutgoingMail &mail);

// Whether the text is exactly one address ("name@domain"): no display name, no list, no blanks,
// no line breaks, no leading "-" (it would read as an option to the desktop's mail program).
bool isSingleAddress(const QString &address);

// A header value as one line: every run of line breaks and tabs becomes one blank.
QString oneLine(const QString &text);

} // namespace quorvel::mail
