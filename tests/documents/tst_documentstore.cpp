// The document store over a real database and real files: paths built from ID and EXT only and
// kept inside the documents folder, a file that follows its date, deletion after the commit,
// attaching through a temporary name, pickers by owner and kind, folder paths and folder deletion.
#include "base/Globals.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "support/TestDb.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TstDocumentStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestDb> m_db;
    QTemporaryDir m_dir;

    QString root() const { return m_dir.path() + QStringLiteral("/Doc"); }

    // Document 57 of invoice 57, dated in 2014, with its file in place.
    DocumentRow makeDoc(int id = 57, int tipo = doc::kInvoice, int origen = 57, const QByteArray &content = "v1")
    {
        DocumentRow r;
        r.id = id;
        r.tipo = tipo;
        r.origen = origen;
        r.idFicha = 5;
        r.fecha = QDate(2014, 6, 1);
        r.ext = QStringLiteral(".Pdf");
        r.nombre = QString::number(id) + r.ext;
        insertDocument(m_db->connection(), r);
        QDir().mkpath(root() + QStringLiteral("/2014"));
        writeFile(documentPath(r), content);
        return r;
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->isValid());
        QDir(root()).removeRecursively();
        setDocumentsRootForTests(root());
    }

    void cleanup()
    {
        m_db.reset();
        setDocumentsRootForTests(QString());
    }

    void pathsComeFromIdAndExtensionOnly()
    {
        DocumentRow r = makeDoc();
        QCOMPARE(buscaNombreDoc(m_db->connection(), 57), root() + QStringLiteral("/2014/57.Pdf"));
        QCOMPARE(buscaNombreDoc(m_db->connection(), 12345), QString());
        // The user-editable name never becomes part of a path.
        fb::execute(m_db->connection(),
                    QStringLiteral("UPDATE DOCUMENTOS SET NOMBRE = '../../etc/passwd' WHERE ID = 57"));
        QCOMPARE(buscaNombreDoc(m_db->connection(), 57), root() + QStringLiteral("/2014/57.Pdf"));
        // An extension that is not one gives no path at all.
        for (const char *bad : {"/../x", ".p/df", "pdf", ".", ".abcdefghij", ".p df"}) {
            r.ext = QLatin1String(bad);
            QVERIFY2(documentPath(r).isEmpty(), bad);
        }
    }

    void fileFollowsItsDate()
    {
        makeDoc();
        const StoreResult r = changeDocumentDate(m_db->connection(), 57, QDate(2015, 2, 3));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!QFile::exists(root() + QStringLiteral("/2014/57.Pdf")));
        QCOMPARE(readAll(buscaNombreDoc(m_db->connection(), 57)), QByteArray("v1"));
        QVERIFY(buscaNombreDoc(m_db->connection(), 57).endsWith(QStringLiteral("/2015/57.Pdf")));
    }

    void deletionRemovesTheFileAfterCommit()
    {
        makeDoc();
        fb::Connection &c = m_db->connection();
        const QString path = buscaNombreDoc(c, 57);
        // Inside a transaction that is rolled back: the row and the file stay.
        c.startTransaction();
        QVERIFY(deleteDocument(c, 57).ok);
        QVERIFY(QFile::exists(path));
        c.rollback();
        QVERIFY(QFile::exists(path));
        QVERIFY(readDocument(c, 57).has_value());
        // On its own: both go.
        QVERIFY(deleteDocument(c, 57).ok);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!readDocument(c, 57).has_value());
    }

    void attachingGoesThroughATemporaryName()
    {
        makeDoc();
        fb::Connection &c = m_db->connection();
        const QString stored = buscaNombreDoc(c, 57);
        const QString source = m_dir.filePath(QStringLiteral("Contrato.Pdf"));
        writeFile(source, "v2");
        QVERIFY(attachFile(c, 57, source).ok);
        QCOMPARE(readAll(stored), QByteArray("v2"));
        QCOMPARE(readDocument(c, 57)->nombre, QStringLiteral("57.Pdf"));

        // The stored file picked as its own source is kept.
        QVERIFY(attachFile(c, 57, stored).ok);
        QCOMPARE(readAll(stored), QByteArray("v2"));

        // An extension the column cannot keep is refused before anything is copied.
        const QString longExt = m_dir.filePath(QStringLiteral("x.abcdefghijk"));
        writeFile(longExt, "v3");
        QVERIFY(!attachFile(c, 57, longExt).ok);
        QCOMPARE(readAll(stored), QByteArray("v2"));

        // A save that fails (the row held by another user) leaves the old file and no stray copy.
        fb::ConnectionParams p = m_db->params();
        p.lockTimeoutSeconds = 1;
        fb::Connection other;
        other.open(p);
        other.startTransaction();
        fb::execute(other, QStringLiteral("UPDATE DOCUMENTOS SET DESCRIPCION = 'busy' WHERE ID = 57"));
        const QString next = m_dir.filePath(QStringLiteral("Nuevo.docx"));
        writeFile(next, "v4");
        const StoreResult r = attachFile(c, 57, next);
        other.rollback();
        QVERIFY(!r.ok);
        QCOMPARE(readAll(stored), QByteArray("v2"));
        QCOMPARE(readDocument(c, 57)->ext, QStringLiteral(".Pdf"));
        QCOMPARE(QDir(root() + QStringLiteral("/2014")).entryList(QDir::Files | QDir::Hidden), QStringList{"57.Pdf"});

        // Another extension replaces the old file.
        QVERIFY(attachFile(c, 57, next).ok);
        QCOMPARE(QDir(root() + QStringLiteral("/2014")).entryList(QDir::Files | QDir::Hidden), QStringList{"57.docx"});
    }

    void ownersAreKindAndId()
    {
        makeDoc(57, doc::kInvoice, 57);
        makeDoc(58, doc::kExpense, 57);
        makeDoc(59, doc::kFollowUp, 57);
        makeDoc(60, doc::kInvoice, 58);
        fb::Connection &c = m_db->connection();
        const auto ids = [&c](int kind, int owner) {
            return fb::queryValue(c, QStringLiteral("SELECT LIST(ID, ',') FROM (SELECT ID FROM VDOC WHERE ") +
                                         pickerCondition(kind, owner) + QStringLiteral(" ORDER BY ID)"))
                .toString();
        };
        QCOMPARE(ids(doc::kInvoice, 57), QStringLiteral("57"));
        QCOMPARE(ids(doc::kExpense, 57), QStringLiteral("58"));
        QCOMPARE(ids(doc::kFollowUp, 57), QStringLiteral("59"));
    }

    void folders()
    {
        fb::Connection &c = m_db->connection();
        fb::execute(c, QStringLiteral("DELETE FROM CARPETAS WHERE ID > 1"));
        fb::execute(c, QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (10, 'Clientes', 1)"));
        fb::execute(c, QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (11, '2014', 10)"));
        fb::execute(c, QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (20, 'A', 21)"));
        fb::execute(c, QStringLiteral("INSERT INTO CARPETAS (ID, DESCRIPCION, PADRE) VALUES (21, 'B', 20)"));
        QCOMPARE(buscaNombreCarpeta(c, 11), QStringLiteral("\\Clientes\\2014"));
        QCOMPARE(buscaNombreCarpeta(c, 1), QString());
        QCOMPARE(buscaNombreCarpeta(c, 99), QString());
        QCOMPARE(buscaNombreCarpeta(c, 20), QStringLiteral("\\B\\A")); // a cycle stops

        DocumentRow d = makeDoc();
        fb::execute(c, QStringLiteral("UPDATE DOCUMENTOS SET CARPETA = 11 WHERE ID = 57"));
        QVERIFY(!deleteFolder(c, 1, true).ok);
        QVERIFY(!deleteFolder(c, 10, false).ok); // it has a sub-folder
        QVERIFY(fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM CARPETAS WHERE ID = 10")).toInt() == 1);
        QVERIFY(deleteFolder(c, 10, true).ok);
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT PADRE FROM CARPETAS WHERE ID = 11")).toInt(), 1);
        QVERIFY(deleteFolder(c, 11, true).ok);
        QCOMPARE(fb::queryValue(c, QStringLiteral("SELECT CARPETA FROM DOCUMENTOS WHERE ID = 57")).toInt(), 1);
    }

    void openingReportsWhyNot()
    {
        makeDoc();
        changeDocumentDate(m_db->connection(), 57, QDate(2015, 1, 1));
        // The old year's folder no longer holds it.
        QString message;
        QVERIFY(!abreDoc(QStringLiteral("2014"), QStringLiteral("57.Pdf"), &message));
        QCOMPARE(message, QStringLiteral("No existe archivo : 57.Pdf"));
        QVERIFY(!abreDoc(QStringLiteral("1999"), QStringLiteral("57.Pdf"), &message));
        QVERIFY(message.startsWith(QStringLiteral("No existe path :")));
        // A row without a file names no file: the year's folder itself is never opened.
        QVERIFY(!abreDoc(QStringLiteral("2015"), QString(), &message));
        QVERIFY(message.startsWith(QStringLiteral("No existe archivo :")));
    }

    void documentsFolderFromTheSettings()
    {
        QTemporaryDir program;
        QDir().mkpath(program.filePath(QStringLiteral("datos")));
        writeFile(program.filePath(QStringLiteral("config.ini")),
                  QStringLiteral("[QUORVEL]\nDatos=%1\n").arg(program.filePath(QStringLiteral("datos"))).toUtf8());
        writeFile(program.filePath(QStringLiteral("datos/quorvel.ini")), "[GENERAL]\nDocumentos=/srv/compartido/Doc\n");
        QCOMPARE(readStartupSettings(program.path()).documentsRoot(), QStringLiteral("/srv/compartido/Doc"));
        QTemporaryDir bare;
        QCOMPARE(readStartupSettings(bare.path()).documentsRoot(), bare.path() + QStringLiteral("/Data/Doc"));
    }
};

QTEST_MAIN(TstDocumentStore)
#include "tst_documentstore.moc"
