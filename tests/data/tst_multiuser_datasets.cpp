// Two workstations, each with its own data module, on one database served by a real Firebird
// server on 127.0.0.1: a save or delete that meets another user's work is reported by the shared
// failure report with the right title and code, and the edit stays open for the user.
#include "data/Catalog.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "support/FbServer.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <memory>

using namespace quorvel;

namespace {

// Each value names the way B's save or delete meets A's work. In ChangedByA and DeletedByA, A has
// finished before B saves. In LockedByA and LockedByADelete, A's change is still inside an open
// transaction. In DuplicateOfA, A has already posted a new article with the key that B is
// inserting.
enum class Meets { ChangedByA, DeletedByA, LockedByA, LockedByADelete, DuplicateOfA };

} // namespace

// QTest::addColumn<Meets> and QFETCH can carry the enum as row data only once it is declared as a
// metatype.
Q_DECLARE_METATYPE(Meets)

class TstMultiUserDatasets : public QObject
{
    Q_OBJECT

private slots:
    // The order matters here. The server must be running before workstation() is called, because
    // workstation() takes its connection parameters from m_server. The log exists before either
    // crea() runs, so the empty-log check at the end shows that opening both data modules reported
    // nothing.
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), "template database missing");
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        m_server = std::make_unique<FbServer>();
        QVERIFY2(m_server->isRunning(),
                 qPrintable(QStringLiteral("no Firebird server for the multi-user tests: ") + m_server->errorString()));
        m_log = std::make_unique<MessageLog>();
        // Both workstations connect to the same database path, so each sees the rows the other
        // writes.
        m_a = workstation();
        m_b = workstation();
        QVERIFY2(m_a->crea(), qPrintable(m_a->lastError()));
        QVERIFY2(m_b->crea(), qPrintable(m_b->lastError()));
        QVERIFY(m_log->said.isEmpty());
    }

    // Runs after every test row, pass or fail, so that a refused save cannot leak into the next
    // row. It rolls back a transaction left open, for instance by the LockedByADelete row, which
    // never rolls back A's transaction itself. It drops any edit, insert or cached change still
    // pending and empties the message log.
    void cleanup()
    {
        for (TDatos *d : {m_a.get(), m_b.get()}) {
            if (d->db().inTransaction())
                d->db().rollback();
            // These datasets are edited record by record with edit, append and post, so cancel
            // drops whatever a refused save left in Edit or Insert.
            for (Dataset *ds : {&d->ZCli, &d->ZArt, &d->ZSeg, &d->ZEmp})
                ds->cancel();
            // ZCab and ZLin keep cached updates until they are applied, so their pending changes
            // are dropped with cancelUpdates instead.
            for (Dataset *ds : {&d->ZCab, &d->ZLin})
                ds->cancelUpdates();
        }
        m_log->said.clear();
    }

    // The workstations are destroyed before the server they connect to, and the log goes last.
    void cleanupTestCase()
    {
        m_b.reset();
        m_a.reset();
        m_server.reset();
        m_log.reset();
    }

    // Each row gives the title that the failure report must show and the code that must start its
    // text. Both read-then-changed cases share one title and code, and both lock cases share
    // another.
    void failureReport_data()
    {
        QTest::addColumn<Meets>("meets");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        QTest::newRow("row changed by A since B read it") << Meets::ChangedByA << txt(98) << "10259";
        QTest::newRow("row deleted by A since B read it") << Meets::DeletedByA << txt(98) << "10259";
        QTest::newRow("row A is changing: B's save") << Meets::LockedByA << txt(3013)
                                                     << "10241";
        QTest::newRow("row A is changing: B's delete") << Meets::LockedByADelete << txt(3013)
                                                       << "10241";
        QTest::newRow("key A saved first") << Meets::DuplicateOfA << txt(97) << "9729";
    }

    // Each row uses a fresh customer id and article key. The first row gets id 70001 and article
    // "MU70001", so no row meets data left by an earlier one.
    void failureReport()
    {
        QFETCH(Meets, meets);
        QFETCH(QString, title);
        QFETCH(QString, code);
        const int id = ++m_nextCustomer;
        const QString article = QStringLiteral("MU%1").arg(id);

        // The duplicate-key case works on articles, and every other case works on customers.
        Dataset &a = meets == Meets::DuplicateOfA ? m_a->ZArt : m_a->ZCli;
        Dataset &b = meets == Meets::DuplicateOfA ? m_b->ZArt : m_b->ZCli;
        // Both datasets are opened on the same article, which does not exist yet, so both start
        // empty. A posts its article first, then B appends one with the same ARTICULO and stays in
        // Insert.
        if (meets == Meets::DuplicateOfA) {
            for (Dataset *ds : {&a, &b}) {
                ds->close();
                ds->setSql(QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTICULO = :A"));
                ds->setParam(QStringLiteral("A"), article);
                ds->open();
            }
            newArticle(a, article, QStringLiteral("de A"));
            a.post();
            newArticle(b, article, QStringLiteral("de B"));
        } else {
            // The customer is written through A's connection before either dataset opens, so A and
            // B both read the same row before anyone changes it.
            fb::execute(m_a->db(),
                        QStringLiteral("INSERT INTO CLIENTES (ID, CODIGO, NOMBRE, PAIS) VALUES (?, ?, ?, '724')"),
                        {id, QString::number(id), QStringLiteral("Original")});
            for (Dataset *ds : {&a, &b}) {
                ds->close();
                ds->setSql(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = :ID"));
                ds->setParam(QStringLiteral("ID"), id);
                ds->open();
                QCOMPARE(ds->recordCount(), 1);
            }
            // For the lock cases, A's post below runs inside this transaction. The transaction
            // stays open until the rollback at the end of the LockedByA case, or until cleanup()
            // for LockedByADelete.
            if (meets == Meets::LockedByA || meets == Meets::LockedByADelete)
                m_a->db().startTransaction(); // A's change stays uncommitted
            if (meets == Meets::DeletedByA) {
                a.remove();
            } else {
                a.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cambiado por A"));
                a.post();
            }
            // In LockedByADelete, B deletes instead of editing. In every other case, setting the
            // name puts B into Edit for the post below.
            if (meets != Meets::LockedByADelete)
                b.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cambiado por B"));
        }
        // Nothing may be reported before B's attempt, so the single message counted next is
        // certainly B's.
        QVERIFY(m_log->said.isEmpty());

        const bool deleting = meets == Meets::LockedByADelete;
        // A refused save or delete reports exactly one error and then throws Abort.
        QVERIFY_THROWS_EXCEPTION(Abort, deleting ? b.remove() : b.post());
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].kind, MessageKind::Error);
        QCOMPARE(m_log->said[0].title, title);
        // The code comes first, followed by a carriage return. For a changed or deleted row the
        // text starts "10259\r".
        QVERIFY2(m_log->said[0].text.startsWith(code + QLatin1Char('\r')), qPrintable(m_log->said[0].text));
        QVERIFY(m_log->said[0].text.size() > code.size() + 1); // and the engine's message

        // B's work is still there to correct or save again.
        if (deleting) {
            // A refused delete leaves B browsing the row, which is still there.
            QCOMPARE(b.state(), Dataset::State::Browse);
            QCOMPARE(b.recordCount(), 1);
        } else if (meets == Meets::DuplicateOfA) {
            QCOMPARE(b.state(), Dataset::State::Insert);
            QCOMPARE(b.field(QStringLiteral("DESCRIPCION")).asString(), QStringLiteral("de B"));
        } else {
            QCOMPARE(b.state(), Dataset::State::Edit);
            QCOMPARE(b.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Cambiado por B"));
        }

        // Once A lets go of the row, B's save goes through.
        if (meets == Meets::LockedByA) {
            // The rollback undoes A's uncommitted name and releases the row. B's same pending edit
            // then posts with no message, and A's connection reads B's name back.
            m_a->db().rollback();
            m_log->said.clear();
            b.post();
            QVERIFY(m_log->said.isEmpty());
            QCOMPARE(
                fb::queryValue(m_a->db(), QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE ID = ?"), {id}).toString(),
                QStringLiteral("Cambiado por B"));
        }
    }

    // A saves first; B, who read the row before, is refused whatever the kind of column A changed
    // (memos and date-times included) and keeps the edit to correct or save again.
    void changeSinceReadRefused_data()
    {
        // Each row gives the dataset, the column A changes, its value first as stored and then
        // after A's change, and B's own change.
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("original");
        QTest::addColumn<QVariant>("byA");
        QTest::addColumn<QString>("columnB"); // empty: B deletes the row
        QTest::addColumn<QVariant>("byB");

        const QString notes = QStringLiteral("Llamar por la tarde");
        // A 3000-character text. The row that uses it changes only its 3000th character, to test a
        // difference at the very end of a long text.
        const QString longNotes = QString(3000, QLatin1Char('x'));
        // The time carries 345 milliseconds, so the one-millisecond row differs from the original
        // only below the second.
        const QDateTime start(QDate(2024, 5, 6), QTime(10, 11, 12, 345));
        QTest::newRow("customer notes, both edit them")
            << "ZCli"
            << "OBSERVACIONES" << QVariant(notes) << QVariant(QStringLiteral("Llamar por la mañana")) << "OBSERVACIONES"
            << QVariant(QStringLiteral("Llamar antes de las 8"));
        QTest::newRow("customer notes changed, B edits the name")
            << "ZCli"
            << "OBSERVACIONES" << QVariant(notes) << QVariant(QStringLiteral("Moroso: pago por adelantado")) << "NOMBRE"
            << QVariant(QStringLiteral("Cambiado por B"));
        // A changes nothing but the blanks at the end, and B must still be refused although it
        // edits a different column.
        QTest::newRow("customer notes: only blanks added at the end")
            << "ZCli"
            << "OBSERVACIONES" << QVariant(notes) << QVariant(notes + QStringLiteral("   ")) << "NOMBRE"
            << QVariant(QStringLiteral("Cambiado por B"));
        // The engine's "=" ignores blanks at the end of a text: the check must not.
        const QString street = QStringLiteral("Calle Mayor 1");
        QTest::newRow("customer address: only blanks added at the end")
            << "ZCli"
            << "DOMICILIO" << QVariant(street) << QVariant(street + QStringLiteral("  ")) << "NOMBRE"
            << QVariant(QStringLiteral("Cambiado por B"));
        // This is the other direction: the stored text ends in a blank, and A takes the blank off.
        QTest::newRow("customer address: blanks at the end taken off, B edits it")
            << "ZCli"
            << "DOMICILIO" << QVariant(street + QStringLiteral(" ")) << QVariant(street) << "DOMICILIO"
            << QVariant(QStringLiteral("Calle Menor 2"));
        QTest::newRow("customer address: blanks at the end taken off, B deletes the customer")
            << "ZCli"
            << "DOMICILIO" << QVariant(street + QStringLiteral("   ")) << QVariant(street) << "" << QVariant();
        // These two rows move the notes from a value to null and from null to a value.
        QTest::newRow("customer notes emptied") << "ZCli"
                                                << "OBSERVACIONES" << QVariant(notes) << QVariant() << "OBSERVACIONES"
                                                << QVariant(QStringLiteral("Nota de B"));
        QTest::newRow("customer notes written where there were none")
            << "ZCli"
            << "OBSERVACIONES" << QVariant() << QVariant(notes) << "OBSERVACIONES"
            << QVariant(QStringLiteral("Nota de B"));
        // The texts are 3000 characters long and differ only in the last one, 'x' becoming 'y'.
        QTest::newRow("long customer notes, last letter changed")
            << "ZCli"
            << "OBSERVACIONES" << QVariant(longNotes) << QVariant(longNotes.left(2999) + QLatin1Char('y')) << "NOMBRE"
            << QVariant(QStringLiteral("Cambiado por B"));
        // These two rows move the start by one second and by one millisecond. In the first, B also
        // edits the same column.
        QTest::newRow("follow-up start, a second later") << "ZSeg"
                                                         << "F_INICIO" << QVariant(start) << QVariant(start.addSecs(1))
                                                         << "F_INICIO" << QVariant(start.addSecs(3600));
        QTest::newRow("follow-up start, a millisecond later")
            << "ZSeg"
            << "F_INICIO" << QVariant(start) << QVariant(start.addMSecs(1)) << "DESCRIPCION"
            << QVariant(QStringLiteral("Cambiado por B"));
        QTest::newRow("follow-up notes changed, B edits the description")
            << "ZSeg"
            << "NOTAS" << QVariant(notes) << QVariant(QStringLiteral("Otra nota")) << "DESCRIPCION"
            << QVariant(QStringLiteral("Cambiado por B"));
        // In these last two rows columnB is empty, so B deletes the row that A changed.
        QTest::newRow("customer deleted after A changed its notes")
            << "ZCli"
            << "OBSERVACIONES" << QVariant(notes) << QVariant(QStringLiteral("Llamar por la mañana")) << ""
            << QVariant();
        QTest::newRow("follow-up deleted after A moved its start")
            << "ZSeg"
            << "F_INICIO" << QVariant(start) << QVariant(start.addSecs(60)) << "" << QVariant();
    }

    // A writes the row, B reads it, and then A changes one column by plain SQL. B's change is
    // refused even when it touches a different column from A's, for example NOMBRE against A's
    // OBSERVACIONES.
    void changeSinceReadRefused()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, column);
        QFETCH(QVariant, original);
        QFETCH(QVariant, byA);
        QFETCH(QString, columnB);
        QFETCH(QVariant, byB);
        const QString table = tableOf(dataset);
        const int id = newRow(table, column, original);
        Dataset &b = *m_b->dataset(dataset);
        openRow(b, table, id);

        // A saves first.
        fb::execute(m_a->db(), QStringLiteral("UPDATE %1 SET %2 = ? WHERE ID = ?").arg(table, column), {byA, id});

        const bool deleting = columnB.isEmpty();
        if (!deleting)
            b.field(columnB).setValue(byB);
        QVERIFY_THROWS_EXCEPTION(Abort, deleting ? b.remove() : b.post());
        QCOMPARE(m_log->said.size(), 1);
        QCOMPARE(m_log->said[0].title, txt(98));
        QVERIFY2(m_log->said[0].text.startsWith(QStringLiteral("10259\r")), qPrintable(m_log->said[0].text));

        // A's value must survive, including a null one from the "notes emptied" row.
        QCOMPARE(stored(table, column, id), byA); // A's work stands
        QCOMPARE(b.recordCount(), 1);
        // A refused delete leaves B browsing, and a refused edit keeps B's value in Edit.
        if (deleting) {
            QCOMPARE(b.state(), Dataset::State::Browse);
        } else {
            QCOMPARE(b.state(), Dataset::State::Edit);
            QCOMPARE(b.field(columnB).value(), byB);
        }
    }

    // Values the engine holds more finely than they are read back (a time's tenths of a
    // millisecond, blanks at the end of a text, a text longer than a parameter) are no change.
    void unchangedRowSaves_data()
    {
        // literal is SQL text spliced into an UPDATE, so the engine stores exactly that value
        // instead of a value sent as a parameter.
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("literal"); // the stored value, as SQL
        QTest::addColumn<QString>("columnB");

        // The timestamp has four fractional digits, one more than a millisecond.
        QTest::newRow("start with tenths of a millisecond") << "ZSeg"
                                                            << "F_INICIO"
                                                            << "TIMESTAMP '2024-05-06 10:11:12.3456'"
                                                            << "DESCRIPCION";
        // 23:59:59.9999 is the last moment of the year, where any rounding up would move the value
        // into the next day.
        QTest::newRow("start at the last moment of a day") << "ZSeg"
                                                           << "F_INICIO"
                                                           << "TIMESTAMP '2024-12-31 23:59:59.9999'"
                                                           << "DESCRIPCION";
        QTest::newRow("notes ending in blanks") << "ZCli"
                                                << "OBSERVACIONES"
                                                << "'Nota con espacios   '"
                                                << "NOMBRE";
        QTest::newRow("address ending in blanks") << "ZCli"
                                                  << "DOMICILIO"
                                                  << "'Calle Mayor 1   '"
                                                  << "NOMBRE";
        QTest::newRow("address with accents and symbols, blank at the end") << "ZCli"
                                                                            << "DOMICILIO"
                                                                            << "'Año 2024: 15 € ñ '"
                                                                            << "NOMBRE";
        QTest::newRow("notes with accents and symbols") << "ZCli"
                                                        << "OBSERVACIONES"
                                                        << "'Año 2024: 15 € por línea'"
                                                        << "NOMBRE";
        // LPAD('', 5000, 'ab') builds a 5000-character text "abab…", and in this row B edits that
        // column itself.
        QTest::newRow("long notes") << "ZCli"
                                    << "OBSERVACIONES"
                                    << "LPAD('', 5000, 'ab')"
                                    << "OBSERVACIONES";
    }

    // The row is created with a null column, and A then sets it from the literal. B reads the row
    // and changes columnB, and that save must go through with no message even though B's copy may
    // differ from the stored value.
    void unchangedRowSaves()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, column);
        QFETCH(QString, literal);
        QFETCH(QString, columnB);
        const QString table = tableOf(dataset);
        const int id = newRow(table, column, QVariant());
        fb::execute(m_a->db(), QStringLiteral("UPDATE %1 SET %2 = %3 WHERE ID = ?").arg(table, column, literal), {id});
        Dataset &b = *m_b->dataset(dataset);
        openRow(b, table, id);

        // B's new value is built from what B read. "Original" in NOMBRE becomes "Original (B)",
        // and after the second save "Original (B)+".
        const QString byB = b.field(columnB).asString() + QStringLiteral(" (B)");
        b.field(columnB).setValue(byB);
        b.post();
        QVERIFY(m_log->said.isEmpty());
        QCOMPARE(stored(table, columnB, id).toString(), byB);
        // And saved again from what the first save left.
        b.field(columnB).setValue(byB + QStringLiteral("+"));
        b.post();
        QVERIFY(m_log->said.isEmpty());
        QCOMPARE(stored(table, columnB, id).toString(), byB + QStringLiteral("+"));
    }

    // The invoice window's OK applies header and lines in one transaction: a header or line that A
    // changed meanwhile refuses the whole save and B's pending changes are all still there.
    void cachedChangeSinceReadRefused_data()
    {
        // remove tells whether B deletes the row instead of editing the column that A changed.
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("remove");
        QTest::newRow("invoice observations") << "ZCab"
                                              << "OBSERVACIONES" << false;
        QTest::newRow("line text") << "ZLin"
                                   << "TEXTO" << false;
        QTest::newRow("line deleted after A changed its text") << "ZLin"
                                                               << "TEXTO" << true;
    }

    // The sales header keeps OBSERVACIONES "Entregar" and its one line keeps TEXTO "Caja grande".
    // B opens both, and A then changes the given column of one of them.
    void cachedChangeSinceReadRefused()
    {
        QFETCH(QString, dataset);
        QFETCH(QString, column);
        QFETCH(bool, remove);
        const int id = newRow(QStringLiteral("VENTAS"), QStringLiteral("OBSERVACIONES"), QStringLiteral("Entregar"));
        const int line = newRow(QStringLiteral("LIN_VEN"), QStringLiteral("TEXTO"), QStringLiteral("Caja grande"), id);
        TDatos &b = *m_b;
        openRow(b.ZCab, QStringLiteral("VENTAS"), id);
        b.ZLin.close();
        b.ZLin.setSql(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = :ID"));
        b.ZLin.setParam(QStringLiteral("ID"), id);
        b.ZLin.open();
        QCOMPARE(b.ZLin.recordCount(), 1);

        const QString table = dataset == QLatin1String("ZCab") ? QStringLiteral("VENTAS") : QStringLiteral("LIN_VEN");
        // row is the id that A's UPDATE and the later stored() check aim at: the header's for
        // ZCab, the line's for ZLin.
        const int row = dataset == QLatin1String("ZCab") ? id : line;
        fb::execute(m_a->db(), QStringLiteral("UPDATE %1 SET %2 = 'Cambiado por A' WHERE ID = ?").arg(table, column),
                    {row});

        // B changes header and line: nothing of either may be written.
        b.ZCab.field(QStringLiteral("NOMBRE")).setValue(QStringLiteral("Cliente de B"));
        // These posts only add to the cached updates, and nothing reaches the database until
        // grabaDatosCache.
        b.ZCab.post();
        Dataset &ds = *b.dataset(dataset);
        if (remove) {
            ds.remove();
        } else {
            // In the non-delete case, B changes the line's DESCRIPCION as well as the column A
            // changed, so the test can check that neither change is written.
            b.ZLin.field(QStringLiteral("DESCRIPCION")).setValue(QStringLiteral("Línea de B"));
            b.ZLin.post();
            ds.field(column).setValue(QStringLiteral("Cambiado por B"));
            ds.post();
        }
        // Only messages raised while the cached changes are applied are counted.
        m_log->said.clear();
        // If grabaDatosCache throws nothing, code stays 0 and the comparison with failure::Changed
        // fails.
        long code = 0;
        try {
            grabaDatosCache({&b.ZCab, &b.ZLin});
        } catch (const fb::DbError &e) {
            code = mapFailureCode(e);
        }
        QCOMPARE(code, failure::Changed);
        QCOMPARE(m_log->texts(), QStringList{txt(32)});

        QCOMPARE(stored(table, column, row).toString(), QStringLiteral("Cambiado por A"));
        // Both of B's other changes, the header name and the line description, are still the
        // "Original" that newRow wrote.
        QCOMPARE(stored(QStringLiteral("VENTAS"), QStringLiteral("NOMBRE"), id).toString(), QStringLiteral("Original"));
        QCOMPARE(stored(QStringLiteral("LIN_VEN"), QStringLiteral("DESCRIPCION"), line).toString(),
                 QStringLiteral("Original"));
        // B's changes stay pending, so B can correct them or try the save again.
        QVERIFY(b.ZCab.updatesPending());
        QVERIFY(b.ZLin.updatesPending());
        QCOMPARE(b.ZCab.field(QStringLiteral("NOMBRE")).asString(), QStringLiteral("Cliente de B"));
        // A deleted line is gone from B's view but stays among the pending updates.
        if (remove)
            QCOMPARE(b.ZLin.recordCount(), 0);
        else
            QCOMPARE(ds.field(column).asString(), QStringLiteral("Cambiado por B"));
    }

    // The company record is shared by every workstation, which draw document numbers from it: B's
    // save goes through unless A changed one of the columns B changed, and never puts back a
    // counter A advanced.
    void companySave_data()
    {
        // Only the rows where both workstations change the same column expect a refusal.
        QTest::addColumn<QString>("byA"); // a column A changes, or "draw": A draws every counter
        QTest::addColumn<QString>("byB");
        QTest::addColumn<bool>("refused");
        QTest::newRow("A draws numbers") << "draw"
                                         << "TELEFONO" << false;
        QTest::newRow("A changes another column") << "FAX"
                                                  << "TELEFONO" << false;
        QTest::newRow("A changes the notice, B the phone") << "TXT_LOPD"
                                                           << "TELEFONO" << false;
        QTest::newRow("both change the phone") << "TELEFONO"
                                               << "TELEFONO" << true;
        QTest::newRow("both change the notice") << "TXT_LOPD"
                                                << "TXT_LOPD" << true;
    }

    // tag gives each row its own values, "A 1" and "B 1" for the first row, so a value left by an
    // earlier row cannot pass for this row's.
    void companySave()
    {
        QFETCH(QString, byA);
        QFETCH(QString, byB);
        QFETCH(bool, refused);
        const QString tag = QString::number(++m_nextCompany);
        const QString valueA = QStringLiteral("A ") + tag;
        const QString valueB = QStringLiteral("B ") + tag;
        Dataset &b = m_b->ZEmp;

        // B enters Edit before A acts, so the row B holds predates A's change.
        b.edit();
        b.field(byB).setValue(valueB);
        QVariantList counters;
        // Each counter is raised through A's connection. COALESCE turns a null counter into 1, and
        // RETURNING gives the new value that B must not overwrite.
        if (byA == QLatin1String("draw")) {
            for (const QString &c : kCounters)
                counters.append(fb::queryValue(
                    m_a->db(), QStringLiteral("UPDATE EMPRESA SET %1 = COALESCE(%1, 0) + 1 RETURNING %1").arg(c)));
        } else {
            Dataset &a = m_a->ZEmp;
            a.edit();
            a.field(byA).setValue(valueA);
            a.post();
        }

        // When refused, B stays in Edit with its value and A's value stands.
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(Abort, b.post());
            QCOMPARE(m_log->said.size(), 1);
            QCOMPARE(m_log->said[0].title, txt(98));
            QVERIFY2(m_log->said[0].text.startsWith(QStringLiteral("10259\r")), qPrintable(m_log->said[0].text));
            QCOMPARE(b.state(), Dataset::State::Edit);
            QCOMPARE(b.field(byB).asString(), valueB);
            QCOMPARE(company(byA).toString(), valueA);
            return;
        }
        // When accepted, B's column is stored and A's column keeps A's value, not the older one B
        // read.
        b.post();
        QVERIFY(m_log->said.isEmpty());
        QCOMPARE(company(byB).toString(), valueB);
        if (counters.isEmpty()) {
            QCOMPARE(company(byA).toString(), valueA);
        } else {
            // After the post, B's fields hold the counters that A drew, so B's stale read neither
            // overwrote them nor survived in B's record.
            for (int i = 0; i < kCounters.size(); ++i) {
                // A's draw stands, and B holds it now.
                QCOMPARE(company(kCounters[i]), counters[i]);
                QCOMPARE(b.field(kCounters[i]).value(), counters[i]);
            }
        }
    }

    // An edit of the company record starts from the row as it is now, and the counters are not
    // typed into through it.
    void companyEditStartsFromCurrentRow()
    {
        // The refresh happens before A's changes, so the values checked after edit() can only come
        // from edit() reading the current row.
        Dataset &b = m_b->ZEmp;
        b.refresh();
        const QString draw =
            QStringLiteral("UPDATE EMPRESA SET FACTURA_B = COALESCE(FACTURA_B, 0) + 1 RETURNING FACTURA_B");
        // A draws FACTURA_B and changes MAIL after B's refresh.
        const QVariant drawn = fb::queryValue(m_a->db(), draw);
        fb::execute(m_a->db(), QStringLiteral("UPDATE EMPRESA SET MAIL = 'nueva@empresa.es'"));
        b.edit();
        QCOMPARE(b.field(QStringLiteral("FACTURA_B")).value(), drawn);
        QCOMPARE(b.field(QStringLiteral("MAIL")).asString(), QStringLiteral("nueva@empresa.es"));
        // Each counter column refuses a typed value with DatasetError, and FACTURA_B keeps the
        // drawn number.
        for (const QString &c : kCounters)
            QVERIFY_THROWS_EXCEPTION(DatasetError, b.field(c).setValue(1));
        QCOMPARE(b.field(QStringLiteral("FACTURA_B")).value(), drawn);
        b.cancel();
    }

private:
    // The document-number columns of EMPRESA. companySave draws each one, and
    // companyEditStartsFromCurrentRow checks that each refuses a typed value.
    inline static const QStringList kCounters{"FACTURA_A", "FACTURA_B", "FACTURA_R", "PROFORMA", "PRESUPUESTO"};

    // Any name other than ZCli, ZSeg or ZCab maps to LIN_VEN.
    static QString tableOf(const QString &dataset)
    {
        return dataset == QLatin1String("ZCli")   ? QStringLiteral("CLIENTES")
               : dataset == QLatin1String("ZSeg") ? QStringLiteral("SEGUIMIENTO")
               : dataset == QLatin1String("ZCab") ? QStringLiteral("VENTAS")
                                                  : QStringLiteral("LIN_VEN");
    }

    // A row of its own for one case, written by A, with the column given; origin: the header of a
    // line.
    int newRow(const QString &table, const QString &column, const QVariant &value, int origin = 0)
    {
        // Row ids come from one counter for all tables, starting at 900001, so every case gets a
        // row no other case touches.
        const int id = ++m_nextRow;
        QString others;
        QVariantList params{id};
        // The fixed columns each table needs are filled in the same order as in others, with
        // ORIGEN and ORDEN for a line, and value goes last to match column.
        if (table == QLatin1String("CLIENTES")) {
            others = QStringLiteral("CODIGO, NOMBRE, PAIS");
            params << QString::number(id) << QStringLiteral("Original") << QStringLiteral("724");
        } else if (table == QLatin1String("SEGUIMIENTO")) {
            others = QStringLiteral("DESCRIPCION");
            params << QStringLiteral("Original");
        } else if (table == QLatin1String("VENTAS")) {
            others = QStringLiteral("TIPO, SERIE, NUMERO, FECHA, NOMBRE");
            // NUMERO takes the row id, so each header gets its own number in series A.
            params << QStringLiteral("FV") << QStringLiteral("A") << id << QDate(2024, 5, 6)
                   << QStringLiteral("Original");
        } else {
            others = QStringLiteral("ORIGEN, ORDEN, DESCRIPCION");
            params << origin << 1 << QStringLiteral("Original");
        }
        params << value;
        // There is one "?" for each parameter: 5 for CLIENTES, 3 for SEGUIMIENTO, 7 for VENTAS and
        // 5 for LIN_VEN.
        QStringList marks;
        for (int i = 0; i < params.size(); ++i)
            marks << QStringLiteral("?");
        fb::execute(m_a->db(),
                    QStringLiteral("INSERT INTO %1 (ID, %2, %3) VALUES (%4)")
                        .arg(table, others, column, marks.join(QStringLiteral(", "))),
                    params);
        return id;
    }

    // The dataset is closed before the new SQL and parameter are set, and the row must then be
    // found exactly once.
    static void openRow(Dataset &ds, const QString &table, int id)
    {
        ds.close();
        ds.setSql(QStringLiteral("SELECT * FROM %1 WHERE ID = :ID").arg(table));
        ds.setParam(QStringLiteral("ID"), id);
        ds.open();
        QCOMPARE(ds.recordCount(), 1);
    }

    // Reads through A's connection, so it returns what the database holds, not B's copy.
    QVariant stored(const QString &table, const QString &column, int id) const
    {
        return fb::queryValue(m_a->db(), QStringLiteral("SELECT %1 FROM %2 WHERE ID = ?").arg(column, table), {id});
    }

    QVariant company(const QString &column) const
    {
        // No WHERE is used here, just as the counter draws in these tests update EMPRESA with no
        // WHERE.
        return fb::queryValue(m_a->db(), QStringLiteral("SELECT %1 FROM EMPRESA").arg(column));
    }

    // Each call builds a separate data module with its own connection to the same database.
    std::unique_ptr<TDatos> workstation()
    {
        const fb::ConnectionParams p = m_server->params(m_db.path());
        return std::make_unique<TDatos>(TDatos::Location{p.host, p.database, p.password, 2});
    }

    // Leaves the dataset in Insert with the article filled in, and the caller decides whether to
    // post.
    static void newArticle(Dataset &ds, const QString &code, const QString &description)
    {
        ds.append();
        ds.field(QStringLiteral("ARTICULO")).setValue(code);
        ds.field(QStringLiteral("DESCRIPCION")).setValue(description);
        ds.field(QStringLiteral("PVP")).setValue(10.0);
        ds.field(QStringLiteral("TOTAL")).setValue(12.1);
        ds.field(QStringLiteral("FAMILIA")).setValue(1);
    }

    // The template database whose path the server is given for both workstations.
    TestDb m_db;
    std::unique_ptr<FbServer> m_server;
    std::unique_ptr<TDatos> m_a; // the first workstation
    std::unique_ptr<TDatos> m_b; // the second one
    std::unique_ptr<MessageLog> m_log;
    // Customer ids for failureReport, starting at 70001 and kept apart from the range that
    // m_nextRow uses.
    int m_nextCustomer = 70000;
    int m_nextRow = 900000; // rows of the cases above, clear of the demo data
    // Numbers the companySave rows so that each writes distinct values.
    int m_nextCompany = 0;
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstMultiUserDatasets)
#include "tst_multiuser_datasets.moc"
