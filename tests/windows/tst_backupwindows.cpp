// The backup and restore windows: a backup made from the window while the company is open, a
// typing mistake told with the window kept as it was, and the copy restored into a new file
// that opens with the same invoices.
#include "browse/EditFixture.h"
#include "data/fb/Statement.h"
#include "windows/BackupWindows.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace quorvel;

class TstBackupWindows : public QObject
{
    Q_OBJECT

private:
    EditFixture f;

private slots:
    void initTestCase() { EditFixture::setUpProcess(); }
    void init() { QVERIFY(f.open()); }
    void cleanup() { f.close(); }

    void backupThenRestoreFromTheWindows()
    {
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("copia.fbk"));
        {
            TFCopiaSeguridad w;
            w.show();
            QVERIFY(w.fichero()->text().endsWith(QLatin1String(".fbk")));
            QVERIFY(w.comprobar()->isChecked());
            // A copy over the company's own file is refused; the window stays with the text.
            w.fichero()->setText(f.db->path());
            w.btOk()->click();
            QVERIFY(w.isVisible());
            QCOMPARE(f.log->said.size(), 1);
            QVERIFY2(f.log->said.last().text.contains(QStringLiteral("propia base de datos")),
                     qPrintable(f.log->said.last().text));
            QCOMPARE(w.fichero()->text(), f.db->path());
            EditFixture::grab(&w, QStringLiteral("copia-seguridad"));

            w.fichero()->setText(file);
            w.btOk()->click();
            QVERIFY(!w.isVisible());
            QVERIFY(QFileInfo::exists(file));
            QVERIFY(w.resultado().verified);
            QVERIFY2(f.log->said.last().text.contains(file), qPrintable(f.log->said.last().text));
        }
        const QString restored = out.filePath(QStringLiteral("restaurada.fdb"));
        {
            TFRestaurar w;
            w.show();
            w.copia()->setText(file);
            w.destino()->setText(f.db->path()); // never over an existing database
            w.btOk()->click();
            QVERIFY(w.isVisible());
            QVERIFY2(f.log->said.last().text.contains(QStringLiteral("ya existe")), qPrintable(f.log->said.last().text));
            w.destino()->setText(restored);
            w.btOk()->click();
            QVERIFY(!w.isVisible());
            QCOMPARE(w.resultado().database, restored);
        }
        fb::ConnectionParams p = f.db->params();
        p.database = restored;
        fb::Connection c;
        c.open(p);
        const QString sql = QStringLiteral("SELECT COUNT(*) || '/' || CAST(SUM(TOTAL) AS NUMERIC(18,2)) FROM VENTAS");
        QCOMPARE(fb::queryValue(c, sql).toString(), fb::queryValue(f.db->connection(), sql).toString());
    }
};

QTEST_MAIN(TstBackupWindows)
#include "tst_backupwindows.moc"
