// Mail modes 1 and 2 hand the message to xdg-email; a stand-in first on PATH records its arguments.
#include "base/Texts.h"
#include "mail/DesktopMail.h"
#include "mail/MailError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::mail;

// Checks sendWithDesktop through a shell script named xdg-email that comes first on PATH. The
// script appends each argument it receives to the args file, one per line. It then exits with
// FAKE_XDG_EMAIL_EXIT, or 0 when that is unset.
class TestDesktopMail : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString argsFile() const { return m_dir.filePath(QStringLiteral("args")); }
    QStringList recordedArgs() const
    {
        QFile f(argsFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Each line is one argument. SkipEmptyParts drops the empty piece after the final newline,
        // and a missing file gives an empty list.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void setExitCode(int code) { qputenv("FAKE_XDG_EMAIL_EXIT", QByteArray::number(code)); }
    // Removes the args file first, so recordedArgs shows only what this call ran. Returns the
    // MailError text, or an empty string when nothing was thrown.
    QString sendError(const QString &address, const QString &attachment)
    {
        QFile::remove(argsFile());
        try {
            sendWithDesktop(address, attachment);
        } catch (const MailError &e) {
            return e.text();
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile fake(bin + QStringLiteral("/xdg-email"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // The quotes around "$@" keep each argument whole. A name with spaces or "$(...)" is
        // written as one line and never run.
        fake.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + argsFile().toUtf8() +
                   "\"; done\nexit \"${FAKE_XDG_EMAIL_EXIT:-0}\"\n");
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Prepending bin makes this script the xdg-email that is found, ahead of any installed
        // one.
        qputenv("PATH", bin.toUtf8() + ':' + qgetenv("PATH"));
        // The space, the "$(rm -rf x)" and the Ñ in this name show that the path reaches the
        // program unchanged, in UTF-8, with no shell expansion.
        QFile pdf(m_dir.filePath(QStringLiteral("Factura $(rm -rf x) Ñ.pdf")));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n%%EOF\n");
    }

    // The recipient and the attachment reach the mail program as arguments, untouched.
    void recipientAndAttachmentAreArguments()
    {
        setExitCode(0);
        const QString pdf = m_dir.filePath(QStringLiteral("Factura $(rm -rf x) Ñ.pdf"));
        QCOMPARE(sendError(QStringLiteral("cliente@ejemplo.es"), pdf), QString());
        QCOMPARE(recordedArgs(), QStringList({QStringLiteral("--utf8"), QStringLiteral("--attach"), pdf,
                                              QStringLiteral("cliente@ejemplo.es")}));
        // Without an attachment, both "--attach" and the path are left out, leaving only "--utf8"
        // and the address.
        QCOMPARE(sendError(QStringLiteral("cliente@ejemplo.es"), QString()), QString());
        QCOMPARE(recordedArgs(), QStringList({QStringLiteral("--utf8"), QStringLiteral("cliente@ejemplo.es")}));
    }

    // Each of these used to end in silence: now the user is told and the program is not run, or
    // its failure is reported.
    void failuresAreReported()
    {
        setExitCode(0);
        // An address starting with '-' could be read as an option. It is refused with txt(4520),
        // and the script never runs.
        QCOMPARE(sendError(QStringLiteral("-oProxy@ejemplo.es"), QString()),
                 txt(4520).arg(QStringLiteral("-oProxy@ejemplo.es")));
        QVERIFY(recordedArgs().isEmpty());
        QCOMPARE(sendError(QString(), QString()), txt(4520).arg(QString()));
        QVERIFY(recordedArgs().isEmpty());
        const QString missing = m_dir.filePath(QStringLiteral("no-existe.pdf"));
        // A missing attachment, and an empty one, both give txt(4521) with the path.
        QCOMPARE(sendError(QStringLiteral("cliente@ejemplo.es"), missing), txt(4521).arg(missing));
        QVERIFY(recordedArgs().isEmpty());
        QFile empty(m_dir.filePath(QStringLiteral("vacia.pdf")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QCOMPARE(sendError(QStringLiteral("cliente@ejemplo.es"), empty.fileName()), txt(4521).arg(empty.fileName()));

        // From here the script exits with 4. The error is txt(4524) carrying that code, even
        // though arguments were recorded.
        setExitCode(4);
        QCOMPARE(sendError(QStringLiteral("cliente@ejemplo.es"), QString()), txt(4524).arg(4));
        QVERIFY(!recordedArgs().isEmpty()); // it ran, and its failure was not taken for a send
    }
};

QTEST_GUILESS_MAIN(TestDesktopMail)
#include "tst_desktopmail.moc"
