// The windows over the document store on the demo company and a private documents folder,
// driven by the keyboard: the pickers of one owner (invoice 57 is not expense 57), a file
// attached once the document is saved, a new date that takes the file along, deletion of row and
// file, opening a file, the folder tree and the lists and sales windows that open the pickers.
#include "../browse/EditFixture.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/DbControls.h"
#include "browse/TFBusqueda.h"
#include "core/CommercialCore.h"
#include "core/Documents.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "windows/DocumentWindows.h"
#include "windows/ListPictures.h"
#include "windows/ListWindows.h"
#include "windows/Pickers.h"
#include "windows/TFBuscarDoc.h"
#include "windows/TFCarpetas.h"
#include "windows/TFDoc.h"
#include "windows/TFFacturaVenta.h"
#include "windows/TFPresupuestoVenta.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace quorvel;

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file that is missing or cannot be opened reads as an empty byte array. A comparison with the
// expected content then fails cleanly instead of aborting.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The steps waiting for their window; dropped at the end of each test.
std::unique_ptr<QObject> g_steps;

// Runs step on the next window of class T once it is shown modally, as a user would act on it.
template <class T> void whenShown(const std::function<void(T *)> &step)
{
    // The timer is parented to g_steps, so cleanup deletes any step whose window never appeared.
    // It polls because a modal exec() blocks the caller, and the timer keeps firing inside that
    // nested event loop.
    auto *timer = new QTimer(g_steps.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // A modal window of another class casts to null, and polling simply continues until a T
        // turns up.
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        // The step waits until the window is both visible and active, so the key clicks it sends
        // reach that window.
        if (!w || !w->isVisible() || !w->isActiveWindow())
            return;
        // Stopping first keeps the step's own event processing from firing this timer again.
        // deleteLater is used because the timer is still inside its own timeout slot.
        timer->stop();
        timer->deleteLater();
        // The step runs inside the window's nested loop. Rejecting afterwards makes exec() return,
        // so the test line that opened the window can continue.
        step(w);
        if (w->isVisible()) // whatever the step found, the window does not stay open
            w->reject();
    });
    timer->start();
}

void key(QWidget *w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // processEvents lets queued work from the key press finish before the caller checks its
    // results.
    QTest::keyClick(w, k, m);
    QCoreApplication::processEvents();
}

// A button's own key: the button shows itself pressed a moment, then acts.
void buttonKey(QWidget *w, Qt::Key k)
{
    key(w, k);
    // qWait keeps processing events for 250 ms, so the button's delayed action (and any modal
    // window it opens) has run before the caller checks anything.
    QTest::qWait(250);
}

void typeInto(QWidget *w, const QString &text)
{
    w->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
}

QSet<int> listed(TFBuscar &picker)
{
    // A set ignores the grid's order and merges duplicate rows. Tests compare only which documents
    // appear.
    QSet<int> ids;
    Dataset &rows = picker.ZBusca();
    // The column index of ID is looked up once, and viewValue then reads that column for every row
    // r.
    const int id = rows.field(QStringLiteral("ID")).index();
    for (int r = 0; r < rows.recordCount(); ++r)
        ids.insert(rows.viewValue(r, id).toInt());
    return ids;
}

// A name being typed in place in the tree.
bool editingInPlace(QTreeWidget *tree)
{
    QWidget *f = QApplication::focusWidget();
    // An open item editor is a child of the tree that holds the focus. The tree itself holding
    // focus means no name is being typed.
    return f && f != tree && tree->isAncestorOf(f);
}

void showWindow(QWidget &w)
{
    w.show();
    w.activateWindow();
    // This waits until the window is really active, since later key clicks depend on it. A failure
    // returns only from this helper.
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

// Catches the files the program asks the desktop to open.
class FileOpener : public QObject
{
    Q_OBJECT
public:
    // Local paths of the file URLs the desktop was asked to open, in request order.
    QStringList opened;
public slots:
    // The slot is found by its name "open" when setUrlHandler is called in viewingOpensTheFile.
    void open(const QUrl &url) { opened << url.toLocalFile(); }
};

class TstDocStoreWindows : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    // One temporary directory serves the whole run. init clears its Doc subfolder before each
    // test.
    QTemporaryDir m_dir;

    QString root() const { return m_dir.path() + QStringLiteral("/Doc"); }
    fb::Connection &db() { return m_fx.datos->db(); }
    QVariant value(const QString &sql, const QVariantList &params = {}) { return fb::queryValue(db(), sql, params); }
    // Parameters are bound by position from 0. Only the first row's columns are returned, and a
    // query with no rows gives an empty list.
    QVariantList row(const QString &sql, const QVariantList &params = {})
    {
        fb::Statement st(db(), sql);
        for (int i = 0; i < params.size(); ++i)
            st.bind(i, params[i]);
        st.execute();
        QVariantList out;
        if (st.fetch())
            for (int i = 0; i < st.columnCount(); ++i)
                out << st.value(i);
        // The statement is closed before returning, so no cursor stays open on the connection
        // between checks.
        st.close();
        return out;
    }

    // A document row of an owner, with its file when content is given.
    int addDoc(int tipo, int origen, int ficha, const QDate &fecha, const QString &ext = {},
               const QByteArray &content = {}, int remesa = 0, int carpeta = 1)
    {
        DocumentRow r;
        // The ID is taken from the database's NEW_ID for DOCUMENTOS, the same source the windows'
        // new rows must not collide with.
        r.id = value(QStringLiteral("SELECT AVALUE FROM NEW_ID('DOCUMENTOS')")).toInt();
        r.tipo = tipo;
        r.origen = origen;
        r.idFicha = ficha;
        r.fecha = fecha;
        r.remesa = remesa;
        r.carpeta = carpeta;
        r.descripcion = QStringLiteral("Documento %1").arg(r.id);
        // NOMBRE and EXT are set only for a file, e.g. ID 12 with ".Pdf" gives NOMBRE "12.Pdf".
        // Without an extension both stay unset, which the tests treat as a document with no file.
        if (!ext.isEmpty()) {
            r.ext = ext;
            r.nombre = QString::number(r.id) + ext;
        }
        insertDocument(db(), r);
        // The file goes where documentPath puts it. The tests later expect that to be stored(id,
        // year, ext).
        if (!content.isEmpty())
            writeFile(documentPath(r), content);
        return r.id;
    }

    QString stored(int id, int year, const QString &ext) const
    {
        // This is the layout the tests expect: ID 12, year 2014 and ".Pdf" give
        // <root>/2014/12.Pdf.
        return root() + QStringLiteral("/%1/%2%3").arg(year).arg(id).arg(ext);
    }

    // First it finds the grid column showing EXT (the last one if several), then the dataset row
    // with docId. It returns that grid cell's decoration, assuming grid row r is dataset row r.
    // With no such row, or no EXT column (index -1), the pixmap is null.
    QPixmap pictureOf(TFBuscar &picker, int docId)
    {
        Dataset &rows = picker.ZBusca();
        const int idField = rows.field(QStringLiteral("ID")).index();
        int column = -1;
        for (int c = 0; c < picker.grid()->gridColumns().size(); ++c)
            if (picker.grid()->gridColumns()[c].field == QLatin1String("EXT"))
                column = c;
        for (int r = 0; r < rows.recordCount(); ++r)
            if (rows.viewValue(r, idField).toInt() == docId)
                return picker.grid()->model()->index(r, column).data(Qt::DecorationRole).value<QPixmap>();
        return {};
    }

private slots:
    // Runs once. Registering the window classes is what lets createModuleWindow and
    // isModuleWindowRegistered find them by class name.
    void initTestCase()
    {
        EditFixture::setUpProcess();
        QVERIFY(m_dir.isValid());
        registerPickers();
        registerDocumentWindows();
        registerListWindows();
        registerDocumentStoreWindows();
    }

    // Each test gets a freshly opened fixture, an emptied Doc folder and a new parent for its
    // pending steps.
    void init()
    {
        QVERIFY(m_fx.open());
        installCommercialHooks();
        // Removing the folder before pointing the store at it keeps files from an earlier test
        // from answering this test's checks.
        QDir(root()).removeRecursively();
        setDocumentsRootForTests(root());
        g_steps = std::make_unique<QObject>();
    }

    void cleanup()
    {
        // The pending timers go first, while the fixture they may touch is still open.
        g_steps.reset();
        // The choosers are set back to ones that return nothing. The lambdas installed by tests
        // capture locals such as source and asked that no longer exist.
        TFDoc::fileChooser() = [](QWidget *) { return QString(); };
        TFCarpetas::nameAsker() = [](QWidget *, const QString &, const QString &) { return std::optional<QString>(); };
        m_fx.close();
        setDocumentsRootForTests(QString());
    }

    // Contrato.Pdf attached to a saved document dated in 2014 becomes <root>/2014/<ID>.Pdf, the
    // row names it and the picker shows the PDF picture; attaching again replaces the copy; a
    // copy that cannot be made is told with its source and target and leaves the row alone.
    void attachingAFile()
    {
        // The document has no file yet. Its 2014 date decides the year folder the attached file
        // goes to.
        const int id = addDoc(doc::kInvoice, 57, 5, QDate(2014, 6, 1));
        TFBuscarDoc picker;
        picker.setOwner(doc::kInvoice, 57, 5);
        showWindow(picker);
        QCOMPARE(listed(picker), QSet<int>{id});
        QVERIFY(pictureOf(picker, id).isNull()); // no file yet

        QString source = m_dir.filePath(QStringLiteral("Contrato.Pdf"));
        writeFile(source, "contrato v1");
        TFDoc::fileChooser() = [&source](QWidget *) { return source; };
        bool shown = false;
        // The step checks the file panel is shown for a saved document, attaches with Ctrl+O, then
        // closes the window.
        const auto attach = [&shown](TFDoc *w) {
            shown = true;
            QVERIFY(w->filePanel()->isVisible());
            key(w, Qt::Key_O, Qt::ControlModifier);
            EditFixture::grab(w, QStringLiteral("TFDoc"));
            w->close();
        };
        whenShown<TFDoc>(attach);
        // F2 from the search box opens the document window modally. buttonKey returns only after
        // the step has closed it.
        buttonKey(picker.searchBox(), Qt::Key_F2); // edit
        QVERIFY(shown);
        // The copy is named by ID and extension under the document's year, not by the chosen
        // file's name.
        QCOMPARE(readAll(stored(id, 2014, QStringLiteral(".Pdf"))), QByteArray("contrato v1"));
        const std::optional<DocumentRow> row = readDocument(db(), id);
        QCOMPARE(row->nombre, QStringLiteral("%1.Pdf").arg(id));
        QCOMPARE(row->ext, QStringLiteral(".Pdf"));
        // Equal cache keys mean the grid shows the very pixmap pdfPicture() returns, not merely a
        // similar image.
        QCOMPARE(pictureOf(picker, id).cacheKey(), pdfPicture().cacheKey());
        QVERIFY(picker.btView()->isEnabled());
        EditFixture::grab(&picker, QStringLiteral("TFBuscarDoc"));

        source = m_dir.filePath(QStringLiteral("Contrato firmado.Pdf"));
        writeFile(source, "contrato v2");
        whenShown<TFDoc>(attach);
        showWindow(picker); // active again, as the desktop makes it once the document window closes
        buttonKey(picker.searchBox(), Qt::Key_F2);
        QCOMPARE(readAll(stored(id, 2014, QStringLiteral(".Pdf"))), QByteArray("contrato v2"));

        // The year's folder cannot be made (a file stands where it goes).
        const int other = addDoc(doc::kInvoice, 57, 5, QDate(2013, 3, 1));
        // A plain file named 2013 stands where the year folder must be made, so the copy for the
        // 2013 document cannot happen.
        writeFile(root() + QStringLiteral("/2013"), "not a folder");
        // The refresh brings the new row into the grid. locate then makes it the current row, so
        // F2 edits that document and not the first one.
        picker.btRefreshClick();
        QVERIFY(picker.ZBusca().locate(QStringLiteral("ID"), other));
        m_fx.log->said.clear();
        whenShown<TFDoc>(attach);
        showWindow(picker);
        picker.grid()->setFocus();
        // F2 from the grid edits the current row, here the 2013 document.
        buttonKey(picker.grid(), Qt::Key_F2);
        // The single logged text is text 446, then the source path, " a " and the target path.
        QCOMPARE(m_fx.log->texts(), QStringList{txt(446) + QLatin1Char(' ') + source + QStringLiteral(" a ") +
                                                stored(other, 2013, QStringLiteral(".Pdf"))});
        // With both columns still NULL the COALESCE concatenation gives ''. Had only EXT been
        // written, it would give ".Pdf".
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(NOMBRE, '') || COALESCE(EXT, '') FROM DOCUMENTOS WHERE ID = ?"),
                       {other})
                     .toString(),
                 QString());
    }

    // A new document cannot receive a file until it is saved: then it belongs to the owner.
    void newDocumentGetsItsFileOnceSaved()
    {
        TFBuscarDoc picker;
        picker.setOwner(doc::kInvoice, 57, 5);
        showWindow(picker);
        // With nothing listed, the view button starts disabled.
        QVERIFY(listed(picker).isEmpty());
        QVERIFY(!picker.btView()->isEnabled());
        int made = 0;
        whenShown<TFDoc>([&](TFDoc *w) {
            // ZDoc is the dataset the document window edits, and Insert state marks a document not
            // yet saved.
            Dataset &d = datos().ZDoc;
            QCOMPARE(d.state(), Dataset::State::Insert);
            QVERIFY(!w->filePanel()->isVisible());
            QVERIFY(w->findChild<QLabel *>(QStringLiteral("lbGuardarAntes"))->isVisible());
            QCOMPARE(w->windowTitle(), txt(428));
            EditFixture::grab(w, QStringLiteral("TFDoc-nuevo"));
            typeInto(w->findChild<DBEdit *>(QStringLiteral("DBDESCRIPCION")), QStringLiteral("Contrato firmado"));
            // Ctrl+Return saves and leaves the window open, so the test can see the file panel
            // appear afterwards.
            key(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier); // saves
            QCOMPARE(d.state(), Dataset::State::Browse);
            QVERIFY(w->filePanel()->isVisible());
            // The ID only exists after the save. It is read before Escape closes the window.
            made = d.field(QStringLiteral("ID")).asInteger();
            key(w, Qt::Key_Escape);
        });
        // Insert from the search box opens the window for a new document of this picker's owner.
        buttonKey(picker.searchBox(), Qt::Key_Insert);
        QVERIFY(made > 0);
        const QVariantList saved =
            row(QStringLiteral("SELECT ORIGEN, TIPO, ID_FICHA, REMESA, CARPETA, SEGUIMIENTO, DESCRIPCION, FECHA "
                               "FROM DOCUMENTOS WHERE ID = ?"),
                {made});
        // The new row gets invoice type 4, origin 57, party 5, no remittance, folder 1, no
        // follow-up, the typed description and today's date.
        QCOMPARE(saved, (QVariantList{57, 4, 5, 0, 1, 0, QStringLiteral("Contrato firmado"), QDate::currentDate()}));
        QCOMPARE(listed(picker), QSet<int>{made});
        // After the window closes, the new document is the picker's current choice.
        QCOMPARE(picker.chosenKey().toInt(), made);
    }

    // Each picker lists the documents of its owner only, and a new document gets that owner.
    void pickersListTheirOwner()
    {
        // There are two rows with origin 57 but other types, an invoice of another origin and
        // party, a party-level row, and a remittance row. Each case below must keep exactly its
        // own.
        const QDate d(2024, 5, 2);
        const int invoice = addDoc(doc::kInvoice, 57, 5, d);
        const int expense = addDoc(doc::kExpense, 57, 8, d);
        const int entry = addDoc(doc::kFollowUp, 57, 5, d);
        const int quote = addDoc(doc::kQuote, 57, 5, d);
        addDoc(doc::kInvoice, 58, 6, d);
        const int party = addDoc(doc::kParty, 0, 5, d);
        const int remittance = addDoc(doc::kRemittance, 0, 0, d, {}, {}, 3);
        struct Case
        {
            const char *what;
            std::function<TFBuscarDoc *()> make;
            QSet<int> expected;
            QVariantList newColumns; // TIPO, ORIGEN, ID_FICHA, REMESA
        };
        // Party 5 takes every row whose ID_FICHA is 5: invoice, follow-up, quote and party rows.
        // The expense (party 8) and the invoice of origin 58 (party 6) are left out.
        const QList<Case> cases{
            {"invoice 57",
             [] {
                 auto *p = new TFBuscarDoc;
                 p->setOwner(doc::kInvoice, 57, 5);
                 return p;
             },
             {invoice},
             {4, 57, 5, 0}},
            {"expense 57",
             [] {
                 auto *p = new TFBuscarDoc;
                 p->setOwner(doc::kExpense, 57, 8);
                 return p;
             },
             {expense},
             {5, 57, 8, 0}},
            {"follow-up entry 57",
             [] {
                 auto *p = new TFBuscarDoc;
                 p->setOwner(doc::kFollowUp, 57, 5);
                 return p;
             },
             {entry},
             {9, 57, 5, 0}},
            {"party 5",
             [] {
                 auto *p = new TFBuscarDocFic;
                 p->setParty(5);
                 return p;
             },
             {invoice, entry, quote, party},
             {0, 0, 5, 0}},
            {"remittance 3",
             [] {
                 auto *p = new TFBuscarDocRem;
                 p->setRemittance(3);
                 return p;
             },
             {remittance},
             {8, 0, 0, 3}},
        };
        for (const Case &c : cases) {
            // The picker is deleted at the end of each pass, before the next case builds its own.
            std::unique_ptr<TFBuscarDoc> picker(c.make());
            showWindow(*picker);
            QVERIFY2(listed(*picker) == c.expected, c.what);
            // None of these pickers is expected to show its select button.
            QVERIFY2(!picker->button(QStringLiteral("btSelect"))->isVisible(), c.what);
            int made = 0;
            whenShown<TFDoc>([&made](TFDoc *w) {
                key(w, Qt::Key_Return, Qt::ControlModifier);
                made = datos().ZDoc.field(QStringLiteral("ID")).asInteger();
                w->close();
            });
            // click() acts at once, so the modal window and its step run inside this call.
            picker->button(QStringLiteral("btAdd"))->click();
            QVERIFY2(made > 0, c.what);
            QCOMPARE(row(QStringLiteral("SELECT TIPO, ORIGEN, ID_FICHA, REMESA FROM DOCUMENTOS WHERE ID = ?"), {made}),
                     c.newColumns);
            QVERIFY2(listed(*picker) == (c.expected + QSet<int>{made}), c.what);
            // The new row is removed so it does not join a later case's list. For example, the
            // invoice case's new row has ID_FICHA 5 and would otherwise show under party 5.
            fb::execute(db(), QStringLiteral("DELETE FROM DOCUMENTOS WHERE ID = ?"), {made});
        }
    }

    // Delete asks first; then the row goes and its file with it.
    void deletingRemovesRowAndFile()
    {
        // A .docx file exists from the start, so the grid has a picture to show and deletion has a
        // file to remove.
        const int id = addDoc(doc::kExpense, 57, 8, QDate(2014, 6, 1), QStringLiteral(".docx"), "carta");
        const QString path = stored(id, 2014, QStringLiteral(".docx"));
        QVERIFY(QFile::exists(path));
        TFBuscarDoc picker;
        picker.setOwner(doc::kExpense, 57, 8);
        showWindow(picker);
        QVERIFY(!pictureOf(picker, id).isNull()); // the word-processor picture
        picker.grid()->setFocus();
        // answers feeds the fixture's message boxes in order. Answering No must leave both row and
        // file.
        m_fx.log->answers = {QMessageBox::No};
        buttonKey(picker.grid(), Qt::Key_Delete);
        // The only logged text is the question, text 31.
        QCOMPARE(m_fx.log->texts(), QStringList{txt(31)});
        QVERIFY(QFile::exists(path));
        QCOMPARE(listed(picker), QSet<int>{id});

        m_fx.log->answers = {QMessageBox::Yes};
        buttonKey(picker.grid(), Qt::Key_Delete);
        QVERIFY(!readDocument(db(), id).has_value());
        QVERIFY(!QFile::exists(path));
        QVERIFY(listed(picker).isEmpty());
        // With the grid empty, there is nothing left to view.
        QVERIFY(!picker.btView()->isEnabled());
    }

    // View (and Enter) opens the file with its program; a missing file or none is told.
    void viewingOpensTheFile()
    {
        FileOpener opener;
        // File URLs now go to opener.open instead of a real program, so the test can see which
        // path would be opened.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        const int id = addDoc(doc::kInvoice, 57, 5, QDate(2014, 6, 1), QStringLiteral(".Pdf"), "pdf");
        TFBuscarDoc picker;
        picker.setOwner(doc::kInvoice, 57, 5);
        showWindow(picker);
        // Return in the search box views the current document.
        key(picker.searchBox(), Qt::Key_Return);
        QCOMPARE(opener.opened, QStringList{stored(id, 2014, QStringLiteral(".Pdf"))});
        QVERIFY(m_fx.log->said.isEmpty());

        QFile::remove(stored(id, 2014, QStringLiteral(".Pdf")));
        picker.btViewClick();
        // The message ends with the document's stored name, "<ID>.Pdf", not its full path.
        QCOMPARE(m_fx.log->texts(), QStringList{buscaTraduccion(QStringLiteral("No existe archivo :")) +
                                                QStringLiteral(" %1.Pdf").arg(id)});

        // A document without a file never opens its year's folder.
        m_fx.log->said.clear();
        // With NOMBRE and EXT cleared, the row no longer names a file.
        fb::execute(db(), QStringLiteral("UPDATE DOCUMENTOS SET NOMBRE = NULL, EXT = NULL WHERE ID = ?"), {id});
        // The year folder exists, so a view that fell back to opening a folder would have
        // something to open. The count of 1 shows it did not.
        QDir().mkpath(root() + QStringLiteral("/2014"));
        // F5 rereads the rows, so the picker sees the cleared columns.
        buttonKey(picker.searchBox(), Qt::Key_F5); // read again
        picker.btViewClick();
        QCOMPARE(m_fx.log->texts(), QStringList{txt(4420)});
        QCOMPARE(opener.opened.size(), 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // A new year takes the file to that year's folder with the row; when the file cannot go,
    // the user's date stays typed in, the reason is told and row and file stay together.
    void newDateMovesTheFile()
    {
        const int id = addDoc(doc::kInvoice, 57, 5, QDate(2014, 6, 1), QStringLiteral(".Pdf"), "v1");
        // buscaDoc places ZDoc on the document and edit() opens it for change. The window then
        // shows that state.
        QVERIFY(buscaDoc(id));
        datos().ZDoc.edit();
        TFDoc w;
        showWindow(w);
        typeInto(w.fecha(), QStringLiteral("03/02/2015"));
        typeInto(w.findChild<DBEdit *>(QStringLiteral("DBDESCRIPCION")), QStringLiteral("Contrato renovado"));
        key(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        // On failure the logged texts are shown joined by "|".
        QVERIFY2(m_fx.log->said.isEmpty(), qPrintable(m_fx.log->texts().join(QLatin1Char('|'))));
        QCOMPARE(datos().ZDoc.state(), Dataset::State::Browse);
        // The file left 2014 and now holds the same content under 2015.
        QVERIFY(!QFile::exists(stored(id, 2014, QStringLiteral(".Pdf"))));
        QCOMPARE(readAll(stored(id, 2015, QStringLiteral(".Pdf"))), QByteArray("v1"));
        QCOMPARE(row(QStringLiteral("SELECT FECHA, DESCRIPCION FROM DOCUMENTOS WHERE ID = ?"), {id}),
                 (QVariantList{QDate(2015, 2, 3), QStringLiteral("Contrato renovado")}));

        // Another file is already where it would go.
        writeFile(stored(id, 2016, QStringLiteral(".Pdf")), "someone else's");
        // stored(id, 2016, ".Pdf") is already taken, so saving with 2016 must fail.
        typeInto(w.fecha(), QStringLiteral("04/04/2016"));
        key(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        // One message, starting with text 4418, tells why the save failed.
        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY(m_fx.log->said.first().text.startsWith(txt(4418)));
        // The edit stays open with the typed 4 April 2016. The database still has 2015, and
        // neither file moved or changed.
        QVERIFY(datos().ZDoc.isEditing());
        QCOMPARE(datos().ZDoc.field(QStringLiteral("FECHA")).asDate(), QDate(2016, 4, 4));
        QCOMPARE(value(QStringLiteral("SELECT FECHA FROM DOCUMENTOS WHERE ID = ?"), {id}).toDate(), QDate(2015, 2, 3));
        QCOMPARE(readAll(stored(id, 2015, QStringLiteral(".Pdf"))), QByteArray("v1"));
        QCOMPARE(readAll(stored(id, 2016, QStringLiteral(".Pdf"))), QByteArray("someone else's"));

        // No date at all is not saved.
        m_fx.log->said.clear();
        // Typing nothing leaves the old date selected, and Backspace then clears it.
        typeInto(w.fecha(), QString());
        key(w.fecha(), Qt::Key_Backspace);
        key(w.fecha(), Qt::Key_Return, Qt::ControlModifier);
        // The empty date is refused with text 4419 alone, and the edit stays open.
        QCOMPARE(m_fx.log->texts(), QStringList{txt(4419)});
        QVERIFY(datos().ZDoc.isEditing());
        // Escape drops the pending edit, so the window closes without saving.
        key(&w, Qt::Key_Escape);
    }

    // The folder tree: the root stays, folders are made, renamed in place and deleted by
    // keyboard, and a folder that still holds others is deleted only when they may move up.
    void folderWindow()
    {
        // Clientes (101) holds 2014 (102), and Vacía (103) is empty, both under root 1. Folders
        // 107 and 108 name each other as parent.
        fb::execute(db(), QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (101, 'Clientes', 1)"));
        fb::execute(db(), QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (102, '2014', 101)"));
        fb::execute(db(), QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (103, 'Vacía', 1)"));
        // A loop no chain from the top reaches: shown, and the window does not hang on it.
        fb::execute(db(), QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (107, 'Bucle A', 108)"));
        fb::execute(db(), QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (108, 'Bucle B', 107)"));
        // The document is filed in Clientes, so deleting Clientes must move it too.
        const int docId = addDoc(doc::kInvoice, 57, 5, QDate(2014, 6, 1), {}, {}, 0, 101);

        TFCarpetas w;
        showWindow(w);
        QTreeWidget *tree = w.tree();
        QCOMPARE(w.windowTitle(), txt(4412));
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Documentos"));
        // The window starts on the root folder, ID 1.
        QCOMPARE(w.chosenId(), 1);
        QVERIFY(tree->hasFocus());
        int items = 0;
        // The loop counts every item at any depth. It must equal the number of CARPETAS rows, loop
        // folders included.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            ++items;
        QCOMPARE(items, value(QStringLiteral("SELECT COUNT(*) FROM CARPETAS")).toInt());
        QCOMPARE(w.itemOf(102)->parent(), w.itemOf(101));
        QVERIFY(w.itemOf(107) && w.itemOf(108));
        // Clientes shows expanded, so its child is visible without keys.
        QVERIFY(tree->isExpanded(tree->indexFromItem(w.itemOf(101))));
        EditFixture::grab(&w, QStringLiteral("TFCarpetas"));

        // The root: neither deleted nor renamed.
        QVERIFY(!w.button(QStringLiteral("btBorrar"))->isEnabled());
        QVERIFY(!w.button(QStringLiteral("btRenombrar"))->isEnabled());
        // Delete and F2 on the root each log text 4411 even though their buttons are disabled, and
        // no editor opens.
        key(tree, Qt::Key_Delete);
        key(tree, Qt::Key_F2);
        QCOMPARE(m_fx.log->texts(), (QStringList{txt(4411), txt(4411)}));
        QVERIFY(!editingInPlace(tree));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM CARPETAS WHERE ID = 1")).toInt(), 1);

        // Down to Clientes, a new folder inside it, renamed in place.
        key(tree, Qt::Key_Down);
        // Down moves from the root to its first child, Clientes.
        QCOMPARE(w.chosenId(), 101);
        QStringList asked;
        // The asker records its title and prompt and answers a name with surrounding spaces.
        TFCarpetas::nameAsker() = [&asked](QWidget *, const QString &title, const QString &prompt) {
            asked << title << prompt;
            return std::optional<QString>(QStringLiteral("  Facturas "));
        };
        // Insert asks for a name and makes the folder inside the current one, Clientes, then
        // selects it.
        key(tree, Qt::Key_Insert);
        QCOMPARE(asked, (QStringList{txt(330), txt(331)}));
        const int made = w.chosenId();
        QVERIFY(made > 1 && !QList<int>({101, 102, 103, 107, 108}).contains(made));
        // The stored name is trimmed: "  Facturas " becomes "Facturas".
        QCOMPARE(row(QStringLiteral("SELECT DESCRIPCION, PADRE FROM CARPETAS WHERE ID = ?"), {made}),
                 (QVariantList{QStringLiteral("Facturas"), 101}));
        // F2 opens a line editor on the item in place. Ctrl+A then replaces its text, and Return
        // commits it.
        key(tree, Qt::Key_F2);
        QVERIFY(editingInPlace(tree));
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(editor));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("Facturas 2024"));
        key(editor, Qt::Key_Return);
        QCOMPARE(value(QStringLiteral("SELECT DESCRIPCION FROM CARPETAS WHERE ID = ?"), {made}).toString(),
                 QStringLiteral("Facturas 2024"));
        QCOMPARE(w.itemOf(made)->text(0), QStringLiteral("Facturas 2024"));

        // Clientes holds folders and a document: kept unless they may move to the root.
        tree->setCurrentItem(w.itemOf(101));
        m_fx.log->said.clear();
        // With Yes then No, three texts are logged and Clientes stays.
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::No};
        key(tree, Qt::Key_Delete);
        QCOMPARE(m_fx.log->texts(), (QStringList{txt(329), txt(4409).arg(QStringLiteral("Clientes")),
                                                 txt(4410).arg(QStringLiteral("Clientes"))}));
        QVERIFY(w.itemOf(101));
        // With two Yes answers, Clientes goes. Its folders 102 and the new one, and its document,
        // all move to the root.
        m_fx.log->answers = {QMessageBox::Yes, QMessageBox::Yes};
        key(tree, Qt::Key_Delete);
        QVERIFY(!w.itemOf(101));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM CARPETAS WHERE ID = 101")).toInt(), 0);
        QCOMPARE(value(QStringLiteral("SELECT PADRE FROM CARPETAS WHERE ID = 102")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT PADRE FROM CARPETAS WHERE ID = ?"), {made}).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT CARPETA FROM DOCUMENTOS WHERE ID = ?"), {docId}).toInt(), 1);
        QCOMPARE(w.itemOf(102)->parent(), w.itemOf(1));

        // An empty folder: one question.
        tree->setCurrentItem(w.itemOf(103));
        m_fx.log->said.clear();
        // The empty folder needs only the first question, text 329.
        m_fx.log->answers = {QMessageBox::Yes};
        key(tree, Qt::Key_Delete);
        QCOMPARE(m_fx.log->texts(), QStringList{txt(329)});
        QVERIFY(!w.itemOf(103));

        // Enter chooses the selected folder.
        tree->setCurrentItem(w.itemOf(102));
        // Return accepts the dialog with the selected folder as the choice.
        key(tree, Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(w.chosenId(), 102);
    }

    // The document's folder comes from the folder window and shows as its path.
    void documentFolderChosenInTheTree()
    {
        fb::execute(db(), QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (101, 'Clientes', 1)"));
        fb::execute(db(), QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (102, '2014', 101)"));
        const int id = addDoc(doc::kInvoice, 57, 5, QDate(2014, 6, 1));
        QVERIFY(buscaDoc(id));
        TFDoc w;
        // The window shows the document that buscaDoc placed in ZDoc.
        showWindow(w);
        // The root folder is shown by its own name rather than as a path.
        QCOMPARE(w.folderPath()->text(), QStringLiteral("Documentos")); // the root, by its name
        bool shown = false;
        whenShown<TFCarpetas>([&shown](TFCarpetas *folders) {
            shown = true;
            // The folder window opens on the document's current folder, the root.
            QCOMPARE(folders->chosenId(), 1); // on the document's folder
            folders->tree()->setCurrentItem(folders->itemOf(102));
            key(folders->tree(), Qt::Key_Return);
        });
        // F4 opens the folder window. Choosing a folder writes it into ZDoc and puts ZDoc into
        // editing.
        key(&w, Qt::Key_F4);
        QVERIFY(shown);
        QVERIFY(datos().ZDoc.isEditing());
        QCOMPARE(datos().ZDoc.field(QStringLiteral("CARPETA")).asInteger(), 102);
        // The path joins names with backslashes from below the root: 102 gives "\Clientes\2014".
        QCOMPARE(w.folderPath()->text(), QStringLiteral("\\Clientes\\2014"));
        // Ctrl+Return saves the new folder to the row.
        key(&w, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(value(QStringLiteral("SELECT CARPETA FROM DOCUMENTOS WHERE ID = ?"), {id}).toInt(), 102);
        // Scanning and mail wait for their windows; the mail one also for the company's choice.
        QVERIFY(!w.btScan()->isEnabled());
        QVERIFY(!w.btOutlook()->isEnabled());
    }

    // The lists' documents button opens the picker of the current row's owner.
    void listsOpenTheirDocuments_data()
    {
        // partyField names the list row field holding the party: ORIGEN for transaction lists, and
        // ID where the row is itself the party.
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("partyField");
        QTest::newRow("invoices") << QStringLiteral("TFBscFacturasV") << doc::kInvoice << QStringLiteral("ORIGEN");
        QTest::newRow("quotes") << QStringLiteral("TFBscPresupuestoV") << doc::kQuote << QStringLiteral("ORIGEN");
        QTest::newRow("expenses") << QStringLiteral("TFBscGastos") << doc::kExpense << QStringLiteral("ORIGEN");
        QTest::newRow("suppliers") << QStringLiteral("TFBscProveedores") << doc::kParty << QStringLiteral("ID");
        QTest::newRow("others") << QStringLiteral("TFBscOtros") << doc::kParty << QStringLiteral("ID");
        QTest::newRow("follow-up") << QStringLiteral("TFBscIncidencias") << doc::kFollowUp << QStringLiteral("ORIGEN");
    }

    void listsOpenTheirDocuments()
    {
        QFETCH(QString, list);
        QFETCH(int, kind);
        QFETCH(QString, partyField);
        // The list is made by class name, as a module window, and owned here.
        std::unique_ptr<QWidget> w(createModuleWindow(list, nullptr));
        auto *l = qobject_cast<TFBusqueda *>(w.get());
        QVERIFY(l);
        l->resize(1200, 700);
        l->show();
        QVERIFY(QTest::qWaitForWindowExposed(l));
        // The list is awaited for up to 20 seconds until it is fully loaded and its dataset
        // active.
        QVERIFY(QTest::qWaitFor([l] { return l->listaCompleta() && l->ZBusca.isActive(); }, 20000));
        QVERIFY2(!l->ZBusca.isEmpty(), "the demo company has rows in every list that holds documents");
        // The last row's owner and party are what the picker must receive.
        l->ZBusca.last();
        const int owner = l->ZBusca.field(QStringLiteral("ID")).asInteger();
        const int party = l->ZBusca.field(partyField).asInteger();
        QVERIFY(l->findChild<QToolButton *>(QStringLiteral("btDocument"))->isEnabled());
        bool shown = false;
        whenShown<TFBuscarDoc>([&](TFBuscarDoc *picker) {
            shown = true;
            QCOMPARE(picker->ownerKind(), kind);
            // Party-level pickers get no owner ID, only the party.
            QCOMPARE(picker->ownerId(), kind == doc::kParty ? 0 : owner);
            QCOMPARE(picker->partyId(), party);
            // Party pickers carry a different object name from owner pickers.
            QCOMPARE(picker->objectName(), QString(kind == doc::kParty ? "FBuscarDocFic" : "FBuscarDoc"));
            key(picker->searchBox(), Qt::Key_Escape);
        });
        l->findChild<QToolButton *>(QStringLiteral("btDocument"))->click();
        QVERIFY(shown);
    }

    // The sales window's documents button: the header's documents, invoice or quote.
    void salesWindowOpensItsDocuments()
    {
        // The first pass uses an invoice header (type FV), the second a quote header (PV), each
        // the lowest ID of its type.
        for (const bool invoice : {true, false}) {
            const QVariantList head =
                row(QStringLiteral("SELECT FIRST 1 ID, ORIGEN FROM VENTAS WHERE TIPO = ? ORDER BY ID"),
                    {invoice ? QStringLiteral("FV") : QStringLiteral("PV")});
            QVERIFY(!head.isEmpty());
            std::unique_ptr<TFDocVenta> w;
            if (invoice) {
                // buscaFacturaV and buscaPresupuestoV place the header the window then shows.
                QVERIFY(buscaFacturaV(head[0].toInt()));
                w = std::make_unique<TFFacturaVenta>();
            } else {
                QVERIFY(buscaPresupuestoV(head[0].toInt()));
                w = std::make_unique<TFPresupuestoVenta>();
            }
            showWindow(*w);
            auto *button = w->findChild<QPushButton *>(QStringLiteral("btDoc"));
            QVERIFY(button && button->isVisible() && button->isEnabled());
            bool shown = false;
            whenShown<TFBuscarDoc>([&](TFBuscarDoc *picker) {
                shown = true;
                QCOMPARE(picker->ownerKind(), invoice ? doc::kInvoice : doc::kQuote);
                QCOMPARE(picker->ownerId(), head[0].toInt());
                // The picker's party is the header's ORIGEN.
                QCOMPARE(picker->partyId(), head[1].toInt());
            });
            button->click();
            QVERIFY(shown);
            w->close();
        }
    }

    // By class name, as the command line opens them.
    void openedByName()
    {
        std::unique_ptr<QWidget> picker(createModuleWindow(QStringLiteral("TFBuscarDoc"), nullptr));
        QVERIFY(QMetaObject::invokeMethod(picker.get(), "abreRegistro", Q_ARG(QString, QStringLiteral("4:57:5"))));
        auto *p = qobject_cast<TFBuscarDoc *>(picker.get());
        QVERIFY(p);
        QCOMPARE(p->condition(), pickerCondition(doc::kInvoice, 57));
        QCOMPARE(p->partyId(), 5);
        std::unique_ptr<QWidget> rem(createModuleWindow(QStringLiteral("TFBuscarDocRem"), nullptr));
        // A lone number gives the remittance for the remittance picker, and the party for the
        // party picker.
        QVERIFY(QMetaObject::invokeMethod(rem.get(), "abreRegistro", Q_ARG(QString, QStringLiteral("3"))));
        QCOMPARE(qobject_cast<TFBuscarDoc *>(rem.get())->condition(), pickerCondition(doc::kRemittance, 3));
        std::unique_ptr<QWidget> fic(createModuleWindow(QStringLiteral("TFBuscarDocFic"), nullptr));
        QVERIFY(QMetaObject::invokeMethod(fic.get(), "abreRegistro", Q_ARG(QString, QStringLiteral("12"))));
        QCOMPARE(qobject_cast<TFBuscarDoc *>(fic.get())->condition(), pickerCondition(doc::kParty, 12));
        // These two are only checked as registered, not opened.
        for (const char *name : {"TFDoc", "TFCarpetas"})
            QVERIFY2(isModuleWindowRegistered(QLatin1String(name)), name);
    }
};

// QTEST_MAIN supplies main and, with widgets in use, a QApplication for the windows.
QTEST_MAIN(TstDocStoreWindows)
#include "tst_docstorewindows.moc"
