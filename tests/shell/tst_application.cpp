// The application object: an exception escaping an event handler is reported, and when it
// escaped a close handler the window stays open with whatever it was about to save.
#include "base/Messages.h"
#include "base/Texts.h"
#include "shell/Application.h"
#include "shell/Startup.h"
#include "support/MessageLog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <stdexcept>

using namespace quorvel;

namespace {

class FailingClose : public QWidget
{
public:
    bool fail = true;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (fail)
            throw std::runtime_error("the save behind the close failed");
        event->accept();
    }
};

} // namespace

class TstApplication : public QObject
{
    Q_OBJECT

private slots:
    void failingCloseKeepsWindowOpen()
    {
        MessageLog log;
        FailingClose w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.close(), false);
        QVERIFY(w.isVisible());
        QCOMPARE(log.said.size(), 1);
        QVERIFY(log.said[0].text.contains(QStringLiteral("the save behind the close failed")));

        w.fail = false;
        QCOMPARE(w.close(), true);
        QVERIFY(!w.isVisible());
    }

    // Qt's own buttons speak the language of the interface texts, named by their file.
    void qtTextsFollowTheInterface_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("yes");
        QTest::newRow("Spanish file") << "es.xml" << "es" << "S";
        QTest::newRow("English file") << "en.xml" << "en" << "Yes";
        QTest::newRow("file named otherwise") << "textos_empresa.xml" << "es" << "S";
    }

    void qtTextsFollowTheInterface()
    {
        QFETCH(QString, file);
        QFETCH(QString, language);
        QFETCH(QString, yes);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/resources/es.xml"), path);
        textTable().load(path);
        QCOMPARE(textTable().language(), language);
        QVERIFY(installQtTranslations(textTable().language()));
        QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::No);
        QVERIFY2(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')).startsWith(yes),
                 qPrintable(box.button(QMessageBox::Yes)->text()));
        textTable().clear();
        installQtTranslations(QStringLiteral("en"));
    }
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TstApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
