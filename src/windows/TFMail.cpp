/*
 * Composes one mail and sends it by SMTP from a dialog. The recipient is fixed by setRecipient,
 * and the attachment by setAttachment or the file button. OK runs send on a worker thread while a
 * local event loop keeps the window painted, and done keeps the dialog open until send reports
 * acceptance. A party above 0 then gets the mail recorded through registraEnvio. enviaMail chooses
 * between the desktop mail program and this dialog from the current mail settings.
 */
#include "TFMail.h"

#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "browse/BusyIndicator.h"
#include "core/MailHistory.h"
#include "mail/DesktopMail.h"
#include "mail/MailError.h"
#include "mail/MailMessage.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <exception>
#include <thread>

namespace quorvel {

namespace {

// Runs the work on a worker thread while the interface keeps painting (the busy indicator moves).
template <class Work> void offTheInterfaceThread(Work work)
{
    // The worker's exception is stored here and rethrown on the calling thread after the join, so
    // the caller sees it as if the work had run in place.
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // The quit is queued so that it is delivered by the loop's own thread once the loop runs,
        // even if the work ends before exec starts.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // User input is excluded, so nothing in the window can be clicked while sending, but painting
    // carries on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

TFMail::TFMail(const mail::MailSettings &settings, QWidget *parent)
    : TFDlg(parent, QStringLiteral("FMail")), m_settings(settings)
{
    setWindowTitle(QStringLiteral("110"));
    setSizeGripEnabled(true);
    auto *form = new QFormLayout(panel());
    Para = new QLineEdit(panel());
    Para->setObjectName(QStringLiteral("Para"));
    // The recipient is shown but not editable; it comes only from setRecipient.
    Para->setEnabled(false);
    Subject = new QLineEdit(panel());
    Subject->setObjectName(QStringLiteral("Subject"));
    FileName = new QLineEdit(panel());
    FileName->setObjectName(QStringLiteral("FileName"));
    // The attachment path changes only through the file button or setAttachment.
    FileName->setReadOnly(true);
    SpeedButton1 = new QToolButton(panel());
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("…"));
    SpeedButton1->setProperty("keepText", true);
    auto *file = new QHBoxLayout;
    file->addWidget(FileName, 1);
    file->addWidget(SpeedButton1);
    Msg = new QPlainTextEdit(panel());
    Msg->setObjectName(QStringLiteral("Msg"));
    for (QWidget *w : {static_cast<QWidget *>(Para), static_cast<QWidget *>(Subject), static_cast<QWidget *>(FileName)})
        w->setProperty("keepText", true);
    form->addRow(QStringLiteral("61"), Para);
    form->addRow(QStringLiteral("113"), Subject);
    form->addRow(QStringLiteral("616"), file);
    form->addRow(Msg);
    resize(560, 420);
    connect(SpeedButton1, &QToolButton::clicked, this, guarded(this, &TFMail::eligeArchivo));
}

void TFMail::setRecipient(const QString &address, const QString &name)
{
    m_address = address;
    m_name = name;
    // The field shows the name followed by the address in square brackets; only m_address is used
    // as the recipient.
    Para->setText(name + QStringLiteral(" [") + address + QLatin1Char(']'));
}

void TFMail::setAttachment(const QString &path) { FileName->setText(path); }

void TFMail::eligeArchivo()
{
    // The file dialog starts in the folder of the current attachment, or in its default place when
    // there is none. Cancelling keeps the current path.
    const QString start = FileName->text().isEmpty() ? QString() : QFileInfo(FileName->text()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, txt(616), start);
    if (!chosen.isEmpty())
        FileName->setText(chosen);
}

bool TFMail::send()
{
    mail::OutgoingMail m;
    m.fromAddress = m_settings.sender;
    m.toAddress = m_address;
    m.toName = m_name;
    m.subject = Subject->text();
    m.body = Msg->toPlainText();
    m.attachment = FileName->text();
    QStringList recipients{m_address};
    // The sender is added only when copyToSelf is on and the sender differs from the recipient,
    // compared case-insensitively, so one mailbox is not listed twice.
    if (m_settings.copyToSelf && m_settings.sender.compare(m_address, Qt::CaseInsensitive) != 0)
        recipients << m_settings.sender; // a blind copy: in the envelope only
    const QByteArray message = mail::buildMessage(m);
    // The window is disabled while sending; the busy scope ends with the inner block, before the
    // window is enabled again.
    setEnabled(false);
    {
        const BusyScope busy(txt(3954), this);
        offTheInterfaceThread([&] {
            mail::SmtpSession session(m_settings.smtp);
            // m_result is written on the worker thread and read below only after the join has
            // finished.
            m_result = session.send(m.fromAddress, recipients, message);
        });
    }
    setEnabled(true);
    if (!m_result.accepted) {
        mensaje(m_result.error);
        return false;
    }
    if (m_party > 0) {
        // Sent is sent: a history that cannot be written is told, the window still closes.
        attempt(
            [&] {
                EnvioHecho hecho;
                hecho.origen = m_party;
                hecho.asunto = m.subject;
                hecho.texto = m.body;
                // The server's reply is recorded with the party, subject and body.
                hecho.respuesta = m_result.reply;
                registraEnvio(hecho);
            },
            txt(110));
    }
    return true;
}

void TFMail::done(int result)
{
    if (result == QDialog::Accepted) {
        bool sent = false;
        attempt(
            [&] {
                try {
                    sent = send();
                } catch (const mail::MailError &e) {
                    mensaje(e.text()); // a bad address or attachment: said plainly, nothing lost
                }
            },
            txt(110));
        // The window is enabled again here because send may throw after disabling it, which skips
        // its own setEnabled(true).
        setEnabled(true);
        if (!sent)
            return; // stays open with everything typed
    }
    // Any result other than Accepted closes the dialog at once, without sending.
    TFDlg::done(result);
}

void enviaMail(const QString &address, const QString &name, const QString &attachment, QWidget *parent, int partyId)
{
    // A blank or whitespace-only address stops here with a message.
    if (address.trimmed().isEmpty()) {
        mensaje(txt(4525));
        return;
    }
    const mail::MailSettings settings = mail::MailSettings::current();
    // Without SMTP, the desktop mail program gets the trimmed address and the attachment; name and
    // partyId are not used on this path.
    if (!settings.usesSmtp()) {
        try {
            mail::sendWithDesktop(address.trimmed(), attachment);
        } catch (const mail::MailError &e) {
            mensaje(e.text());
        }
        return;
    }
    ModalDialog<TFMail> window(settings, parent);
    window->setRecipient(address.trimmed(), name);
    window->setParty(partyId);
    if (!attachment.isEmpty()) {
        // An attachment path that is not an existing file is reported, and the window still opens
        // without it.
        if (QFileInfo(attachment).isFile())
            window->setAttachment(attachment);
        else
            mensaje(txt(4521).arg(attachment));
    }
    window.exec();
}

} // namespace quorvel
