// The word processor on a customer's notes in the demo database: its commands change the
// document, the close question keeps or reverts only the notes, a note nobody touched is never
// rewritten, a note that cannot be read is left alone, and only web and mail links are opened.
#include "../browse/EditFixture.h"
#include "base/RtfCodec.h"
#include "base/Texts.h"
#include "core/Parties.h"
#include "data/fb/Statement.h"
#include "windows/NotesBox.h"
#include "windows/TFEditMail.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;

namespace {

QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

// Receives the links handed to the desktop, so nothing is really opened.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TstEditMail : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    int m_id = 0;
    std::unique_ptr<TFEditMail> m_w;

    Dataset &cli() { return m_fx.datos->ZCli; }
    QString stored()
    {
        return value(m_fx.db->connection(), QStringLiteral("SELECT OBSERVACIONES FROM CLIENTES WHERE ID = ?"), {m_id})
            .toString();
    }
    void store(const QString &notes)
    {
        fb::execute(m_fx.db->connection(), QStringLiteral("UPDATE CLIENTES SET OBSERVACIONES = ? WHERE ID = ?"),
                    {notes, m_id});
        QVERIFY(buscaCli(m_id));
    }
    void bindNotes()
    {
        m_w = std::make_unique<TFEditMail>();
        QVERIFY(m_w->bind(&cli(), QStringLiteral("OBSERVACIONES"), txt(204), 0));
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
    }
    QTextCharFormat formatAt(int position)
    {
        QTextCursor c(m_w->editor()->document());
        c.setPosition(position);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        return c.charFormat();
    }
    void typeAtEnd(const QString &text)
    {
        m_w->editor()->moveCursor(QTextCursor::End);
        for (QChar ch : text) { // keys for what a keyboard types, the rest as a compose key would
            if (ch.unicode() < 0x80)
                QTest::keyClick(m_w->editor(), char(ch.unicode()));
            else
                m_w->editor()->insertPlainText(ch);
        }
    }

private slots:
    void initTestCase() { EditFixture::setUpProcess(); }
    void init()
    {
        QVERIFY(m_fx.open());
        m_id = value(m_fx.db->connection(), QStringLiteral("SELECT MIN(ID) FROM CLIENTES")).toInt();
        store(QStringLiteral("{\\rtf1\\ansi {\\b Cliente} preferente\\par}"));
        bindNotes();
    }
    void cleanup()
    {
        m_w.reset();
        m_fx.close();
    }

    // The commands work on the selection or, with nothing selected, on the word at the caret.
    void commandsChangeTheDocument()
    {
        QTextEdit *e = m_w->editor();
        QCOMPARE(e->toPlainText(), QStringLiteral("Cliente preferente"));
        QVERIFY(formatAt(0).fontWeight() >= QFont::Bold);
        QCOMPARE(m_w->windowTitle(), QStringLiteral("OBSERVACIONES - ") + txt(204));

        QTextCursor c = e->textCursor();
        c.setPosition(11); // inside "preferente", nothing selected
        e->setTextCursor(c);
        m_w->action(QStringLiteral("aCursiva"))->trigger();
        QVERIFY(formatAt(8).fontItalic());
        QVERIFY(formatAt(17).fontItalic());
        QVERIFY(!formatAt(0).fontItalic());
        m_w->ponColor(QColor(0x800000));
        QCOMPARE(formatAt(10).foreground().color(), QColor(0x800000));
        m_w->ponTamano(0); // ignored
        m_w->ponTamano(16);
        QCOMPARE(formatAt(10).fontPointSize(), 16.0);
        m_w->action(QStringLiteral("aCentro"))->trigger();
        QCOMPARE(e->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        m_w->action(QStringLiteral("aVinetas"))->trigger();
        QVERIFY(e->textCursor().currentList());
        QVERIFY(m_w->action(QStringLiteral("aVinetas"))->isChecked());
        m_w->action(QStringLiteral("aVinetas"))->trigger();
        QVERIFY(!e->textCursor().currentList());
        m_w->action(QStringLiteral("aMasSangria"))->trigger();
        QCOMPARE(e->textCursor().blockFormat().indent(), 1);
        QVERIFY(e->document()->isModified());
        QCOMPARE(m_w->findChild<QLabel *>(QStringLiteral("lbModificado"))->text(), txt(4027));

        // Undo steps back one change at a time, all the way to the text as it was stored.
        QVERIFY(m_w->action(QStringLiteral("aDeshacer"))->isEnabled());
        m_w->action(QStringLiteral("aDeshacer"))->trigger();
        QCOMPARE(e->textCursor().blockFormat().indent(), 0);
        while (e->document()->isUndoAvailable())
            e->undo();
        QVERIFY(!formatAt(10).fontItalic());
        QVERIFY(!e->document()->isModified());

        // Find goes on from the caret and round to the start; a missing text says so.
        QVERIFY(m_w->busca(QStringLiteral("prefer")));
        QCOMPARE(e->textCursor().selectedText(), QStringLiteral("prefer"));
        QVERIFY(m_w->action(QStringLiteral("aCopiar"))->isEnabled());
        QVERIFY(m_w->busca(QStringLiteral("Cliente")));
        QCOMPARE(e->textCursor().selectionStart(), 0);
        m_fx.log->said.clear();
        QVERIFY(!m_w->busca(QStringLiteral("proveedor")));
        QCOMPARE(m_fx.log->texts(), QStringList{txt(4028).arg(QStringLiteral("proveedor"))});
        QCOMPARE(m_w->plainText(), QStringLiteral("Cliente preferente"));
    }

    // Yes stores the notes with the rest of the record; No puts back the notes alone and keeps
    // the caller's other edits; Cancel keeps the window and the edit.
    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("callerEdit");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no, caller editing too") << int(QMessageBox::No) << true;
        QTest::newRow("no, only the notes") << int(QMessageBox::No) << false;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
    }
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, callerEdit);
        const QString before = stored();
        const QString name = cli().field(QStringLiteral("NOMBRE")).asString();
        if (callerEdit) {
            cli().edit();
            cli().field(QStringLiteral("NOMBRE")).setValue(name + QStringLiteral(" SL"));
        }
        typeAtEnd(QStringLiteral(" desde 2019 €"));
        m_w->flush();
        QVERIFY(cli().isEditing());
        QVERIFY(RtfCodec::looksLikeRtf(cli().field(QStringLiteral("OBSERVACIONES")).asString()));

        m_fx.log->said.clear();
        m_fx.log->answers = {answer};
        m_w->close();
        QCOMPARE(m_fx.log->texts(), QStringList{txt(4038).arg(txt(204))});
        QCOMPARE(m_w->isVisible(), answer == QMessageBox::Cancel);
        const QString notes = cli().field(QStringLiteral("OBSERVACIONES")).asString();
        switch (answer) {
        case QMessageBox::Yes:
            QCOMPARE(cli().state(), Dataset::State::Browse);
            QCOMPARE(RtfCodec::toPlainText(stored()), QStringLiteral("Cliente preferente desde 2019 €"));
            QVERIFY(!stored().contains(QChar(0x20AC))); // 7-bit RTF in the WIN1252 column
            QCOMPARE(value(m_fx.db->connection(), QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = ?"), {m_id})
                         .toString(),
                     name + QStringLiteral(" SL"));
            break;
        case QMessageBox::No:
            QCOMPARE(notes, before); // the stored text itself, not a rewritten copy
            QCOMPARE(cli().isEditing(), callerEdit);
            QCOMPARE(cli().field(QStringLiteral("NOMBRE")).asString(),
                     callerEdit ? name + QStringLiteral(" SL") : name);
            QCOMPARE(m_w->editor()->toPlainText(), QStringLiteral("Cliente preferente"));
            QCOMPARE(stored(), before);
            break;
        default:
            QVERIFY(cli().isEditing());
            QCOMPARE(RtfCodec::toPlainText(notes), QStringLiteral("Cliente preferente desde 2019 €"));
            QCOMPARE(m_w->plainText(), QStringLiteral("Cliente preferente desde 2019 €"));
            QCOMPARE(stored(), before);
            cli().cancel();
        }
    }

    // Opened and closed, formatted and undone, rebound to the same record: the memo keeps the
    // bytes another writer stored. Rebinding to another record with changes asks first.
    void untouchedMemoKeepsItsText()
    {
        const QString foreign =
            QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\viewkind4\\uc1\\pard\\f0\\fs20 "
                           "Pago a 30 d\\'edas\\par}");
        store(foreign);
        QVERIFY(m_w->bind(&cli(), QStringLiteral("OBSERVACIONES"), txt(204), 0));
        QCOMPARE(m_w->plainText(), QStringLiteral("Pago a 30 días"));
        m_w->ponNegrita(true);
        m_w->flush();
        QVERIFY(cli().isEditing());
        m_w->editor()->undo();
        m_w->flush();
        QCOMPARE(cli().field(QStringLiteral("OBSERVACIONES")).asString(), foreign);
        m_fx.log->said.clear();
        m_w->close();
        QVERIFY(m_fx.log->said.isEmpty());
        QCOMPARE(cli().state(), Dataset::State::Browse); // the edit it started is left
        QCOMPARE(stored(), foreign);

        // Another record while the notes hold a change: Cancel keeps the editor where it was.
        typeAtEnd(QStringLiteral("!"));
        Dataset other(&m_fx.datos->db(), Dataset::Kind::Query);
        other.setSql(QStringLiteral("SELECT ID, OBSERVACIONES FROM PROVEEDORES"));
        other.open();
        m_fx.log->answers = {int(QMessageBox::Cancel)};
        QVERIFY(!m_w->bind(&other, QStringLiteral("OBSERVACIONES"), txt(204), 0));
        QCOMPARE(m_w->dataset(), &cli());
        QCOMPARE(m_w->plainText(), QStringLiteral("Pago a 30 días!"));
        m_fx.log->answers = {int(QMessageBox::No)};
        QVERIFY(m_w->bind(&other, QStringLiteral("OBSERVACIONES"), txt(204), 0));
        QCOMPARE(cli().field(QStringLiteral("OBSERVACIONES")).asString(), foreign);
        QVERIFY(m_w->bind(nullptr, QString(), QString(), 0)); // let go before `other` goes
    }

    // A note the reader cannot take is shown as far as it goes, read-only, and never written.
    void unreadableMemoIsLeftAlone()
    {
        const QString broken = QStringLiteral("{\\rtf1\\ansi Pedido urgente {\\b sin cerrar");
        m_fx.log->said.clear();
        store(broken); // the open editor follows the record read again
        QVERIFY(m_w->bind(&cli(), QStringLiteral("OBSERVACIONES"), txt(204), 0));
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY(m_w->editor()->isReadOnly());
        QVERIFY(m_w->plainText().startsWith(QStringLiteral("Pedido urgente")));
        m_w->close();
        QCOMPARE(cli().state(), Dataset::State::Browse);
        QCOMPARE(stored(), broken);
    }

    // Web and mail links go to the desktop; a file or any other target does not.
    void onlyWebAndMailLinksOpen()
    {
        LinkCatcher catcher;
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "smb"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
        QVERIFY(TFEditMail::openLink(QUrl(QStringLiteral("https://www.example.com/pedido"))));
        QVERIFY(TFEditMail::openLink(QUrl(QStringLiteral("mailto:ventas@example.com"))));
        QVERIFY(!TFEditMail::openLink(QUrl(QStringLiteral("file:///etc/passwd"))));
        QVERIFY(!TFEditMail::openLink(QUrl(QStringLiteral("javascript:alert(1)"))));
        QVERIFY(!TFEditMail::openLink(QUrl(QStringLiteral("smb://servidor/c$"))));
        QCOMPARE(catcher.opened.size(), 2);
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript", "smb"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    // The notes box shows the stored RTF with its formatting and plain text as it stands; its
    // button edits the note in the word processor, and the box follows what was stored.
    void notesBoxShowsAndEditsRichText()
    {
        m_w.reset();
        QWidget host;
        NotesBox box(&host, &cli(), QStringLiteral("OBSERVACIONES"), 204, QStringLiteral("btTexto"));
        QCOMPARE(box.shownText(), QStringLiteral("Cliente preferente"));
        QTextCursor c(box.view()->document());
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QVERIFY(c.charFormat().fontWeight() >= QFont::Bold);
        QVERIFY(box.view()->isReadOnly());

        QTimer::singleShot(0, [] {
            TFEditMail *e = TFEditMail::instance();
            e->editor()->moveCursor(QTextCursor::End);
            e->editor()->insertPlainText(QStringLiteral(" con descuento"));
            e->close(); // the question is answered Yes: the customer is saved
        });
        m_fx.log->said.clear();
        QVERIFY(box.edita());
        QCOMPARE(m_fx.log->texts(), QStringList{txt(4038).arg(txt(204))});
        QCOMPARE(box.shownText(), QStringLiteral("Cliente preferente con descuento"));
        QCOMPARE(RtfCodec::toPlainText(stored()), QStringLiteral("Cliente preferente con descuento"));

        // Closed without a change: nothing is written, the record stays as it was.
        QTimer::singleShot(0, [] { TFEditMail::instance()->close(); });
        QVERIFY(!box.edita());
        QCOMPARE(cli().state(), Dataset::State::Browse);

        store(QStringLiteral("Notas {sin formato}\nsegunda"));
        QCOMPARE(box.shownText(), QStringLiteral("Notas {sin formato}\nsegunda"));
        QVERIFY(TFEditMail::instance()->bind(nullptr, QString(), QString(), 0));
    }

    // The modal editor hands back the text without formatting.
    void modalReturnsPlainText()
    {
        m_w.reset();
        QTimer::singleShot(0, [] {
            TFEditMail *e = TFEditMail::instance();
            e->editor()->moveCursor(QTextCursor::End);
            QTest::keyClicks(e->editor(), QStringLiteral(" y fiel"));
            e->guarda();
            e->close();
        });
        QCOMPARE(abreWPModal(&cli(), QStringLiteral("OBSERVACIONES"), txt(204)),
                 QStringLiteral("Cliente preferente y fiel"));
        QCOMPARE(RtfCodec::toPlainText(stored()), QStringLiteral("Cliente preferente y fiel"));
        QVERIFY(TFEditMail::instance()->bind(nullptr, QString(), QString(), 0));
    }
};

QTEST_MAIN(TstEditMail)
#include "tst_editmail.moc"
