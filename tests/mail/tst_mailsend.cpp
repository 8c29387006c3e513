// Messages built and sent over SMTP to a real server on 127.0.0.1 and read back from what it saved.
#include "base/Texts.h"
#include "mail/MailError.h"
#include "mail/MailMessage.h"
#include "mail/SmtpSession.h"
#include "support/SmtpStandIn.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::mail;

// m_server starts once in initTestCase and keeps every saved message across tests. Each test
// therefore counts messages() first and checks only what comes after. The server returns each
// message as parsed JSON, and rawMessage gives its bytes.
class TestMailSend : public QObject
{
    Q_OBJECT

private:
    SmtpStandIn m_server;
    QTemporaryDir m_dir;

    // Non-ASCII names, subject and body test the header and body encodings. The line "=Gracias="
    // holds the '=' that quoted-printable must escape. The sender is the server's own login user,
    // and the attachment is the PDF written by initTestCase.
    OutgoingMail invoiceMail(const QString &to = QStringLiteral("cliente@ejemplo.es")) const
    {
        OutgoingMail m;
        m.fromAddress = SmtpStandIn::user();
        m.fromName = QStringLiteral("Ferretería Ñandú SL");
        m.toAddress = to;
        m.toName = QStringLiteral("José Pérez");
        m.subject = QStringLiteral("Factura 2025/0007 de Ferretería Ñandú");
        m.body = QStringLiteral("Buenos días:\nLe adjuntamos la factura. Año 2025, importe 1.210,00 €.\n=Gracias=\n");
        m.attachment = m_dir.filePath(QStringLiteral("Factura Ñ.pdf"));
        return m;
    }

    // A new SmtpSession each time means each sendOne uses its own connection.
    // batchUsesOneConnection reuses a single session instead.
    SendResult sendOne(const OutgoingMail &m, const SmtpSettings &settings)
    {
        SmtpSession session(settings);
        return session.send(m.fromAddress, {m.toAddress}, buildMessage(m));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        QFile pdf(m_dir.filePath(QStringLiteral("Factura Ñ.pdf")));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n% not a real document, only its bytes travel\n");
        pdf.write(QByteArray(3000, '\xe9')); // binary bytes, to be sure base64 carries them
        pdf.write("\n%%EOF\n");
    }

    // The invoice mail as the customer's mail program will read it.
    void invoiceWithPdfArrives()
    {
        const int before = m_server.messages().size();
        const OutgoingMail m = invoiceMail();
        const SendResult r = sendOne(m, m_server.settings());
        QVERIFY2(r.accepted, qPrintable(r.error));
        // reply is the server's answer to the finished message, with its queue id.
        QVERIFY(r.reply.startsWith(QLatin1String("250 2.0.0 Ok: queued as")));

        const QList<QJsonObject> got = m_server.messages();
        QCOMPARE(got.size(), before + 1);
        const QJsonObject msg = got.last();
        QCOMPARE(msg[QLatin1String("type")].toString(), QStringLiteral("multipart/mixed"));
        QCOMPARE(msg[QLatin1String("subject")].toString(), m.subject);
        // The server decodes the display names, so this compares the plain text that came out of
        // the encoded header.
        QCOMPARE(msg[QLatin1String("from")].toString(), QStringLiteral("Ferretería Ñandú SL <factura@ejemplo.es>"));
        QCOMPARE(msg[QLatin1String("to")].toString(), QStringLiteral("José Pérez <cliente@ejemplo.es>"));
        QCOMPARE(msg[QLatin1String("mail_from")].toString(), SmtpStandIn::user());
        QCOMPARE(msg[QLatin1String("rcpt")].toArray(), QJsonArray({QStringLiteral("cliente@ejemplo.es")}));
        QCOMPARE(msg[QLatin1String("login")].toString(), SmtpStandIn::user());
        QVERIFY(QDateTime::fromString(msg[QLatin1String("date")].toString(), Qt::RFC2822Date).isValid());
        QVERIFY(msg[QLatin1String("message_id")].toString().endsWith(QLatin1String("@ejemplo.es>")));

        const QJsonArray parts = msg[QLatin1String("parts")].toArray();
        QCOMPARE(parts.size(), 2);
        const QJsonObject text = parts[0].toObject();
        QCOMPARE(text[QLatin1String("type")].toString(), QStringLiteral("text/plain"));
        QCOMPARE(text[QLatin1String("encoding")].toString(), QStringLiteral("quoted-printable"));
        QCOMPARE(text[QLatin1String("charset")].toString(), QStringLiteral("utf-8"));
        // The saved text has CRLF line ends; they are turned back into "\n" before comparing with
        // the body.
        QCOMPARE(text[QLatin1String("text")].toString().replace(QLatin1String("\r\n"), QLatin1String("\n")), m.body);
        const QJsonObject pdf = parts[1].toObject();
        QCOMPARE(pdf[QLatin1String("type")].toString(), QStringLiteral("application/pdf"));
        QCOMPARE(pdf[QLatin1String("encoding")].toString(), QStringLiteral("base64"));
        QCOMPARE(pdf[QLatin1String("disposition")].toString(), QStringLiteral("attachment"));
        QCOMPARE(pdf[QLatin1String("filename")].toString(), QStringLiteral("Factura Ñ.pdf"));
        // The decoded part is exactly as long as the file on disk, so base64 carried every byte,
        // including the 3000 bytes of 0xE9.
        QCOMPARE(pdf[QLatin1String("size")].toInt(), int(QFileInfo(m.attachment).size()));
        QCOMPARE(pdf[QLatin1String("head")].toString(), QStringLiteral("%PDF-1.4"));
        // The name is written as RFC 2231 asks, not as an encoded word.
        const QByteArray raw = m_server.rawMessage(got.size() - 1);
        // Under RFC 2231, the space becomes %20 and the UTF-8 bytes of Ñ become %c3%91. The raw
        // text is lowercased so the case of the hex and the charset name does not matter. On
        // failure, the message prints the raw text up to 200 characters past the first "base64".
        QVERIFY2(raw.toLower().contains("filename*=utf-8''factura%20%c3%91.pdf"),
                 raw.left(raw.indexOf("base64") + 200).constData());

        const QStringList events = m_server.events();
        // The server logged a login made after TLS, and no event mentions a clear one.
        QVERIFY(events.contains(QStringLiteral("AUTH ok tls")));
        QVERIFY(!events.join(QLatin1Char('\n')).contains(QLatin1String("clear")));
    }

    // A wrong password is told to the user as a failed login; the server keeps nothing and the
    // password appears in no text the program shows.
    void wrongPasswordIsReported()
    {
        const int before = m_server.messages().size();
        SmtpSettings s = m_server.settings();
        s.password = QStringLiteral("clave-equivocada");
        const SendResult r = sendOne(invoiceMail(), s);
        QVERIFY(!r.accepted);
        // The failure is placed at the Login stage. The error starts with txt(617) and carries the
        // server's 535 code, but the password appears neither there nor in reply.
        QCOMPARE(r.failedAt, SendResult::Stage::Login);
        QVERIFY2(r.error.startsWith(txt(617)), qPrintable(r.error));
        QVERIFY(r.error.contains(QLatin1String("535")));
        QVERIFY(!r.error.contains(s.password) && !r.reply.contains(s.password));
        QCOMPARE(m_server.messages().size(), before);
    }

    // A server that offers no TLS never sees a login: the password would cross in clear.
    void serverWithoutTlsIsRefusedBeforeAuth()
    {
        // In Plain mode the server offers no TLS. The session has to stop before sending AUTH or
        // MAIL, so the server records no event starting with either and saves nothing.
        SmtpStandIn plain(SmtpStandIn::Plain);
        QVERIFY(plain.start());
        const SendResult r = sendOne(invoiceMail(), plain.settings());
        QVERIFY(!r.accepted);
        QCOMPARE(r.failedAt, SendResult::Stage::Login);
        QVERIFY(r.error.startsWith(txt(617)));
        for (const QString &e : plain.events())
            QVERIFY2(!e.startsWith(QLatin1String("AUTH")) && !e.startsWith(QLatin1String("MAIL")), qPrintable(e));
        QVERIFY(plain.messages().isEmpty());
    }

    // Line breaks in the subject or a name cannot add a header or a recipient.
    void headerInjectionIsStripped()
    {
        const int before = m_server.messages().size();
        OutgoingMail m = invoiceMail();
        // A CRLF inside the subject and a bare LF inside the name. The expected subject shows each
        // run of line breaks ending up as one space, so "\r\n\r\n" also becomes a single space.
        m.subject = QStringLiteral("Factura 7\r\nBcc: intruso@malo.es\r\n\r\nTexto falso");
        m.toName = QStringLiteral("Ana\nCc: otro@malo.es");
        m.attachment.clear();
        const SendResult r = sendOne(m, m_server.settings());
        QVERIFY2(r.accepted, qPrintable(r.error));
        const QList<QJsonObject> got = m_server.messages();
        QCOMPARE(got.size(), before + 1);
        const QJsonObject msg = got.last();
        // The envelope still has only the one recipient; the Bcc and Cc text never became an
        // address.
        QCOMPARE(msg[QLatin1String("rcpt")].toArray().size(), 1);
        QCOMPARE(msg[QLatin1String("subject")].toString(),
                 QStringLiteral("Factura 7 Bcc: intruso@malo.es Texto falso"));
        QStringList headers;
        for (const QJsonValue &h : msg[QLatin1String("headers")].toArray())
            headers << h.toString().toLower();
        QVERIFY(!headers.contains(QLatin1String("bcc")));
        QVERIFY(!headers.contains(QLatin1String("cc")));
        QCOMPARE(headers.count(QLatin1String("to")), 1);
        // With the attachment cleared, the message has a single part.
        QCOMPARE(msg[QLatin1String("parts")].toArray().size(), 1);
    }

    // isSingleAddress and buildMessage must agree on every row. An address that one refuses, the
    // other must refuse too.
    void onlyOnePlainAddressIsAccepted_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "ana.perez+facturas@mail.ejemplo.es" << true;
        QTest::newRow("two addresses") << "ana@ejemplo.es, luis@ejemplo.es" << false;
        QTest::newRow("list by semicolon") << "ana@ejemplo.es;luis@ejemplo.es" << false;
        QTest::newRow("display name") << "Ana <ana@ejemplo.es>" << false;
        QTest::newRow("line break") << "ana@ejemplo.es\r\nBcc: x@malo.es" << false;
        QTest::newRow("option-like") << "-oProxyCommand=x@ejemplo.es" << false;
        QTest::newRow("blank inside") << "ana perez@ejemplo.es" << false;
        QTest::newRow("no domain") << "ana@" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyOnePlainAddressIsAccepted()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        // A refused address makes buildMessage throw MailError; an accepted one builds without
        // throwing.
        QCOMPARE(isSingleAddress(address), accepted);
        OutgoingMail m = invoiceMail(address);
        m.attachment.clear();
        bool threw = false;
        try {
            buildMessage(m);
        } catch (const MailError &) {
            threw = true;
        }
        QCOMPARE(threw, !accepted);
    }

    // A batch goes over one connection, with the server's own answer for each message.
    void batchUsesOneConnection()
    {
        const int before = m_server.messages().size();
        SmtpSession session(m_server.settings());
        QStringList replies;
        for (const QString &to :
             {QStringLiteral("uno@ejemplo.es"), QStringLiteral("dos@ejemplo.es"), QStringLiteral("tres@ejemplo.es")}) {
            const OutgoingMail m = invoiceMail(to);
            const SendResult r = session.send(m.fromAddress, {to}, buildMessage(m));
            QVERIFY2(r.accepted, qPrintable(r.error));
            replies << r.reply;
        }
        // mid(before) keeps only the three messages of this batch.
        const QList<QJsonObject> got = m_server.messages().mid(before);
        QCOMPARE(got.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // The server numbers queued messages by its running total, so the reply for message i
            // is Q(before+i+1). Every message shares the first one's peer_port, so all three came
            // over the same TCP connection.
            QCOMPARE(replies[i], QStringLiteral("250 2.0.0 Ok: queued as Q%1").arg(before + i + 1));
            QCOMPARE(got[i][QLatin1String("peer_port")].toInt(), got[0][QLatin1String("peer_port")].toInt());
        }
    }

    // A refused recipient gives the server's own words; the others of the batch still go.
    void refusedRecipientGivesServerText()
    {
        const int before = m_server.messages().size();
        SmtpSession session(m_server.settings());
        const OutgoingMail bad = invoiceMail(QStringLiteral("rechaza@ejemplo.es"));
        // The server refuses this recipient at the stage named MailTo. The error is "SMTP ERROR:
        // ", the stage, and the server's reply word for word.
        const SendResult r = session.send(bad.fromAddress, {bad.toAddress}, buildMessage(bad));
        QVERIFY(!r.accepted);
        QCOMPARE(r.failedAt, SendResult::Stage::MailTo);
        QCOMPARE(r.error, QStringLiteral("SMTP ERROR: MailTo: 550 5.1.1 Mailbox unavailable here"));
        const OutgoingMail good = invoiceMail();
        // The same session still sends after the refusal. Two recipients of one message are saved
        // as one message with two rcpt entries.
        const SendResult ok =
            session.send(good.fromAddress, {good.toAddress, QStringLiteral("copia@ejemplo.es")}, buildMessage(good));
        QVERIFY2(ok.accepted, qPrintable(ok.error));
        const QList<QJsonObject> got = m_server.messages().mid(before);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0][QLatin1String("rcpt")].toArray().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestMailSend)
#include "tst_mailsend.moc"
