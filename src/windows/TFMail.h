#pragma once

#include "browse/TFDlg.h"
#include "mail/MailSettings.h"
#include "mail/SmtpSession.h"

class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace quorvel {

// The compose window of the SMTP mail modes: one message to one recipient with an optional
// attachment. OK sends it (on a worker thread, with the busy indicator); the window closes only
// once the server has accepted the message, so a refused login or address loses nothing typed.
class TFMail : public TFDlg
{
    Q_OBJECT
public:
    explicit TFMail(const mail::MailSettings &settings, QWidget *parent = nullptr);

    void setRecipient(const QString &address, const QString &name);
    void setAttachment(const QString &path);
    // The party the message goes to: once the server accepts it, the mail joins that party's
    // history. 0 (the default): nothing is recorded.
    void setParty(int partyId) { m_party = partyId; }
    const mail::SendResult &lastResult() const { return m_result; }

    QLineEdit *Para;
    QLineEdit *Subject;
    QLineEdit *FileName;
    QToolButton *SpeedButton1;
    QPlainTextEdit *Msg;

protected:
    void done(int result) override;

private:
    void eligeArchivo();
    bool send();

    mail::MailSettings m_settings;
    QString m_address;
    QString m_name;
    int m_party = 0;
    mail::SendResult m_result;
};

// Sends one message to one address, the way the company's mail mode says: modes 1 and 2 through
// the desktop's mail program, 3 and 4 through TFMail. Every failure, an empty address included,
// is told to the user. A mail the server accepted joins the party's history (partyId above 0).
void enviaMail(const QString &address, const QString &name, const QString &attachment, QWidget *parent = nullptr,
               int partyId = 0);

} // namespace quorvel
