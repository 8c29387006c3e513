// The shell's windows under the offscreen platform on a real database: message boxes, the error
// window, translation of a window, the main window's launchers, status bar and access log.
#include "base/Messages.h"
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/BusyIndicator.h"
#include "browse/TFDlg.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "shell/Splash.h"
#include "shell/TFAcerca.h"
#include "shell/TFPrincipal.h"
#include "support/TestDb.h"

#include <QtTest>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

using namespace quorvel;

namespace {

// Runs f on the next modal window that opens (message boxes block in exec()).
void onNextModal(std::function<void(QWidget *)> f)
{
    // The zero timer fires once the blocking exec() spins its event loop. If no modal window is
    // active yet, it schedules itself again and keeps polling until one opens.
    QTimer::singleShot(0, [f] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            onNextModal(f);
            return;
        }
        f(w);
    });
}

int lopdRows(fb::Connection &c, const QString &operation)
{
    // Counts log rows whose OPERACION matches the given text exactly.
    return fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM LOPD WHERE OPERACION = ?"), {operation}).toInt();
}

} // namespace

// One database and one TDatos serve all tests in their declared order. englishTextsAtTheNextStart
// changes the company's text file and puts it back.
class TstShellWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.isValid());
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        // Only the database path is given: host and password are empty.
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db.path(), QString()});
        m_datos->conecta();
        QVERIFY2(m_datos->isConnected(), qPrintable(m_datos->lastError()));
        QVERIFY(textTable().isLoaded()); // es.xml named by the company record
    }

    void questionClosedByTheWindowIsCancel()
    {
        // Closing the box from its window counts as Cancel, not No.
        onNextModal([](QWidget *w) { w->close(); });
        QCOMPARE(Question(QStringLiteral("¿Seguro?")), QMessageBox::Cancel);
        onNextModal([](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(Question(QStringLiteral("¿Seguro?")), QMessageBox::No);
    }

    void confirmIsTrueOnlyForYes()
    {
        onNextModal([](QWidget *w) { w->close(); });
        QCOMPARE(Confirm(QStringLiteral("¿Borrar?")), false);
        onNextModal([](QWidget *w) { qobject_cast<QMessageBox *>(w)->button(QMessageBox::Yes)->click(); });
        QCOMPARE(Confirm(QStringLiteral("¿Borrar?")), true);
        onNextModal([](QWidget *w) {
            // The caption is text 906 whatever the message says.
            QCOMPARE(w->windowTitle(), buscaTraduccion(QStringLiteral("906")));
            w->close();
        });
        Confirm(QStringLiteral("título"));
    }

    void errorWindowKeepsTheDetailPaneState()
    {
        // On first use the pane is collapsed at 152 px. Details opens it to 300 px and turns the
        // button into "<< " followed by text 94.
        onNextModal([](QWidget *w) {
            auto *e = qobject_cast<TFError *>(w);
            QVERIFY(!e->detailShown());
            QCOMPARE(e->height(), 152);
            e->detailsButton()->click();
            QVERIFY(e->detailShown());
            QCOMPARE(e->height(), 300);
            QCOMPARE(e->detailsButton()->text(), QStringLiteral("<< ") + txt(94));
            e->accept();
        });
        MostrarError(QStringLiteral("Primero"), QStringLiteral("detalle 1"));
        // The second call reuses the window's state: it shows the new title and detail with the
        // pane still open. Collapsing it sets the button to text 94 followed by " >>".
        onNextModal([](QWidget *w) {
            auto *e = qobject_cast<TFError *>(w);
            QCOMPARE(e->titleLabel()->text(), QStringLiteral("Segundo"));
            QCOMPARE(e->detailPane()->toPlainText(), QStringLiteral("detalle 2"));
            QVERIFY(e->detailShown()); // left open by the first use
            e->detailsButton()->click();
            QCOMPARE(e->detailsButton()->text(), txt(94) + QStringLiteral(" >>"));
            e->accept();
        });
        MostrarError(QStringLiteral("Segundo"), QStringLiteral("detalle 2"));
    }

    void traduceTranslatesWhatAWindowHolds()
    {
        QWidget w;
        w.setWindowTitle(QStringLiteral("14"));
        auto *label = new QLabel(QStringLiteral("100"), &w);
        auto *button = new QPushButton(QStringLiteral("2"), &w);
        auto *box = new QGroupBox(QStringLiteral("275"), &w);
        auto *combo = new QComboBox(&w);
        combo->addItems({QStringLiteral("25"), QStringLiteral("26"), QStringLiteral("no es un id")});
        combo->setCurrentIndex(2);
        auto *tabs = new QTabWidget(&w);
        tabs->addTab(new QWidget, QStringLiteral("310"));
        // Numeric texts are treated as text ids and replaced by their translation. Other texts
        // stay as they are.
        traduce(&w);
        QCOMPARE(w.windowTitle(), buscaTraduccion(QStringLiteral("14")));
        QCOMPARE(label->text(), buscaTraduccion(QStringLiteral("100")));
        QCOMPARE(button->text(), buscaTraduccion(QStringLiteral("2")));
        QCOMPARE(box->title(), buscaTraduccion(QStringLiteral("275")));
        QCOMPARE(tabs->tabText(0), buscaTraduccion(QStringLiteral("310")));
        QCOMPARE(combo->itemText(0), buscaTraduccion(QStringLiteral("25")));
        QCOMPARE(combo->itemText(2), QStringLiteral("no es un id"));
        // The combo ends on its first item, even though the third was selected before translating.
        QCOMPARE(combo->currentIndex(), 0); // the first item becomes the selected one
        QVERIFY(label->text() != QStringLiteral("100"));
    }

    void baseDialogButtonsAndLayoutMemory()
    {
        {
            // The scope destroys the first dialog before the second opens. The size it was given
            // inside exec() is remembered under the name "FPrueba".
            TFDlg dlg(nullptr, QStringLiteral("FPrueba"));
            QCOMPARE(dlg.btOk()->text(), txt(2));
            QCOMPARE(dlg.btNo()->text(), txt(4));
            QVERIFY(dlg.btOk()->isDefault());
            onNextModal([](QWidget *w) {
                w->resize(500, 260);
                qobject_cast<TFDlg *>(w)->btNo()->click();
            });
            QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        }
        TFDlg again(nullptr, QStringLiteral("FPrueba"));
        onNextModal([](QWidget *w) {
            // A new dialog with the same name opens at the 500 × 260 left by the first one.
            QCOMPARE(w->size(), QSize(500, 260));
            qobject_cast<TFDlg *>(w)->btOk()->click();
        });
        QCOMPARE(again.exec(), int(QDialog::Accepted));
    }

    void mainWindowOpensAndClosesOnce()
    {
        fb::Connection &c = m_datos->db();
        // The log stores OPERACION cut to 15 characters, so the counts match on the first 15
        // characters of texts 241 and 609. For example, "una operación muy larga" is stored as
        // "una operación m".
        const QString opening = txt(241).left(15), closing = txt(609).left(15);
        const int opened = lopdRows(c, opening), closed = lopdRows(c, closing);
        {
            TFPrincipal w;
            w.show();
            QCOMPARE(w.windowTitle(), txt(1) + QStringLiteral(" - ") + m_datos->empresa("NOMBRE").toString());
            QCOMPARE(w.ribbon()->tabText(0), txt(310));
            QCOMPARE(w.statusPanel(0)->width(), 350);
            QCOMPARE(w.statusPanel(0)->text(), m_db.path());
            QVERIFY(w.statusPanel(3)->text().endsWith(QStringLiteral("Data/Reports/")));
            QCOMPARE(w.action("alClientes")->text(), txt(100));
            QVERIFY(w.action("alRemesa")->toolTip().startsWith(txt(435)));
            // Windows that do not exist yet are not offered, and their launchers say so; the
            // About window is.
            QVERIFY(!w.action("alTesoreria")->isEnabled());
            QVERIFY(w.action("alTesoreria")->toolTip().endsWith(QLatin1Char('\n') + txt(3414)));
            QVERIFY(w.action("alAcercaDe")->isEnabled());
            QVERIFY(!w.action("alAcercaDe")->toolTip().contains(txt(3414)));
            // Showing the window writes one opening row.
            QCOMPARE(lopdRows(c, opening), opened + 1);
            w.close();
            w.close(); // a second close writes nothing more
        }
        // Both closes together wrote a single closing row.
        QCOMPARE(lopdRows(c, closing), closed + 1);
        // The newest log row belongs to the connected user.
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT FIRST 1 USR FROM LOPD ORDER BY FECHA DESC")).toInt(),
                 m_datos->currentUserId());
    }

    void accessLogTextsAreCutToTheirWidths()
    {
        // Each text is cut to its column's width: 40 d's become 25 and 150 x's become 100.
        grabaLOPD(7, QStringLiteral("una operación muy larga"), QString(40, QLatin1Char('d')), QString(150, 'x'));
        fb::Statement st(m_datos->db(), QStringLiteral("SELECT OPERACION, DESTINO, DESCRIPCION FROM LOPD WHERE ID = 7"));
        st.execute();
        QVERIFY(st.fetch());
        QCOMPARE(st.value(0).toString(), QStringLiteral("una operación m"));
        QCOMPARE(st.value(1).toString().size(), 25);
        QCOMPARE(st.value(2).toString().size(), 100);
    }

    void abreVentanaKeepsOneWindowPerModule()
    {
        // Registers a test window whose factory returns a plain widget, opened inside the main
        // window.
        registerModuleWindow(QStringLiteral("TFBscPrueba"), OpenKind::Inside, [](QWidget *) { return new QWidget; });
        TFPrincipal w;
        w.show();
        QWidget *first = w.abreVentana(QStringLiteral("TFBscPrueba"));
        QVERIFY(first);
        // The window's objectName is the class name without its leading T.
        QCOMPARE(first->objectName(), QStringLiteral("FBscPrueba"));
        QCOMPARE(w.abreVentana(QStringLiteral("TFBscPrueba")), first);
        QCOMPARE(w.frame()->subWindowList().size(), 1);
        w.frame()->subWindowList().first()->showMinimized();
        // Asking again for a minimised window returns the same one and restores it.
        QCOMPARE(w.abreVentana(QStringLiteral("TFBscPrueba")), first);
        QVERIFY(!w.frame()->subWindowList().first()->isMinimized());
        QVERIFY(w.buscaForm(QStringLiteral("FBscPrueba")));
        // Closing frees the window, so buscaForm no longer finds it and the next abreVentana
        // builds a new one.
        w.frame()->closeAllSubWindows();
        QVERIFY(!w.buscaForm(QStringLiteral("FBscPrueba")));
        QVERIFY(w.abreVentana(QStringLiteral("TFBscPrueba"))); // freed on close, created again
        w.close();
    }

    void busyIndicatorShowsOnce()
    {
        // An unmatched BusyEnd does nothing and leaves the state off.
        BusyEnd(); // without a BusyBegin: nothing happens
        QVERIFY(!BusyState());
        auto indicators = [] {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                n += w->objectName() == QLatin1String("BusyIndicator") && w->isVisible();
            return n;
        };
        BusyBegin(QStringLiteral("Enviando"));
        BusyBegin(QStringLiteral("Otra vez"));
        QVERIFY(BusyState());
        QCOMPARE(indicators(), 1);
        // Two BusyBegin calls, yet this single BusyEnd(true) turns the state off.
        BusyEnd(true);
        QVERIFY(!BusyState());
        // The indicator is freed later through deleteLater, so deferred deletions must run before
        // it drops out of the top-level list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(indicators(), 0);
    }

    void splashFadesInStepByStep()
    {
        TFSplash splash;
        QCOMPARE(splash.size(), QSize(225, 208));
        const QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
        // Blocks until the fade-in is done, which is why alpha is already 255 afterwards.
        showSplashAndWait(splash);
        QCOMPARE(splash.alpha(), 255);
        QVERIFY(timer.elapsed() >= 50 * 50); // 51 ticks of 50 ms, the last one reaching 255
        QCOMPARE(splash.label()->text(), txt(633));
    }

    void aboutShowsVersionAndFileDate()
    {
        TFAcerca about;
        // "Versión" + four-part version + the executable's date.
        const QRegularExpression line(QStringLiteral("^") + QRegularExpression::escape(txt(300)) +
                                      QStringLiteral(" \\d+\\.\\d+\\.\\d+\\.\\d+ \\d\\d/\\d\\d/\\d{4}$"));
        QVERIFY2(line.match(about.versionLine()).hasMatch(), qPrintable(about.versionLine()));
        // An unreadable file gives this fixed date rather than an empty string.
        QCOMPARE(TFAcerca::executableDate(QStringLiteral("/no/such/file")), QStringLiteral("30/12/1899"));
        QCOMPARE(about.windowTitle(), txt(14));
    }

    void englishTextsAtTheNextStart()
    {
        // The company record names the text file. A fresh TDatos connecting afterwards loads the
        // English texts, which a new main window then shows.
        fb::execute(m_datos->db(), QStringLiteral("UPDATE EMPRESA SET RECURSO = 'en.xml'"));
        TDatos next({QString(), m_db.path(), QString()});
        next.conecta();
        TFPrincipal w;
        w.show();
        QCOMPARE(w.action("alClientes")->text(), QStringLiteral("Customers"));
        w.close();
        // Restores the Spanish file and reconnects m_datos so that its texts are loaded again.
        fb::execute(m_datos->db(), QStringLiteral("UPDATE EMPRESA SET RECURSO = 'es.xml'"));
        m_datos->conecta();
    }

private:
    // Declared before m_datos, so it is destroyed after it; m_datos uses its path.
    TestDb m_db;
    std::unique_ptr<TDatos> m_datos;
};

QTEST_MAIN(TstShellWindows)
#include "tst_shellwindows.moc"
