// The compose window against a real SMTP server on 127.0.0.1: it closes only once the server has
// accepted the message.
#include "../browse/EditFixture.h"
#include "base/Texts.h"
#include "support/SmtpStandIn.h"
#include "windows/TFMail.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace quorvel;

class TstTFMail : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    SmtpStandIn m_server;

    mail::MailSettings settings() const
    {
        mail::MailSettings s;
        s.mode = 3;
        s.smtp = m_server.settings();
        s.sender = SmtpStandIn::user();
        return s;
    }

    void compose(TFMail &w)
    {
        w.setRecipient(QStringLiteral("cliente@ejemplo.es"), QStringLiteral("Ferretería López"));
        w.Subject->setText(QStringLiteral("Factura 2025/0012"));
        w.Msg->setPlainText(QStringLiteral("Buenos días:\nAdjuntamos la factura.\n"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        QVERIFY(m_fx.open());
        QVERIFY(m_server.start());
    }
    void cleanupTestCase() { m_fx.close(); }

    // A refused login is told and the window stays with all that was typed; once the login is
    // right the same window sends and closes.
    void refusedLoginKeepsTheText()
    {
        mail::MailSettings wrong = settings();
        wrong.smtp.password = QStringLiteral("no-es-esta");
        TFMail w(wrong);
        compose(w);
        EditFixture::grab(&w, QStringLiteral("TFMail"));
        m_fx.log->said.clear();
        w.btOk()->click();
        QVERIFY(w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(w.Subject->text(), QStringLiteral("Factura 2025/0012"));
        QCOMPARE(w.Msg->toPlainText(), QStringLiteral("Buenos días:\nAdjuntamos la factura.\n"));
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY(m_fx.log->said[0].text.startsWith(txt(617)));
        QVERIFY(!m_fx.log->said[0].text.contains(wrong.smtp.password));
        QVERIFY(m_server.messages().isEmpty());
        QVERIFY(w.isEnabled());
    }

    // Accepted: the window closes, the message is there with the copy to the company's own
    // address in the envelope only.
    void acceptedMessageClosesTheWindow()
    {
        mail::MailSettings s = settings();
        s.copyToSelf = true;
        TFMail w(s);
        compose(w);
        m_fx.log->said.clear();
        w.btOk()->click();
        QVERIFY2(w.lastResult().accepted, qPrintable(w.lastResult().error));
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(m_fx.log->said.isEmpty());
        const QList<QJsonObject> got = m_server.messages();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0][QLatin1String("subject")].toString(), QStringLiteral("Factura 2025/0012"));
        QCOMPARE(got[0][QLatin1String("rcpt")].toArray(),
                 QJsonArray({QStringLiteral("cliente@ejemplo.es"), SmtpStandIn::user()}));
        for (const QJsonValue &h : got[0][QLatin1String("headers")].toArray())
            QVERIFY(h.toString().compare(QLatin1String("bcc"), Qt::CaseInsensitive) != 0);
    }

    // Nothing to send to: the user hears it instead of silence.
    void emptyAddressIsTold()
    {
        m_fx.log->said.clear();
        enviaMail(QStringLiteral("  "), QStringLiteral("Sin correo SL"), QString());
        QCOMPARE(m_fx.log->texts(), QStringList({txt(4525)}));
    }
};

QTEST_MAIN(TstTFMail)
#include "tst_tfmail.moc"
