// What the save prompts and the dataset engine promise about unsaved work: closing a dataset that
// still holds changes is refused (the caller decides), and a save that fails in any way answers
// false with the user's edit kept.
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <memory>

using namespace quorvel;

class TstSaves : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources")); }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        m_log = std::make_unique<MessageLog>();
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        QVERIFY2(m_datos->crea(), qPrintable(m_datos->lastError()));
    }

    void cleanup()
    {
        m_datos.reset();
        m_log.reset();
        m_db.reset();
    }

    // Pending cached changes or a changed row being edited: close() refuses and keeps them;
    // an untouched edit closes; closeDiscarding() is the caller's explicit choice.
    void closeWithUnsavedChangesRefused()
    {
        Dataset &lines = m_datos->ZLin;
        reopen(lines, QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -1"));
        lines.append();
        lines.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("kept"));
        lines.post();
        QVERIFY_THROWS_EXCEPTION(UnsavedChangesError, lines.close());
        QVERIFY(lines.isActive());
        QVERIFY(lines.updatesPending());
        lines.closeDiscarding();
        QVERIFY(!lines.isActive());

        Dataset &cli = m_datos->ZCli;
        reopen(cli, QStringLiteral("SELECT * FROM CLIENTES"));
        cli.edit();
        QVERIFY(!cli.hasUnsavedChanges()); // an edit with nothing typed yet
        cli.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Typed"));
        QVERIFY_THROWS_EXCEPTION(UnsavedChangesError, cli.setSql(QStringLiteral("SELECT * FROM CLIENTES")));
        QCOMPARE(cli.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Typed"));
        cli.cancel();
        cli.close();
        QVERIFY(!cli.isActive());
    }

    // grabaDatos: a post the database refuses (a duplicate key, on a dataset with no failure
    // handler of its own) answers false, reported, with the edit still open and the typed values.
    void grabaDatosFalseOnAnyFailure()
    {
        Dataset cli(&m_datos->db(), Dataset::Kind::Query, QStringLiteral("OwnCli"));
        cli.setSql(QStringLiteral("SELECT ID, NOMBRE FROM CLIENTES ORDER BY ID"));
        cli.open();
        const int takenId = cli.field(QStringLiteral("ID")).asInteger();
        cli.append();
        cli.field(QStringLiteral("ID")).setValue(takenId);
        cli.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Twin"));
        QCOMPARE(grabaDatos(&cli), false);
        QVERIFY(cli.isEditing());
        QCOMPARE(cli.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Twin"));
        QCOMPARE(m_log->said.size(), 2); // the question, then the failure
        QVERIFY(m_log->said[1].text.startsWith(txt(32)));
    }

    // grabaDatos2 on cached datasets whose save fails: false, every change still pending, and the
    // failure message said after the question.
    void grabaDatos2FalseOnFailure()
    {
        Dataset &lines = m_datos->ZLin;
        reopen(lines, QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -1"));
        const QVariant taken = fb::queryValue(m_datos->db(), QStringLiteral("SELECT FIRST 1 ID FROM LIN_VEN"));
        lines.append();
        lines.field(QStringLiteral("ID")).setValue(taken);
        lines.post();
        QCOMPARE(grabaDatos2({&lines}), false);
        QVERIFY(lines.updatesPending());
        QCOMPARE(m_log->texts(), (QStringList{txt(146), txt(32)}));
    }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageLog> m_log;
    std::unique_ptr<TDatos> m_datos;

    static void reopen(Dataset &ds, const QString &sql)
    {
        ds.closeDiscarding();
        ds.setSql(sql);
        ds.open();
    }
};

QTEST_MAIN(TstSaves)
#include "tst_saves.moc"
