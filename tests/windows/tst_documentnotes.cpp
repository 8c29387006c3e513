// The notes of invoices and expenses and the long text of an invoice line, edited in the word
// processor from the document windows over the demo company and read back from the database.
#include "../browse/EditFixture.h"
#include "base/Globals.h"
#include "base/ModuleRegistry.h"
#include "base/RtfCodec.h"
#include "base/Texts.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/fb/Statement.h"
#include "windows/DocumentWindows.h"
#include "windows/LineGrid.h"
#include "windows/NotesBox.h"
#include "windows/Pickers.h"
#include "windows/TFEditMail.h"
#include "windows/TFFacturaVenta.h"
#include "windows/TFGastos.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace quorvel;

namespace {

// Types into the editor once it is shown modally, then closes it (the close question takes the
// answer the message log gives: Yes unless told otherwise).
void editInEditor(const QString &added, bool bold = false)
{
    QTimer::singleShot(0, [added, bold] {
        TFEditMail *e = TFEditMail::instance();
        e->editor()->moveCursor(QTextCursor::End);
        if (bold)
            e->ponNegrita(true);
        e->editor()->insertPlainText(added);
        e->close();
    });
}

} // namespace

class TstDocumentNotes : public QObject
{
    Q_OBJECT

    EditFixture m_fx;

    QVariant value(const QString &sql, const QVariantList &params = {})
    {
        return fb::queryValue(m_fx.db->connection(), sql, params);
    }
    void show(QWidget &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QApplication::setActiveWindow(&w);
    }
    int openInvoice()
    {
        return value(QStringLiteral(
                         "SELECT FIRST 1 V.ID FROM VENTAS V WHERE V.TIPO = 'FV' AND COALESCE(V.COBRADO, 0) = 0 "
                         "AND EXISTS (SELECT 1 FROM LIN_VEN L WHERE L.ORIGEN = V.ID) ORDER BY V.ID DESC"))
            .toInt();
    }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerPickers();
        registerDocumentWindows();
    }
    void init()
    {
        QVERIFY(m_fx.open());
        installCommercialHooks();
        globals().roundingFactor = roundingFactor(value(QStringLiteral("SELECT DECIMALES_B FROM EMPRESA")).toInt());
    }
    void cleanup()
    {
        QList<QPointer<QWidget>> dialogs; // a dialog takes its own pop-ups with it
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog *>(w))
                dialogs.append(w);
        for (const QPointer<QWidget> &w : dialogs)
            delete w.data();
        m_fx.close();
    }

    // The invoice's notes are shown read-only; their button edits them as rich text, and OK
    // stores them as RTF with the rest of the invoice.
    void invoiceNotesEditedAndSaved()
    {
        const int id = openInvoice();
        QVERIFY(id > 0);
        QVERIFY(buscaFacturaV(id));
        TFFacturaVenta w;
        show(w);
        auto *box = w.findChild<NotesBox *>(QStringLiteral("DBOBSERVACIONES"));
        QVERIFY(box);
        QVERIFY(box->view()->isReadOnly());
        auto *button = w.findChild<QToolButton *>(QStringLiteral("btTexto"));
        QVERIFY(button);
        QCOMPARE(button->toolTip(), txt(171));
        const QString before = box->shownText();

        editInEditor(QStringLiteral("Entregar en el almacén de Getafe"), true);
        button->click();
        QCOMPARE(TFEditMail::instance()->windowTitle(), QStringLiteral("OBSERVACIONES - ") + txt(69));
        QCOMPARE(box->shownText(), before + QStringLiteral("Entregar en el almacén de Getafe"));
        QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!w.hayCambios());

        const QString stored = value(QStringLiteral("SELECT OBSERVACIONES FROM VENTAS WHERE ID = ?"), {id}).toString();
        QVERIFY(RtfCodec::looksLikeRtf(stored));
        QVERIFY2(stored.contains(QLatin1String("\\b")), qPrintable(stored));
        QVERIFY(!stored.contains(QChar(0xE9))); // 7-bit RTF: "é" written as \'e9
        QCOMPARE(RtfCodec::toPlainText(stored), before + QStringLiteral("Entregar en el almacén de Getafe"));
    }

    // An expense's notes: the same box and editor, the expense written at once.
    void expenseNotesEditedAndSaved()
    {
        const int id = value(QStringLiteral("SELECT FIRST 1 ID FROM GASTOS ORDER BY ID")).toInt();
        QVERIFY(id > 0);
        std::unique_ptr<QWidget> w(createEditWindow(QStringLiteral("TFGastos"), nullptr, id));
        QVERIFY(w);
        show(*w);
        auto *button = w->findChild<QToolButton *>(QStringLiteral("btTexto"));
        QVERIFY(button);
        editInEditor(QStringLiteral("Factura original en el archivo"));
        button->click();
        qobject_cast<TFGastos *>(w.get())->btOk()->click();
        QCOMPARE(RtfCodec::toPlainText(
                     value(QStringLiteral("SELECT OBSERVACIONES FROM GASTOS WHERE ID = ?"), {id}).toString())
                     .endsWith(QStringLiteral("Factura original en el archivo")),
                 true);
    }

    // The line's long text is edited in the word processor; the description takes its first
    // 25 characters and "...", and a text left as it was changes nothing.
    void lineLongText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("description"); // empty: the description stays as it was
        QTest::newRow("long text, two lines")
            << QStringLiteral("Instalación completa\ndel equipo en planta") << int(QMessageBox::Yes)
            << QStringLiteral("Instalación completa del ...");
        QTest::newRow("short text") << QStringLiteral("Montaje") << int(QMessageBox::Yes)
                                    << QStringLiteral("Montaje...");
        QTest::newRow("one character") << QStringLiteral("x") << int(QMessageBox::Yes) << QString();
        QTest::newRow("answered No") << QStringLiteral("Instalación completa del equipo") << int(QMessageBox::No)
                                     << QString();
    }
    void lineLongText()
    {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, description);
        const int id = openInvoice();
        fb::execute(m_fx.db->connection(), QStringLiteral("UPDATE LIN_VEN SET TEXTO = NULL WHERE ORIGEN = ?"), {id});
        QVERIFY(buscaFacturaV(id));
        TFFacturaVenta w;
        show(w);
        w.lines().first();
        const int line = w.lines().field(QStringLiteral("ID")).asInteger();
        const QString oldDescription = w.lines().field(QStringLiteral("DESCRIPCION")).asString();
        m_fx.log->answers = {answer};
        editInEditor(typed);
        w.grid()->pickRequested(QStringLiteral("DESCRIPCION"));
        QCOMPARE(TFEditMail::instance()->windowTitle(), QStringLiteral("TEXTO - ") + oldDescription);
        QCOMPARE(w.lines().field(QStringLiteral("DESCRIPCION")).asString(),
                 description.isEmpty() ? oldDescription : description);
        if (w.hayCambios())
            QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!w.hayCambios());
        const QVariant text = value(QStringLiteral("SELECT TEXTO FROM LIN_VEN WHERE ID = ?"), {line});
        QCOMPARE(RtfCodec::toPlainText(text.toString()), answer == QMessageBox::Yes ? typed : QString());
        QCOMPARE(value(QStringLiteral("SELECT DESCRIPCION FROM LIN_VEN WHERE ID = ?"), {line}).toString(),
                 description.isEmpty() ? oldDescription : description);
    }
};

QTEST_MAIN(TstDocumentNotes)
#include "tst_documentnotes.moc"
