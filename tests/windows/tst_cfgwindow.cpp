// The company settings window over a private copy of the demo company: settings typed in and
// read back (with the bank account, the counters and the mail password, which stays out of the
// company row), refusals that keep the window open and save nothing, the mail-mode rule, the logo
// and the text-resource file.
#include "../browse/EditFixture.h"
#include "base/Globals.h"
#include "base/Texts.h"
#include "browse/DbControlCombos.h"
#include "browse/DbControls.h"
#include "data/SecretStore.h"
#include "data/fb/Statement.h"
#include "windows/CatalogueWindows.h"
#include "windows/TFCfg.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

const QString kGoodIban = QStringLiteral("ES91 2100 0418 4502 0005 1332");
const QString kSecret = QStringLiteral("s3creto-marca-7731");

QVariant value(fb::Connection &c, const QString &sql, const QVariantList &params = {})
{
    return fb::queryValue(c, sql, params);
}

void retype(QWidget *w, const QString &text)
{
    w->setFocus();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->selectAll();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, text);
}

} // namespace

class TstCfgWindow : public QObject
{
    Q_OBJECT

    EditFixture m_fx;
    QTemporaryDir m_folder;
    std::unique_ptr<TFCfg> m_w;

    fb::Connection &db() { return m_fx.db->connection(); }

    void openWindow()
    {
        m_w = std::make_unique<TFCfg>();
        m_w->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
        QApplication::setActiveWindow(m_w.get());
        QVERIFY(datos().ZEmp.isEditing());
    }

    template <class T> T *child(const char *name)
    {
        T *c = m_w->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no %s", name);
        return c;
    }

    void ok() { QTest::mouseClick(m_w->btOk(), Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        EditFixture::setUpProcess();
        registerCatalogueWindows();
        SecretStore::setKeyringAllowed(false);
        QVERIFY(m_folder.isValid());
    }
    void init()
    {
        globals().settings.programFolder = m_folder.path() + QLatin1Char('/');
        QVERIFY(m_fx.open());
        openWindow();
    }
    void cleanup()
    {
        m_w.reset();
        m_fx.close();
    }

    // Typed by keyboard on every page, saved with OK and read back from the database and by a
    // window opened afresh; the password goes to the store, never into the company row.
    void settingsSavedAndReadBack()
    {
        retype(child<DBEdit>("DBNOMBRE"), QStringLiteral("Talleres Ribera S.L."));
        retype(child<DBEdit>("DBCIF"), QStringLiteral("B12345674"));
        retype(child<QLineEdit>("edIban"), kGoodIban);
        QCOMPARE(child<QLabel>("lbIbanMarca")->property("state").toString(), QStringLiteral("valid"));
        QCOMPARE(m_w->acreedorLabel()->text(), QStringLiteral("ES11000B12345674"));
        EditFixture::grab(m_w.get(), QStringLiteral("cfg-general"));

        m_w->pageControl()->setCurrentIndex(1);
        retype(child<DBNumber>("DBIVA_GENERAL"), QStringLiteral("21"));
        retype(child<DBNumber>("DBIVA_REDUCIDO"), QStringLiteral("10"));
        retype(child<DBNumber>("DBIRPF"), QStringLiteral("15"));
        const int issuedA =
            value(db(), QStringLiteral("SELECT MAX(NUMERO) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A'")).toInt();
        m_w->contador(QStringLiteral("FACTURA_A"))->setValue(issuedA + 100);
        EditFixture::grab(m_w.get(), QStringLiteral("cfg-economica"));

        m_w->pageControl()->setCurrentIndex(2);
        auto *mode = child<DBCombo>("DBOUTLOOK");
        mode->setFocus();
        mode->setCurrentIndex(2);
        emit mode->activated(2);
        retype(child<DBEdit>("DBSMTP_USER"), QStringLiteral("facturas@ribera.es"));
        retype(m_w->smtpPassEdit(), kSecret);
        EditFixture::grab(m_w.get(), QStringLiteral("cfg-correo"));
        ok();

        QVERIFY2(m_fx.log->said.isEmpty(), qPrintable(m_fx.log->said.value(0).text));
        QVERIFY(!datos().ZEmp.isEditing());
        QCOMPARE(value(db(), QStringLiteral("SELECT NOMBRE FROM EMPRESA")).toString(),
                 QStringLiteral("Talleres Ribera S.L."));
        QCOMPARE(value(db(), QStringLiteral("SELECT CIF FROM EMPRESA")).toString(), QStringLiteral("B12345674"));
        QCOMPARE(value(db(), QStringLiteral("SELECT IVA_REDUCIDO FROM EMPRESA")).toDouble(), 10.0);
        QCOMPARE(value(db(), QStringLiteral("SELECT IRPF FROM EMPRESA")).toDouble(), 15.0);
        QCOMPARE(value(db(), QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt(), issuedA + 100);
        QCOMPARE(
            value(db(), QStringLiteral("SELECT C.IBAN FROM EMPRESA E JOIN CUENTAS C ON C.ID = E.CUENTA")).toString(),
            QStringLiteral("ES9121000418450200051332"));
        QCOMPARE(value(db(), QStringLiteral("SELECT OUTLOOK FROM EMPRESA")).toInt(), 3);
        QCOMPARE(value(db(), QStringLiteral("SELECT SMTP_PUERTO FROM EMPRESA")).toString(), QStringLiteral("587"));
        QCOMPARE(SecretStore::lee(db(), SecretStore::kSmtp), kSecret);
        // Nothing in the row the reports read holds the password.
        fb::Statement row(db(), QStringLiteral("SELECT * FROM EMPRESA"));
        row.execute();
        QVERIFY(row.fetch());
        for (int i = 0; i < row.columnCount(); ++i)
            QVERIFY2(!row.value(i).toString().contains(kSecret), qPrintable(row.columns()[i].name));

        m_w.reset();
        openWindow();
        QCOMPARE(child<DBEdit>("DBNOMBRE")->text(), QStringLiteral("Talleres Ribera S.L."));
        QCOMPARE(m_w->contador(QStringLiteral("FACTURA_A"))->value(), issuedA + 100);
        QVERIFY(m_w->smtpPassEdit()->text().isEmpty());
        QCOMPARE(m_w->smtpPassEdit()->placeholderText(), txt(4619));
        QVERIFY(child<QLabel>("lbClaveNota")->text() == txt(4621));
    }

    // A wrong tax id, a wrong IBAN or a counter below the last number issued: told, the window
    // stays open with what was typed, and nothing of the edit is saved (not even the name).
    void refusedKeepsTheBox_data()
    {
        QTest::addColumn<QString>("cif");
        QTest::addColumn<QString>("iban");
        QTest::addColumn<int>("belowIssued"); // how far below series A's last number
        QTest::newRow("wrong check letter") << "B12345675"
                                            << "" << -1;
        QTest::newRow("not a tax id") << "12"
                                      << "" << -1;
        QTest::newRow("tax id emptied") << ""
                                        << "" << -1;
        QTest::newRow("wrong IBAN") << "B12345674"
                                    << "ES91 2100 0418 4502 0005 1333" << -1;
        QTest::newRow("counter below issued") << "B12345674"
                                              << "" << 1;
    }
    void refusedKeepsTheBox()
    {
        QFETCH(QString, cif);
        QFETCH(QString, iban);
        QFETCH(int, belowIssued);
        const QString before = value(db(), QStringLiteral("SELECT NOMBRE FROM EMPRESA")).toString();
        const int counterBefore = value(db(), QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt();
        retype(child<DBEdit>("DBNOMBRE"), QStringLiteral("Otro nombre"));
        retype(child<DBEdit>("DBCIF"), cif);
        if (!iban.isEmpty())
            retype(m_w->ibanEdit(), iban);
        if (belowIssued >= 0) {
            const int issued =
                value(db(), QStringLiteral("SELECT MAX(NUMERO) FROM VENTAS WHERE TIPO = 'FV' AND SERIE = 'A'")).toInt();
            m_w->contador(QStringLiteral("FACTURA_A"))->setValue(issued - belowIssued);
        }
        ok();

        QCOMPARE(m_fx.log->said.size(), 1);
        QVERIFY(m_w->isVisible());
        QVERIFY(datos().ZEmp.isEditing());
        QCOMPARE(child<DBEdit>("DBNOMBRE")->text(), QStringLiteral("Otro nombre"));
        QCOMPARE(child<DBEdit>("DBCIF")->text(), cif);
        QCOMPARE(value(db(), QStringLiteral("SELECT NOMBRE FROM EMPRESA")).toString(), before);
        QCOMPARE(value(db(), QStringLiteral("SELECT FACTURA_A FROM EMPRESA")).toInt(), counterBefore);
        if (!iban.isEmpty())
            QCOMPARE(m_w->ibanEdit()->text(), iban);
    }

    // The server panel shows for the two SMTP modes, each with its server on the TLS port; the
    // other modes hide it and keep what it held.
    void mailModes()
    {
        auto *mode = child<DBCombo>("DBOUTLOOK");
        auto *panel = child<QGroupBox>("gbServidor");
        m_w->pageControl()->setCurrentIndex(2);
        for (int index : {3, 0}) {
            mode->setCurrentIndex(index);
            emit mode->activated(index);
            QCOMPARE(panel->isVisible(), index == 3);
            QCOMPARE(datos().ZEmp.field(QStringLiteral("SMTP_PUERTO")).asString(), QStringLiteral("587"));
            QCOMPARE(datos().ZEmp.field(QStringLiteral("SMTP")).asString(), QStringLiteral("smtp.office365.com"));
        }
    }

    // Only a file the image reader decodes becomes the logo, scaled into 800 x 400 and kept as
    // PNG; any other file is refused and the logo stays as it was.
    void logo()
    {
        const QByteArray before = datos().ZEmp.field(QStringLiteral("LOGO")).value().toByteArray();
        const QString notImage = m_folder.filePath(QStringLiteral("logo.jpg"));
        QFile f(notImage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("esto no es una imagen");
        f.close();
        QVERIFY(!m_w->cargaLogo(notImage));
        QCOMPARE(m_fx.log->said.size(), 1);
        QCOMPARE(datos().ZEmp.field(QStringLiteral("LOGO")).value().toByteArray(), before);

        QImage big(2400, 600, QImage::Format_RGB32);
        big.fill(Qt::darkBlue);
        const QString file = m_folder.filePath(QStringLiteral("grande.bmp"));
        QVERIFY(big.save(file, "BMP"));
        QVERIFY(m_w->cargaLogo(file));
        ok();
        const QByteArray stored = value(db(), QStringLiteral("SELECT LOGO FROM EMPRESA")).toByteArray();
        QVERIFY(stored.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(stored).size(), QSize(800, 200));
    }

    // A text file chosen outside the program folder is copied beside the program and kept by
    // name; cancelling leaves the stored name as it was.
    void resourceFile()
    {
        QTemporaryDir elsewhere;
        const QString file = elsewhere.filePath(QStringLiteral("textos-propios.xml"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<DATAPACKET/>");
        f.close();
        const QString before = value(db(), QStringLiteral("SELECT RECURSO FROM EMPRESA")).toString();

        QVERIFY(m_w->eligeRecurso(file));
        QTest::mouseClick(m_w->btNo(), Qt::LeftButton);
        QCOMPARE(value(db(), QStringLiteral("SELECT RECURSO FROM EMPRESA")).toString(), before);

        openWindow();
        QVERIFY(m_w->eligeRecurso(file));
        ok();
        QCOMPARE(value(db(), QStringLiteral("SELECT RECURSO FROM EMPRESA")).toString(),
                 QStringLiteral("textos-propios.xml"));
        QFile copy(m_folder.filePath(QStringLiteral("textos-propios.xml")));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("<DATAPACKET/>"));
    }
};

QTEST_MAIN(TstCfgWindow)
#include "tst_cfgwindow.moc"
