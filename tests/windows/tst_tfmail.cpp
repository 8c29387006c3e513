// The compose window against a real SMTP server on 127.0.0.1: it closes only once the server has
// accepted the message.
#include "../browse/EditFixture.h"
#include "base/Globals.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/TFBusqueda.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "documents/PdfDocuments.h"
#include "reports/TInformes.h"
#include "support/SmtpStandIn.h"
#include "windows/DocumentWindows.h"
#include "windows/ListWindows.h"
#include "windows/TFMail.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

using namespace quorvel;

class TstTFMail : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    // Started once in initTestCase and shared by every test. Its messages() keeps growing across
    // tests, so the tests that send through it take the count first and then look only at
    // messages().mid(before).
    SmtpStandIn m_server;
    // It lives as long as the test object. openInvoice and invoiceListMailsTickedInvoices put the
    // document store in its "Doc" subfolder, and the desktop-mode test puts its fake mail program
    // in "bin".
    QTemporaryDir m_folder; // the data folder (quorvel.ini) and the document store

    // Returns null until a PDF has been made for the sale. Otherwise it returns a value that
    // buscaNombreDoc turns into the stored file name.
    QVariant pdfOf(int id)
    {
        return fb::queryValue(m_fx.db->connection(), QStringLiteral("SELECT PDF FROM VENTAS WHERE ID = ?"), {id});
    }

    // These settings point straight at the test server without going through the company row. They
    // use mode 3, the server's own SMTP settings, and its user as sender. Tests copy them and
    // change one thing, such as the password or copyToSelf.
    mail::MailSettings settings() const
    {
        mail::MailSettings s;
        s.mode = 3;
        s.smtp = m_server.settings();
        s.sender = SmtpStandIn::user();
        return s;
    }

    // The recipient, subject and body set here are the exact values the tests compare afterwards.
    // The window is shown and exposed before returning, because the tests then click its OK button
    // directly.
    void compose(TFMail &w)
    {
        w.setRecipient(QStringLiteral("cliente@ejemplo.es"), QStringLiteral("Ferretería López"));
        w.Subject->setText(QStringLiteral("Factura 2025/0012"));
        w.Msg->setPlainText(QStringLiteral("Buenos días:\nAdjuntamos la factura.\n"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

    // The company sends through the test server (mode 3), its certificate named in quorvel.ini.
    void useSmtpCompany()
    {
        // The window tests read the company's settings rather than settings(). This update gives
        // the company row the server's port, user and password with mode 3 in OUTLOOK.
        fb::execute(m_fx.db->connection(),
                    QStringLiteral("UPDATE EMPRESA SET OUTLOOK = 3, SMTP = '127.0.0.1', SMTP_PUERTO = ?, "
                                   "SMTP_USER = ?, SMTP_PASS = ?"),
                    {QString::number(m_server.port()), SmtpStandIn::user(), m_server.password()});
        // The company data is reloaded so that the cached copy carries the update just made.
        m_fx.datos->reloadEmpresa();
        QFile ini(m_folder.filePath(QStringLiteral("quorvel.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The server's CA file goes under the [Correo] section of quorvel.ini, so the client can
        // check the test server's certificate.
        ini.write("[Correo]\nCA=" + m_server.settings().caFile.toUtf8() + "\n");
        ini.close();
        // Points the data folder at m_folder, where quorvel.ini was just written.
        globals().settings.dataFolder = m_folder.path();
    }

    // A list window shown and loaded; `list` stays null when it did not come up.
    // The invoice window on `id`, with PDFs made into the test's document store.
    void openInvoice(int id, std::unique_ptr<TInformes> &informes, std::unique_ptr<QWidget> &window)
    {
        // Set before any PDF is made, so generated invoices land in the temporary folder.
        setDocumentsRootForTests(m_folder.filePath(QStringLiteral("Doc")));
        // The report host goes to the caller's pointer so it outlives this helper and stays alive
        // while the window prints.
        informes = std::make_unique<TInformes>(m_fx.datos->db(), QStringLiteral(QUORVEL_BINARY_DIR "/Data/Reports/"));
        installPdfGeneration();
        // Registration must come before createEditWindow, which looks the window up by the name
        // "TFFacturaVenta".
        registerDocumentWindows();
        window.reset(createEditWindow(QStringLiteral("TFFacturaVenta"), nullptr, id));
        // If this fails, only the helper returns. For that reason the callers check
        // QTest::currentTestFailed() before using the window.
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void openList(const QString &name, std::unique_ptr<QWidget> &w, TFBusqueda *&list)
    {
        // The window is made by its registered name. If it is not a TFBusqueda, the cast below
        // gives null, the QVERIFY returns, and `list` keeps the caller's null.
        w.reset(createModuleWindow(name, nullptr));
        auto *shown = qobject_cast<TFBusqueda *>(w.get());
        QVERIFY(shown);
        // The unique_ptr owns the window. With delete-on-close off, the list->close() at the end
        // of a test does not delete it out from under that pointer.
        shown->setAttribute(Qt::WA_DeleteOnClose, false);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        // Waits up to 20 seconds for the list to load completely, because the tests then locate
        // rows by ID in ZBusca.
        QTRY_VERIFY_WITH_TIMEOUT(shown->listaCompleta(), 20000);
        list = shown;
    }

    // Answers the compose window when it shows while `action` runs: a subject typed, OK clicked.
    // False when the window stayed open (it is then cancelled); `attached` gets its file.
    bool sendFromComposeWindow(const std::function<void()> &action, QString *attached = nullptr)
    {
        // `stayed` is false unless a compose window answered here was still visible after OK. The
        // function therefore also returns true when no compose window showed up at all.
        bool stayed = false;
        QTimer poll;
        poll.setInterval(20);
        // If `action` opens the compose window modally, it does not return until the window
        // closes. A timer ticking every 20 ms inside that event loop is what fills in and sends
        // the window.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *mail = qobject_cast<TFMail *>(QApplication::activeModalWidget());
            // Ticks are skipped until the active modal widget is a TFMail that is both visible and
            // enabled, so the click never lands on a window that is not ready.
            if (!mail || !mail->isVisible() || !mail->isEnabled())
                return;
            // Stopping at once means one window is answered exactly once.
            poll.stop();
            if (attached)
                *attached = mail->FileName->text();
            mail->Subject->setText(QStringLiteral("Su factura"));
            mail->btOk()->click();
            stayed = mail->isVisible();
            // A refused send leaves the window open. Rejecting it lets `action` return, so the
            // test goes on instead of waiting on the dialog.
            if (stayed)
                mail->reject();
        });
        poll.start();
        action();
        poll.stop();
        return !stayed;
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        QVERIFY(m_fx.open());
        // The server is started once for the whole case, after the fixture's database is open.
        QVERIFY(m_server.start());
    }
    void cleanupTestCase()
    {
        // Clears the documents root so that nothing keeps pointing into m_folder, which
        // QTemporaryDir removes when the test object is destroyed.
        setDocumentsRootForTests(QString());
        m_fx.close();
    }

    // A refused login is told and the window stays with all that was typed; once the login is
    // right the same window sends and closes.
    void refusedLoginKeepsTheText()
    {
        // Everything matches the working settings except the password, so the server refuses the
        // login.
        mail::MailSettings wrong = settings();
        wrong.smtp.password = QStringLiteral("no-es-esta");
        TFMail w(wrong);
        compose(w);
        EditFixture::grab(&w, QStringLiteral("TFMail"));
        // The log is cleared so that exactly one message can be counted after the click.
        m_fx.log->said.clear();
        w.btOk()->click();
        QVERIFY(w.isVisible());
        // Still visible and not accepted: the dialog's result stays Rejected while the user can
        // correct and retry.
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(w.Subject->text(), QStringLiteral("Factura 2025/0012"));
        QCOMPARE(w.Msg->toPlainText(), QStringLiteral("Buenos días:\nAdjuntamos la factura.\n"));
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY(m_fx.log->said[0].text.startsWith(txt(617)));
        // The message shown to the user must not repeat the password that was typed.
        QVERIFY(!m_fx.log->said[0].text.contains(wrong.smtp.password));
        QVERIFY(m_server.messages().isEmpty());
        // The window is enabled again after the failed attempt, so the user can send from it once
        // more.
        QVERIFY(w.isEnabled());
    }

    // Accepted: the window closes, the message is there with the copy to the company's own
    // address in the envelope only.
    void acceptedMessageClosesTheWindow()
    {
        mail::MailSettings s = settings();
        // With copyToSelf set, the sender becomes a second RCPT after the customer. The order is
        // recipient first, then the user, as the JSON array compares.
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
        // No header entry equals "bcc" in any case, so the copy to self shows only in the
        // envelope.
        for (const QJsonValue &h : got[0][QLatin1String("headers")].toArray())
            QVERIFY(h.toString().compare(QLatin1String("bcc"), Qt::CaseInsensitive) != 0);
    }

    // Only what the server took joins the party's history, with the server's answer: the refused
    // address (550) leaves no row, the window stays open.
    void historyHoldsOnlyAcceptedMail()
    {
        fb::Connection &c = m_fx.db->connection();
        // The lowest customer ID serves as the party. Its earlier history rows are deleted so that
        // the counts start at zero.
        const int party = fb::queryValue(c, QStringLiteral("SELECT MIN(ID) FROM CLIENTES")).toInt();
        QVERIFY(party > 0);
        fb::execute(c, QStringLiteral("DELETE FROM ENVIOS_DETALLE WHERE ORIGEN = ?"), {party});
        const auto rows = [&] {
            return fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM ENVIOS_DETALLE WHERE ORIGEN = ?"), {party})
                .toInt();
        };

        TFMail refused(settings());
        compose(refused);
        // Replaces the recipient set by compose with an address the test server refuses with a 550
        // reply.
        refused.setRecipient(QStringLiteral("rechaza@ejemplo.es"), QStringLiteral("Nadie"));
        refused.setParty(party);
        m_fx.log->said.clear();
        refused.btOk()->click();
        QVERIFY(refused.isVisible());
        QVERIFY(refused.lastResult().error.contains(QStringLiteral("550")));
        QCOMPARE(rows(), 0);
        // Closes the refused window before the second one is made.
        refused.reject();

        TFMail accepted(settings());
        compose(accepted);
        accepted.setParty(party);
        accepted.btOk()->click();
        QVERIFY2(accepted.lastResult().accepted, qPrintable(accepted.lastResult().error));
        QCOMPARE(rows(), 1);
        const auto col = [&](const char *expr) {
            return fb::queryValue(c, QStringLiteral("SELECT %1 FROM ENVIOS_DETALLE WHERE ORIGEN = ?").arg(QLatin1String(expr)),
                                  {party});
        };
        // The accepted send leaves one row with ENVIO null and DESTINO 1, the subject as
        // description and today's date.
        QVERIFY(col("ENVIO").isNull());
        QCOMPARE(col("DESTINO").toInt(), 1);
        QCOMPARE(col("DESCRIPCION").toString(), QStringLiteral("Factura 2025/0012"));
        QCOMPARE(col("FECHA").toDate(), QDate::currentDate());
        // TEXTO is read through a cast to VARCHAR(4000). It must hold the body followed by the
        // server's 250 reply.
        const QString texto = col("CAST(TEXTO AS VARCHAR(4000))").toString();
        QVERIFY2(texto.startsWith(QStringLiteral("Buenos días:\nAdjuntamos la factura.\n")), qPrintable(texto));
        QVERIFY(accepted.lastResult().reply.startsWith(QStringLiteral("250")));
        QVERIFY(texto.endsWith(accepted.lastResult().reply));
    }

    // Nothing to send to: the user hears it instead of silence.
    void emptyAddressIsTold()
    {
        m_fx.log->said.clear();
        // An address of only spaces counts as none. The user gets exactly txt(4525), the same text
        // the invoice list uses for a customer without an address.
        enviaMail(QStringLiteral("  "), QStringLiteral("Sin correo SL"), QString());
        QCOMPARE(m_fx.log->texts(), QStringList({txt(4525)}));
    }

    // The invoice window's mail button makes the missing PDF first and sends it to the customer
    // through the company's SMTP settings.
    void invoiceWindowMailsItsPdf()
    {
        fb::Connection &c = m_fx.db->connection();
        // The lowest sales invoice ("FV") that has a customer (ORIGEN > 0).
        const int id =
            fb::queryValue(c, QStringLiteral("SELECT MIN(ID) FROM VENTAS WHERE TIPO = 'FV' AND ORIGEN > 0")).toInt();
        QVERIFY(id > 0);
        const int customer = fb::queryValue(c, QStringLiteral("SELECT ORIGEN FROM VENTAS WHERE ID = ?"), {id}).toInt();
        fb::execute(c, QStringLiteral("UPDATE CLIENTES SET EMAIL = 'cliente@ejemplo.es' WHERE ID = ?"), {customer});
        // The stored PDF is emptied so the mail button has to produce one before it can attach it.
        fb::execute(c, QStringLiteral("UPDATE VENTAS SET PDF = NULL WHERE ID = ?"), {id});
        // The invoice window sends through the company's settings, so the company row and
        // quorvel.ini must point at the test server.
        useSmtpCompany();
        const int before = m_server.messages().size();
        std::unique_ptr<TInformes> informes;
        std::unique_ptr<QWidget> window;
        openInvoice(id, informes, window);
        // openInvoice's failed QVERIFY only left the helper, so this test stops here.
        if (QTest::currentTestFailed())
            return;
        auto *button = window->findChild<QPushButton *>(QStringLiteral("btEnvEMail"));
        QVERIFY(button && button->isVisible() && button->isEnabled());
        m_fx.log->said.clear();
        QString attached;
        // The compose window opens once the PDF is made.
        QVERIFY2(sendFromComposeWindow([&] { button->click(); }, &attached),
                 qPrintable(m_fx.log->texts().join(QLatin1Char('\n'))));
        QVERIFY(!pdfOf(id).isNull());
        // The file the compose window offered must be the PDF just stored for the sale.
        QCOMPARE(attached, buscaNombreDoc(c, pdfOf(id).toInt()));
        const QList<QJsonObject> got = m_server.messages().mid(before);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0][QLatin1String("rcpt")].toArray(), QJsonArray({QStringLiteral("cliente@ejemplo.es")}));
        const QJsonArray parts = got[0][QLatin1String("parts")].toArray();
        // Two parts, the body and the attachment. The attachment's first five bytes are the PDF
        // signature, so a real PDF was sent.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[1].toObject()[QLatin1String("type")].toString(), QStringLiteral("application/pdf"));
        QCOMPARE(parts[1].toObject()[QLatin1String("filename")].toString(), QFileInfo(attached).fileName());
        QCOMPARE(parts[1].toObject()[QLatin1String("head")].toString().left(5), QStringLiteral("%PDF-"));
        window->close();
    }

    // The customer list's mail button writes to the party of the current row, with no file.
    void partyListMailsTheCurrentParty()
    {
        useSmtpCompany();
        registerListWindows();
        fb::Connection &c = m_fx.db->connection();
        // The highest customer ID. It gets its own address, so the recipient check shows which row
        // the button used.
        const int customer = fb::queryValue(c, QStringLiteral("SELECT MAX(ID) FROM CLIENTES")).toInt();
        fb::execute(c, QStringLiteral("UPDATE CLIENTES SET EMAIL = 'lista@ejemplo.es', ACTIVO = 1 WHERE ID = ?"),
                    {customer});
        std::unique_ptr<QWidget> w;
        TFBusqueda *list = nullptr;
        openList(QStringLiteral("TFBscClientes"), w, list);
        QVERIFY(list && list->listaCompleta());
        // Locating makes this customer the current row, which is the one the mail button writes
        // to.
        QVERIFY(list->ZBusca.locate(QStringLiteral("ID"), customer));
        auto *button = list->findChild<QToolButton *>(QStringLiteral("btEmail"));
        QVERIFY(button && button->isEnabled());
        const int before = m_server.messages().size();
        m_fx.log->said.clear();
        QVERIFY2(sendFromComposeWindow([&] { button->click(); }),
                 qPrintable(m_fx.log->texts().join(QLatin1Char('\n'))));
        const QList<QJsonObject> got = m_server.messages().mid(before);
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0][QLatin1String("rcpt")].toArray(), QJsonArray({QStringLiteral("lista@ejemplo.es")}));
        // A single part: the list's mail carries only the body, with no attachment.
        QCOMPARE(got[0][QLatin1String("parts")].toArray().size(), 1);
        list->close();
    }

    // The invoice list mails its ticked invoices through one connection: the customer without an
    // address is told and left out, the other two are sent with their PDFs and join the history.
    void invoiceListMailsTickedInvoices()
    {
        useSmtpCompany();
        registerListWindows();
        setDocumentsRootForTests(m_folder.filePath(QStringLiteral("Doc")));
        TInformes informes(m_fx.datos->db(), QStringLiteral(QUORVEL_BINARY_DIR "/Data/Reports/"));
        installPdfGeneration();
        fb::Connection &c = m_fx.db->connection();
        QList<int> ids, customers;
        for (int k = 1; k <= 3; ++k) {
            // ROWS k TO k picks the k-th group's lowest invoice after ordering by that ID. For
            // example, k = 2 gives the second-lowest of the per-customer minimums. The three
            // invoices therefore belong to three different customers.
            ids << fb::queryValue(c, QStringLiteral("SELECT MIN(ID) FROM VENTAS WHERE TIPO = 'FV' AND ORIGEN > 0 "
                                                    "GROUP BY ORIGEN ORDER BY 1 ROWS %1 TO %1").arg(k))
                       .toInt();
            QVERIFY(ids.last() > 0);
            customers << fb::queryValue(c, QStringLiteral("SELECT ORIGEN FROM VENTAS WHERE ID = ?"), {ids.last()}).toInt();
        }
        // The middle customer gets no address, and it is stored as NULL rather than an empty
        // string.
        const QStringList addresses{QStringLiteral("uno@ejemplo.es"), QString(), QStringLiteral("tres@ejemplo.es")};
        for (int k = 0; k < 3; ++k) {
            fb::execute(c, QStringLiteral("UPDATE CLIENTES SET EMAIL = ? WHERE ID = ?"),
                        {addresses[k].isEmpty() ? QVariant() : QVariant(addresses[k]), customers[k]});
            fb::execute(c, QStringLiteral("DELETE FROM ENVIOS_DETALLE WHERE ORIGEN = ?"), {customers[k]});
        }
        // Only the third invoice lacks a PDF, so sending it requires making one.
        fb::execute(c, QStringLiteral("UPDATE VENTAS SET PDF = NULL WHERE ID = ?"), {ids[2]}); // made on the way

        std::unique_ptr<QWidget> w;
        TFBusqueda *list = nullptr;
        openList(QStringLiteral("TFBscFacturasV"), w, list);
        QVERIFY(list && list->listaCompleta());
        for (int id : ids) {
            QVERIFY(list->ZBusca.locate(QStringLiteral("ID"), id));
            // ZBusca.recNo() is one higher than the grid row it maps to, so record 1 is grid row
            // 0.
            list->grid()->setRowSelected(list->ZBusca.recNo() - 1, true);
        }
        QCOMPARE(list->grid()->selectedCount(), 3);
        auto *button = list->findChild<QToolButton *>(QStringLiteral("btEnvEmail"));
        QVERIFY(button && button->isEnabled());
        const int before = m_server.messages().size();
        m_fx.log->said.clear();
        // No compose window is answered here. The list sends the ticked invoices by itself, and
        // the checks follow straight after the click.
        button->click();

        const QList<QJsonObject> got = m_server.messages().mid(before);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0][QLatin1String("rcpt")].toArray(), QJsonArray({addresses[0]}));
        QCOMPARE(got[1][QLatin1String("rcpt")].toArray(), QJsonArray({addresses[2]}));
        // Both messages came from the same client port, which shows they went through one SMTP
        // connection.
        QCOMPARE(got[0][QLatin1String("peer_port")], got[1][QLatin1String("peer_port")]); // one connection
        for (const QJsonObject &m : got)
            QCOMPARE(m[QLatin1String("parts")].toArray()[1].toObject()[QLatin1String("type")].toString(),
                     QStringLiteral("application/pdf"));
        QVERIFY(!pdfOf(ids[2]).isNull());
        // One report, a line per invoice; the one without an address says so.
        QCOMPARE(m_fx.log->said.size(), 1);
        const QStringList lines = m_fx.log->said[0].text.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith(txt(4529)));
        QVERIFY(lines[1].endsWith(txt(4525)));
        QVERIFY(lines[2].endsWith(txt(4529)));
        // History rows: one for each customer with an address, none for the one without.
        for (int k = 0; k < 3; ++k)
            QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM ENVIOS_DETALLE WHERE ORIGEN = ?"),
                                    {customers[k]})
                         .toInt(),
                     addresses[k].isEmpty() ? 0 : 1);
        list->close();
    }

    // Mode 2: the invoice goes to the desktop's mail program (a stand-in first on PATH records
    // its arguments) with the customer and the PDF; the SMTP server sees nothing.
    void invoiceWindowInDesktopMode()
    {
        fb::Connection &c = m_fx.db->connection();
        // The highest sales invoice with a customer. When there are several, this is not the one
        // invoiceWindowMailsItsPdf used.
        const int id =
            fb::queryValue(c, QStringLiteral("SELECT MAX(ID) FROM VENTAS WHERE TIPO = 'FV' AND ORIGEN > 0")).toInt();
        const int customer = fb::queryValue(c, QStringLiteral("SELECT ORIGEN FROM VENTAS WHERE ID = ?"), {id}).toInt();
        fb::execute(c, QStringLiteral("UPDATE CLIENTES SET EMAIL = 'escritorio@ejemplo.es' WHERE ID = ?"), {customer});
        // OUTLOOK = 2 switches the company to desktop mail, and the reload makes the window see
        // it.
        fb::execute(c, QStringLiteral("UPDATE EMPRESA SET OUTLOOK = 2"));
        m_fx.datos->reloadEmpresa();
        const QString bin = m_folder.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString argsFile = m_folder.filePath(QStringLiteral("xdg-email-args"));
        QFile fake(bin + QStringLiteral("/xdg-email"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // The fake xdg-email appends each argument to argsFile on its own line, so the exact
        // argument list can be compared.
        fake.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" + argsFile.toUtf8() + "\"; done\n");
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // bin is put first on PATH so this script is found before any system xdg-email.
        qputenv("PATH", bin.toUtf8() + ':' + path);
        const int before = m_server.messages().size();
        std::unique_ptr<TInformes> informes;
        std::unique_ptr<QWidget> window;
        openInvoice(id, informes, window);
        if (QTest::currentTestFailed())
            return;
        m_fx.log->said.clear();
        window->findChild<QPushButton *>(QStringLiteral("btEnvEMail"))->click();
        // PATH is restored straight after the click, before any check that could end the test
        // early.
        qputenv("PATH", path);
        QVERIFY2(m_fx.log->said.isEmpty(), qPrintable(m_fx.log->texts().join(QLatin1Char('\n'))));
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // SkipEmptyParts drops the empty piece after the last newline. The arguments must be, in
        // order: --utf8, --attach, the stored PDF's name, and the customer's address.
        QCOMPARE(QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("--utf8"), QStringLiteral("--attach"),
                              buscaNombreDoc(c, pdfOf(id).toInt()), QStringLiteral("escritorio@ejemplo.es")}));
        // In desktop mode the SMTP server receives nothing.
        QCOMPARE(m_server.messages().size(), before);
        window->close();
    }
};

// QtTest runs the private slots in declaration order inside one process. The server, folder and
// database are shared, so each SMTP test through the company calls useSmtpCompany itself.
QTEST_MAIN(TstTFMail)
#include "tst_tfmail.moc"
