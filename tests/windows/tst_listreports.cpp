// The invoice list with the report module running, over a real database: the registration
// record's state with its picture and its filter, the report tree printing the selected rows,
// PDF generation for the selected invoices and from the invoice window.
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/TFBusqueda.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "documents/PdfDocuments.h"
#include "reports/TInformes.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuStore.h"
#include "windows/DocumentWindows.h"
#include "windows/ListWindows.h"

#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace quorvel;

// Test fixture over one test database, shared by every slot; the slots depend on one another's
// data and must run in declaration order.
class TstListReports : public QObject
{
    Q_OBJECT

    TestDb m_db;
    // Temporary folder made the documents root in initTestCase, so every stored PDF is written
    // there and removed with the fixture.
    QTemporaryDir m_docs;
    // Data module opened on the test database file after the five invoices are inserted, so it
    // loads with them present.
    std::unique_ptr<TDatos> m_datos;
    // Report module over the data module's database and the built report folder; it is reset
    // before the documents root is cleared in cleanupTestCase.
    std::unique_ptr<TInformes> m_informes;
    // Hook that was installed before initTestCase, put back in cleanupTestCase so nothing outside
    // this test keeps the capturing lambda.
    MessageHook m_previous;
    // Text of every message the program showed, in order; a test clears it just before the action
    // whose first message it checks.
    QStringList m_told;
    // Page lists handed to the preview handler in place of a preview window, one entry per preview
    // request.
    QList<reports::PageList> m_previews;
    // B-00001 pending, B-00002 rejected, B-00003 annulled, B-00004 accepted, B-00005 no record.
    QList<int> m_ids;

    // Builds the sales invoice list through the module registry and hands ownership to the caller;
    // the result is null when the created window is not a TFBusqueda.
    std::unique_ptr<TFBusqueda> openList()
    {
        std::unique_ptr<TFBusqueda> list(
            qobject_cast<TFBusqueda *>(createModuleWindow(QStringLiteral("TFBscFacturasV"), nullptr)));
        if (!list)
            return list;
        // The unique_ptr owns the window, so closing must not delete it as well; with
        // WA_DeleteOnClose on, the pointer would be deleted twice.
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        list->resize(1300, 800);
        list->show();
        // Waits up to 20 s for the window to appear and the list to finish loading; a timeout only
        // warns, and the caller's later checks fail instead.
        if (!QTest::qWaitForWindowExposed(list.get()) || !QTest::qWaitFor([&] { return list->listaCompleta(); }, 20000))
            qWarning("the list did not finish loading");
        return list;
    }
    // Scans the loaded view rows for the one whose ID equals id and returns its view index, or -1
    // when the invoice is not among the rows shown, for example after filtering.
    static int rowOf(TFBusqueda &list, int id)
    {
        // Position of the ID field within the dataset's record, used for every viewValue in the
        // scan.
        const int key = list.ZBusca.field(QStringLiteral("ID")).index();
        for (int r = 0; r < list.ZBusca.recordCount(); ++r)
            if (list.ZBusca.viewValue(r, key).toInt() == id)
                return r;
        return -1;
    }
    // The callers treat a negative result as the field having no grid column.
    static int columnOf(TFBusqueda &list, const QString &field) { return list.grid()->columnOfField(field); }
    // Reads the PDF link of the invoice straight from the database; null means no PDF was made,
    // otherwise it is the document id that buscaNombreDoc turns into a file path.
    QVariant pdfOf(int id)
    {
        return fb::queryValue(m_db.connection(), QStringLiteral("SELECT PDF FROM VENTAS WHERE ID = ?"), {id});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.isValid());
        QVERIFY(m_docs.isValid());
        // Fixes the Spanish locale for number and text formatting in every test.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        // Makes relative paths opened by the program resolve against the source tree's resources
        // folder.
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        m_db.freeDocumentNumbers();
        fb::Connection &c = m_db.connection();
        // Static, so the pointer given to setSistemaParaPruebas stays valid for the whole run; it
        // is cleared in cleanupTestCase.
        static const verifactu::SistemaInformatico system{"Quorvel", "B12345674", "Quorvel", "QV", "0.1.0", "1"};
        verifactu::setSistemaParaPruebas(&system);
        // The lowest customer id becomes ORIGEN of all five invoices.
        const int customer = fb::queryValue(c, QStringLiteral("SELECT MIN(ID) FROM CLIENTES")).toInt();
        // Five series B invoices, each with base 10 at 21 % VAT, giving 2.1 of tax and 12.1 in
        // total.
        for (int n = 1; n <= 5; ++n) {
            const int id = fb::queryValue(c, QStringLiteral("SELECT AVALUE FROM NEW_ID('VENTAS')")).toInt();
            // NUMDOCU is the number padded to five digits, e.g. n = 3 gives "B-00003".
            fb::execute(c,
                        QStringLiteral("INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, NUMDOCU, FECHA, ORIGEN, NOMBRE, "
                                       "CIF, BASE1, BASED1, IVA1, IMPIVA1, BASEDES, IMPIVA, TOTAL) VALUES (?, 'FV', "
                                       "'B', ?, ?, CURRENT_DATE, ?, 'Mostrador', 'B12345674', 10, 10, 21, 2.1, 10, "
                                       "2.1, 12.1)"),
                        {id, n, QStringLiteral("B-%1").arg(n, 5, 10, QLatin1Char('0')), customer});
            // m_ids is zero-based: m_ids[n - 1] holds invoice n.
            m_ids << id;
            // The fifth invoice leaves the loop before registration, which is why estadoFactura
            // later reports SinRegistro for it.
            if (n == 5)
                break;
            // Each registration runs and commits in its own transaction.
            fb::TransactionScope scope(c);
            verifactu::registraFactura(c, id);
            scope.commit();
        }
        // Indices 1 and 3 are B-00002 and B-00004; the states are set after every invoice has been
        // registered.
        m_db.setRecordState(m_ids[1], QStringLiteral("INCORRECTO"));
        m_db.setRecordState(m_ids[3], QStringLiteral("CORRECTO"));
        // The annulment of B-00003 is what recordStateShownAndFiltered expects to see as
        // AnulacionPendiente.
        verifactu::anulaFactura(c, m_ids[2]);

        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db.path(), QString()});
        // The test case stops here with the data module's own error text if it cannot be opened.
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
        setDocumentsRootForTests(m_docs.path());
        m_informes = std::make_unique<TInformes>(m_datos->db(), QStringLiteral(QUORVEL_BINARY_DIR "/Data/Reports/"));
        // Captures the pages instead of showing a preview; the title and the rebuild function
        // passed as the second and third arguments are ignored.
        TInformes::setPreviewHandler([this](const reports::PageList &pages, const QString &,
                                            std::function<reports::PageList()>) { m_previews << pages; });
        // PDF generation and both window registries must be in place before any list or invoice
        // window is created by name.
        installPdfGeneration();
        registerListWindows();
        registerDocumentWindows();
        // Records every message and answers Yes to confirmations and 0 to everything else, so no
        // modal box waits for a user.
        m_previous = setMessageHook([this](MessageKind kind, const QString &, const QString &text) -> int {
            m_told << text;
            return kind == MessageKind::Confirm ? QMessageBox::Yes : 0;
        });
    }
    // Undoes initTestCase: hook, preview handler, report module, documents root and test system,
    // in that order.
    void cleanupTestCase()
    {
        setMessageHook(m_previous);
        TInformes::setPreviewHandler({});
        m_informes.reset();
        setDocumentsRootForTests(QString());
        verifactu::setSistemaParaPruebas(nullptr);
    }

    // Each invoice shows the state of its last record in words and with a picture; an invoice
    // without a record shows nothing. The state choice lists exactly the invoices in that state.
    void recordStateShownAndFiltered()
    {
        std::unique_ptr<TFBusqueda> list = openList();
        QVERIFY(list);
        const int column = columnOf(*list, QStringLiteral("VF_ESTADO"));
        QVERIFY(column >= 0);
        using E = verifactu::EstadoRegistro;
        const QList<std::pair<int, E>> expected{{m_ids[0], E::Pendiente},
                                                {m_ids[1], E::Rechazada},
                                                {m_ids[2], E::AnulacionPendiente},
                                                {m_ids[3], E::Aceptada},
                                                {m_ids[4], E::SinRegistro}};
        // For each invoice the database state is checked first, so a wrong grid cell cannot be
        // blamed on a wrong state.
        for (const auto &[id, state] : expected) {
            QCOMPARE(verifactu::estadoFactura(m_db.connection(), id), state);
            const int row = rowOf(*list, id);
            QVERIFY(row >= 0);
            const QString shown = list->grid()->cellDisplay(row, column).toString();
            // An invoice without a record shows empty text; every other one shows the state's
            // words from textoEstado.
            QCOMPARE(shown, state == E::SinRegistro ? QString() : verifactu::textoEstado(state));
            // A picture is present exactly when the invoice has a record.
            QCOMPARE(list->grid()->cellPicture(row, column).isNull(), state == E::SinRegistro);
        }

        // In this list the cbActivos choice holds record states rather than active and inactive.
        auto *choice = list->findChild<QComboBox *>(QStringLiteral("cbActivos"));
        QVERIFY(choice && choice->isVisibleTo(list.get()));
        const int all = list->ZBusca.recordCount();
        for (const auto &[id, state] : expected) {
            // Index 0 is the unfiltered choice, so every state must be found after it; it is
            // restored at the end of the test.
            const int item = choice->findText(verifactu::textoEstado(state));
            QVERIFY(item > 0);
            choice->setCurrentIndex(item);
            // setCurrentIndex does not emit activated, so the signal is sent by hand as a user's
            // pick would send it.
            emit choice->activated(item);
            QVERIFY(QTest::qWaitFor([&] { return list->listaCompleta(); }, 20000));
            // The expected count comes from the view for the item's state code, so it counts every
            // invoice in that state in the database, not just these five.
            const int inState =
                fb::queryValue(m_db.connection(),
                               QStringLiteral("SELECT COUNT(*) FROM VFACTURAS_VENTAS WHERE VF_ESTADO = ?"),
                               {choice->itemData(item).toInt()})
                    .toInt();
            QCOMPARE(list->ZBusca.recordCount(), inState);
            QVERIFY(rowOf(*list, id) >= 0);
        }
        // Choosing index 0 again must bring back the count seen before any state was chosen.
        choice->setCurrentIndex(0);
        emit choice->activated(0);
        QVERIFY(QTest::qWaitFor([&] { return list->listaCompleta(); }, 20000));
        QCOMPARE(list->ZBusca.recordCount(), all);
    }

    // A report chosen in the tree prints the ticked rows only; the root row prints nothing.
    void reportTreePrintsSelection()
    {
        std::unique_ptr<TFBusqueda> list = openList();
        QVERIFY(list);
        auto *preview = list->findChild<QToolButton *>(QStringLiteral("btPreview"));
        QVERIFY(preview);
        QTreeWidget *tree = list->findChild<QTreeWidget *>(QStringLiteral("ArbolInf"));
        // The tree is expected to hold a single root with at least one report below it.
        QVERIFY(tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() > 0);
        // With the root current the preview button stays disabled: the root row prints nothing.
        tree->setCurrentItem(tree->topLevelItem(0));
        QVERIFY(!preview->isEnabled());
        QTreeWidgetItem *listing = nullptr;
        // Picks the child whose text is txt(371); if several match, the last one wins.
        for (int i = 0; i < tree->topLevelItem(0)->childCount(); ++i)
            if (tree->topLevelItem(0)->child(i)->text(0) == txt(371))
                listing = tree->topLevelItem(0)->child(i);
        QVERIFY(listing);
        tree->setCurrentItem(listing);
        QVERIFY(preview->isEnabled());

        // Ticks B-00001 and B-00004 only; B-00002 is left unticked to show that unticked rows are
        // left out.
        list->grid()->setRowSelected(rowOf(*list, m_ids[0]), true);
        list->grid()->setRowSelected(rowOf(*list, m_ids[3]), true);
        m_previews.clear();
        preview->click();
        // One click must produce exactly one preview.
        QCOMPARE(m_previews.size(), 1);
        QString text;
        // The text of every page is joined so that the invoice numbers can be found on any page.
        for (int p = 0; p < m_previews[0].pages.size(); ++p)
            text += m_previews[0].pageText(p);
        QVERIFY2(text.contains(QLatin1String("B-00001")) && text.contains(QLatin1String("B-00004")), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("B-00002")));
    }

    // The PDF button makes one stored PDF per ticked invoice and links it; the others stay
    // without one; the list shows the PDF mark afterwards.
    void pdfsOfSelectedInvoices()
    {
        std::unique_ptr<TFBusqueda> list = openList();
        QVERIFY(list);
        // The button is looked up by name each time it is used.
        QVERIFY(list->findChild<QToolButton *>(QStringLiteral("btToPdf"))->isVisible() && list->findChild<QToolButton *>(QStringLiteral("btToPdf"))->isEnabled());
        list->grid()->setRowSelected(rowOf(*list, m_ids[0]), true);
        list->grid()->setRowSelected(rowOf(*list, m_ids[3]), true);
        m_told.clear();
        list->findChild<QToolButton *>(QStringLiteral("btToPdf"))->click();
        // The first message after the click must be txt(546).
        QCOMPARE(m_told.value(0), txt(546));
        for (int id : {m_ids[0], m_ids[3]}) {
            // Each ticked invoice gets a PDF link, and the linked document must exist as a file
            // under the temporary root.
            QVERIFY(!pdfOf(id).isNull());
            QVERIFY(QFileInfo::exists(buscaNombreDoc(m_db.connection(), pdfOf(id).toInt())));
            // The list reloads after generation; the picture in column 0 can be checked only once
            // loading has finished.
            QVERIFY(QTest::qWaitFor([&] { return list->listaCompleta(); }, 20000));
            QVERIFY(!list->grid()->cellPicture(rowOf(*list, id), 0).isNull());
        }
        // B-00005 was not ticked and must stay without a PDF; pdfFromInvoiceWindow relies on this.
        QVERIFY(pdfOf(m_ids[4]).isNull());
    }

    // The invoice window's PDF button makes the invoice's PDF once, then goes grey.
    void pdfFromInvoiceWindow()
    {
        // B-00005 is the only invoice still without a PDF after pdfsOfSelectedInvoices.
        const int id = m_ids[4];
        QVERIFY(pdfOf(id).isNull());
        // Opens the sales invoice edit window on that invoice through the registry and owns it.
        std::unique_ptr<QWidget> window(createEditWindow(QStringLiteral("TFFacturaVenta"), nullptr, id));
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *button = window->findChild<QPushButton *>(QStringLiteral("btPdf"));
        QVERIFY(button && button->isVisible());
        QVERIFY(button->isEnabled());
        button->click();
        QVERIFY(!pdfOf(id).isNull());
        QVERIFY(QFileInfo::exists(buscaNombreDoc(m_db.connection(), pdfOf(id).toInt())));
        // Once the PDF exists the button is disabled, so a second PDF cannot be made from this
        // window.
        QVERIFY(!button->isEnabled());
        window->close();
    }
};

// Creates the application object and runs the private slots in declaration order, which the shared
// invoices and PDFs depend on.
QTEST_MAIN(TstListReports)
#include "tst_listreports.moc"
