// The VeriFactu window lists the records with their state and sends on request without
// blocking the interface; unconfigured, it says so and contacts nothing.
#include "base/Globals.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuStore.h"
#include "windows/TFVeriFactu.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

using namespace quorvel;

class TstVerifactuWindow : public QObject
{
    Q_OBJECT

private slots:
    void listsRecordsAndSendsInBackground()
    {
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        TestDb db;
        QVERIFY(db.isValid());
        db.freeDocumentNumbers();
        fb::Connection &c = db.connection();
        static const verifactu::SistemaInformatico system{"Quorvel", "B12345674", "Quorvel", "QV", "0.1.0", "1"};
        verifactu::setSistemaParaPruebas(&system);
        for (int n = 1; n <= 2; ++n) {
            const int id = fb::queryValue(c, QStringLiteral("SELECT AVALUE FROM NEW_ID('VENTAS')")).toInt();
            fb::execute(
                c,
                QStringLiteral("INSERT INTO VENTAS (ID, TIPO, SERIE, NUMERO, NUMDOCU, FECHA, NOMBRE, BASED1, IVA1, "
                               "IMPIVA1) VALUES (?, 'FV', 'B', ?, ?, CURRENT_DATE, 'Mostrador', 10, 21, 2.1)"),
                {id, n, QStringLiteral("B-%1").arg(n, 5, 10, QLatin1Char('0'))});
            fb::TransactionScope scope(c);
            verifactu::registraFactura(c, id);
            scope.commit();
        }
        c.close();
        globals().settings.dataFolder = db.folder(); // no verifactu.ini there: not configured
        TDatos datos(TDatos::Location{QString(), db.path(), QString()});
        QVERIFY2(datos.crea(), qPrintable(datos.lastError()));

        TFVeriFactu window;
        window.show();
        QCOMPARE(window.records()->rowCount(), 2);
        QCOMPARE(window.records()->item(0, 2)->text(), QStringLiteral("B-00002"));
        QCOMPARE(window.records()->item(0, 4)->text(), txt(3921));

        auto *send = window.findChild<QPushButton *>();
        QVERIFY(send);
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 10000);
        const QList<QLabel *> labels = window.findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text().startsWith(txt(3940)); }));
        verifactu::setSistemaParaPruebas(nullptr);
        globals().settings.dataFolder.clear();
    }
};

QTEST_MAIN(TstVerifactuWindow)
#include "tst_verifactu_window.moc"
