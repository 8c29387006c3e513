// The application object: an exception escaping an event handler is reported, and when it
// escaped a close handler the window stays open with whatever it was about to save.
#include "base/Messages.h"
#include "shell/Application.h"
#include "support/MessageLog.h"

#include <QCloseEvent>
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
};

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    TstApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
