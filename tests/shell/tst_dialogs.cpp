// Dialogs derived from the base dialog are translated whole: the texts the derived dialog adds as
// well as the base's own, in the language of the text file. A dialog made for one use is freed
// exactly once, however it ends.
#include "base/ModuleRegistry.h"
#include "base/Texts.h"
#include "browse/TFDlg.h"

#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace quorvel;

namespace {

// Built the way the program's dialogs are: text ids written into the widgets it adds.
class TFPrueba : public TFDlg
{
public:
    TFPrueba() : TFDlg(nullptr, QStringLiteral("FPrueba"))
    {
        setWindowTitle(QStringLiteral("14"));
        auto *layout = new QVBoxLayout(panel());
        label = new QLabel(QStringLiteral("100"));
        button = new QPushButton(QStringLiteral("310"));
        group = new QGroupBox(QStringLiteral("275"));
        check = new QCheckBox(QStringLiteral("25"), group);
        (new QVBoxLayout(group))->addWidget(check);
        tabs = new QTabWidget;
        tabs->addTab(new QWidget, QStringLiteral("51"));
        combo = new QComboBox;
        combo->addItems({QStringLiteral("25"), QStringLiteral("26")});
        combo->setCurrentIndex(1); // the dialog's own choice
        // A value shown, not an id, though it looks like one.
        year = new QLabel(QStringLiteral("2050"));
        year->setProperty("keepText", true);
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(button), static_cast<QWidget *>(group),
                           static_cast<QWidget *>(tabs), static_cast<QWidget *>(combo), static_cast<QWidget *>(year)})
            layout->addWidget(w);
    }

    QLabel *label, *year;
    QPushButton *button;
    QGroupBox *group;
    QCheckBox *check;
    QTabWidget *tabs;
    QComboBox *combo;
};

} // namespace

class TstDialogs : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { textTable().clear(); }

    void derivedDialogIsTranslatedWhole_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        // caption, label, button, group box, check box, tab, combo items, OK, No
        QTest::newRow("Spanish") << "es.xml" << QStringList{"Acerca de", "Clientes", "Inicio", "Ventas",  "Sí",
                                                            "Nombre",    "Sí",       "No",     "Aceptar", "Cancelar"};
        QTest::newRow("English") << "en.xml" << QStringList{"About", "Customers", "Home", "Sales", "Yes",
                                                            "Name",  "Yes",       "No",   "OK",    "Cancel"};
    }

    void derivedDialogIsTranslatedWhole()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        textTable().load(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/") + file);
        TFPrueba dlg;
        dlg.show();
        const QStringList shown{dlg.windowTitle(),      dlg.label->text(),      dlg.button->text(),
                                dlg.group->title(),     dlg.check->text(),      dlg.tabs->tabText(0),
                                dlg.combo->itemText(0), dlg.combo->itemText(1), dlg.btOk()->text(),
                                dlg.btNo()->text()};
        QCOMPARE(shown, expected);
        QCOMPARE(dlg.combo->currentIndex(), 1);
        QCOMPARE(dlg.year->text(), QStringLiteral("2050"));

        // Translated once: what the dialog shows later is its own business.
        dlg.hide();
        dlg.label->setText(QStringLiteral("100"));
        dlg.show();
        QCOMPARE(dlg.label->text(), QStringLiteral("100"));
        dlg.hide();
    }

    // The window it was opened from closes while the dialog runs (the program is asked to end,
    // the session restarts): the dialog goes with its parent and is not freed a second time.
    // A dialog that frees itself on closing is not freed again either.
    void oneUseDialogFreedOnce_data()
    {
        QTest::addColumn<bool>("helper");
        QTest::addColumn<bool>("parentCloses");
        QTest::addColumn<int>("expected");
        QTest::newRow("by class, parent closes") << true << true << int(QDialog::Rejected);
        QTest::newRow("by class, frees itself") << true << false << int(QDialog::Accepted);
        QTest::newRow("window, parent closes") << false << true << int(QDialog::Rejected);
        QTest::newRow("window, frees itself") << false << false << int(QDialog::Accepted);
    }

    void oneUseDialogFreedOnce()
    {
        QFETCH(bool, helper);
        QFETCH(bool, parentCloses);
        QFETCH(int, expected);
        QPointer<QWidget> parent = new QWidget;
        QPointer<QDialog> running;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(running);
            if (parentCloses) {
                delete parent.data();
            } else {
                running->setAttribute(Qt::WA_DeleteOnClose);
                running->accept();
            }
        });
        int result = -2;
        if (helper) {
            ModalDialog<QDialog> dlg(parent.data());
            running = dlg.get();
            result = dlg.exec();
            if (parentCloses)
                QVERIFY(!dlg.get()); // gone with its parent: nothing left to free
        } else {
            running = new QDialog(parent.data());
            result = runModal(running);
        }
        QCOMPARE(result, expected);
        QVERIFY(!running);
        QCOMPARE(bool(parent), !parentCloses);
        delete parent.data();
    }

    void unknownWindowOpensNothing()
    {
        QCOMPARE(openModuleWindow(QStringLiteral("TFNoExiste"), nullptr), -1);
        QCOMPARE(runModal(nullptr), -1);
    }
};

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
