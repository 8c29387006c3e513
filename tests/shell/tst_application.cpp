// The error boundary: what a slot throws ends at the slot and is told in the user's words, a
// connection found lost is made again with the reconnection shown; the application object is only
// the last net (an exception escaping a close handler leaves the window open with whatever it was
// about to save).
#include "base/Messages.h"
#include "base/Texts.h"
#include "browse/Attempt.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"
#include "shell/Application.h"
#include "shell/Startup.h"
#include "support/FbServer.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPushButton>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>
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

// Records the captions of the busy windows shown while it lives.
class BusyWatch : public QObject
{
public:
    QStringList shown;
    BusyWatch() { qApp->installEventFilter(this); }
    ~BusyWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("BusyIndicator"))
            shown.append(static_cast<QWidget *>(watched)->windowTitle());
        return false;
    }
};

using Thrower = std::function<void()>;

} // namespace

Q_DECLARE_METATYPE(Thrower)

class TstApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    // Each kind of failure thrown by a guarded slot is told once, in its words, at the slot:
    // nothing reaches the event loop (which would say so on the warning output).
    void guardedSlotTellsTheUser_data()
    {
        QTest::addColumn<Thrower>("thrower");
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("said");
        QTest::newRow("rule abort (already spoken)") << Thrower([] { throw Abort(); }) << 0 << QString();
        QTest::newRow("rule refusal") << Thrower([] { throw DatasetError(QStringLiteral("Falta el cliente")); }) << 1
                                      << QStringLiteral("Falta el cliente");
        QTest::newRow("database error") << Thrower([] { throw fb::DbError(QStringLiteral("violation of FOREIGN KEY"), 335544466); })
                                        << 1 << QStringLiteral("violation of FOREIGN KEY");
        QTest::newRow("anything else") << Thrower([] { throw std::runtime_error("disk full"); }) << 1
                                       << QStringLiteral("disk full");
    }

    void guardedSlotTellsTheUser()
    {
        QFETCH(Thrower, thrower);
        QFETCH(int, messages);
        QFETCH(QString, said);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("event loop")));
        MessageLog log;
        QPushButton button;
        bool after = false;
        QObject::connect(&button, &QPushButton::clicked, &button, guarded(thrower));
        QObject::connect(&button, &QPushButton::clicked, &button, guarded([&after](bool checked) { after = !checked; }));
        button.click();
        QCOMPARE(log.said.size(), messages);
        if (messages)
            QVERIFY2(log.said[0].title.contains(said) || log.said[0].text.contains(said), qPrintable(log.said[0].text));
        QVERIFY(after); // the failing slot did not stop the signal's other slots
    }

    // An unguarded slot that throws is still caught by the last net, which says so on the warning
    // output so that the slot gets its guard.
    void lastNetCatchesAndComplains()
    {
        MessageLog log;
        QPushButton button;
        QObject::connect(&button, &QPushButton::clicked, &button, [] { throw std::runtime_error("unguarded"); });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("reached the event loop")));
        QMetaObject::invokeMethod(&button, [&button] { button.click(); }, Qt::QueuedConnection);
        QTRY_COMPARE(log.said.size(), 1);
        QVERIFY(log.said[0].text.contains(QStringLiteral("unguarded")));
    }

    // A slot that finds the connection lost after a server restart reconnects, with the busy
    // window naming what it does, and says so; the next action works. With the server still down
    // it says the connection could not be made again.
    void lostConnectionReconnectsVisibly()
    {
        TestDb db;
        QVERIFY(db.isValid());
        db.connection().close();
        FbServer server;
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        const fb::ConnectionParams p = server.params(db.path());
        TDatos datos(TDatos::Location{p.host, p.database, p.password, 2});
        QVERIFY2(datos.crea(), qPrintable(datos.lastError()));
        auto count = [&datos] { return fb::queryValue(datos.db(), QStringLiteral("SELECT COUNT(*) FROM EMPRESA")).toInt(); };
        QCOMPARE(count(), 1);

        MessageLog log;
        BusyWatch busy;
        QPushButton button;
        int counted = -1;
        QObject::connect(&button, &QPushButton::clicked, &button, guarded([&] { counted = count(); }));

        QVERIFY(server.restart());
        button.click();
        QCOMPARE(log.texts(), QStringList{txt(3306)});
        QCOMPARE(busy.shown, QStringList{txt(4269)});
        button.click();
        QCOMPARE(counted, 1);

        log.said.clear();
        server.kill();
        button.click();
        QCOMPARE(log.said.size(), 1);
        QVERIFY2(log.said[0].text.startsWith(txt(3302).section(QStringLiteral("%1"), 0, 0)), qPrintable(log.said[0].text));
        QVERIFY(server.startAgain());
        log.said.clear();
        button.click(); // the failed reconnection left the connection closed: this one reconnects
        button.click();
        QCOMPARE(counted, 1);
    }

    void failingCloseKeepsWindowOpen()
    {
        MessageLog log;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("reached the event loop")));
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
