// Text entered into a field against what its column can store (length and character set), and
// the data layer's messages in the language of the text file, on a copy of the demo database.
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Texts.h"
#include "support/MessageLog.h"
#include "support/TestDb.h"

#include <QtTest>
#include <ibase.h>
#include <memory>

using namespace quorvel;

namespace {

// Every test edits this customer. customer() stops the whole run if the demo data lacks it.
constexpr int kCustomer = 4; // a customer of the demo data

// Reads the column with plain SQL on the test connection, outside the dataset, so it shows what a
// post actually wrote.
QString stored(fb::Connection &c, const QString &column)
{
    return fb::queryValue(c, QStringLiteral("SELECT %1 FROM CLIENTES WHERE ID = ?").arg(column), {kCustomer})
        .toString();
}

// What a refused assignment says; empty when it was accepted.
QString refusal(const std::function<void()> &assign)
{
    // Only FieldValueError counts as a refusal. Any other exception escapes and fails the test.
    try {
        assign();
    } catch (const FieldValueError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Each test gets a fresh database copy and a new TDatos built on es.xml, so the posts of one test
// cannot affect another. cleanup frees them in reverse order of creation.
class TstFieldEntry : public QObject
{
    Q_OBJECT

private slots:
    // Sets the working directory to the resources folder before any text-file name such as es.xml
    // is handed to open().
    void initTestCase()
    {
        QDir::setCurrent(QStringLiteral(QUORVEL_SOURCE_DIR "/resources"));
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    }

    void init()
    {
        m_db = std::make_unique<TestDb>();
        // Fresh copy per test, so the edits of the customer from earlier tests are gone.
        QVERIFY(m_db->isValid());
        // The log exists before TDatos is built. The language test reads the title TDatos::error
        // reported from it.
        m_log = std::make_unique<MessageLog>();
        QVERIFY(open(QStringLiteral("es.xml")));
    }

    void cleanup()
    {
        // TDatos goes first, before the database copy it was built on.
        m_datos.reset();
        m_log.reset();
        m_db.reset();
    }

    // The columns tell the fields how much and which characters they hold.
    void fieldsKnowWhatTheirColumnHolds()
    {
        Dataset &cli = customer();
        // Limits are counted in characters, taken from the column: 100 for NOMBRE and 10 for
        // CDPOSTAL.
        QCOMPARE(cli.field(QStringLiteral("NOMBRE")).maxLength(), 100);
        QCOMPARE(cli.field(QStringLiteral("CDPOSTAL")).maxLength(), 10);
        QCOMPARE(cli.field(QStringLiteral("NOMBRE")).charSet(), fb::charset::Win1252);
        QCOMPARE(cli.field(QStringLiteral("OBSERVACIONES")).maxLength(), 0); // memo: no limit
        QCOMPARE(cli.field(QStringLiteral("OBSERVACIONES")).charSet(), fb::charset::Win1252);
        // An integer column has neither a length limit nor a character set; -1 marks "no character
        // set".
        QCOMPARE(cli.field(QStringLiteral("ID")).maxLength(), 0);
        QCOMPARE(cli.field(QStringLiteral("ID")).charSet(), -1);

        // An expression is no column: nothing to go by.
        Dataset expr(&m_db->connection(), Dataset::Kind::ReadOnlyQuery, QStringLiteral("expr"));
        expr.setSql(QStringLiteral("SELECT NOMBRE || '' AS N FROM CLIENTES"));
        expr.open();
        QCOMPARE(expr.field(QStringLiteral("N")).charSet(), -1);
    }

    void refusedWhenEntered_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("typed"); // setText, else setValue
        QTest::addColumn<QString>("message");
        // 100 'a' plus one 'b' makes 101 characters, one past NOMBRE's limit.
        const QString tooLong = QString(100, QLatin1Char('a')) + QStringLiteral("b");
        QTest::newRow("one character too many, typed")
            << "NOMBRE" << tooLong << true << "El campo «Nombre» admite como mucho 100 caracteres; el texto tiene 101";
        // An assignment from code is checked exactly like typed text and gets the same message.
        QTest::newRow("one character too many, set by code")
            << "NOMBRE" << tooLong << false << "El campo «Nombre» admite como mucho 100 caracteres; el texto tiene 101";
        // Counted in characters, not in UTF-8 bytes or UTF-16 units.
        QTest::newRow("eleven accented letters in ten")
            << "CDPOSTAL" << QString(11, QChar(0xF1)) << true
            << "El campo «Código postal» admite como mucho 10 caracteres; el texto tiene 11";
        // The emoji is two UTF-16 units but counts as one character, and the message names it by
        // its code point.
        QTest::newRow("an emoji") << "NOMBRE" << QStringLiteral("Pan 😀") << true
                                  << "El campo «Nombre» no admite el carácter «😀» (U+1F600)";
        QTest::newRow("a Hungarian letter")
            << "NOMBRE" << QStringLiteral("Kőszegi") << false << "El campo «Nombre» no admite el carácter «ő» (U+0151)";
        // U+0080 itself cannot be stored, even though Windows-1252 does hold € under byte 0x80.
        QTest::newRow("a C1 control") << "NOMBRE" << QStringLiteral("A\u0080B") << false
                                      << "El campo «Nombre» no admite el carácter «\u0080» (U+0080)";
        // At 301 characters, the memo is well within its length, so only the character set refuses
        // it.
        QTest::newRow("a memo: no limit, but the character set")
            << "OBSERVACIONES" << QString(300, QLatin1Char('x')) + QStringLiteral("ő") << true
            << "El campo «Notas» no admite el carácter «ő» (U+0151)";
    }

    // Refused at once with a message that names the field; the row is as it was and takes the
    // corrected text.
    void refusedWhenEntered()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(bool, typed);
        QFETCH(QString, message);
        Dataset &cli = customer();
        Field &f = cli.field(column);
        // Saved to show that a refused assignment leaves the stored value untouched.
        const QVariant before = f.value();
        QCOMPARE(refusal([&] { typed ? f.setText(text) : f.setValue(text); }), message);
        QCOMPARE(f.value(), before);
        // Still Browse: a refused assignment does not start an edit.
        QCOMPARE(cli.state(), Dataset::State::Browse);

        // Within an edit already begun, the other changes stay.
        cli.field(QStringLiteral("POBLACION")).setText(QStringLiteral("Teruel"));
        QCOMPARE(refusal([&] { typed ? f.setText(text) : f.setValue(text); }), message);
        QCOMPARE(f.value(), before);
        QCOMPARE(cli.state(), Dataset::State::Edit);
        QCOMPARE(cli.field(QStringLiteral("POBLACION")).asString(), QStringLiteral("Teruel"));

        // The correction cuts to the limit (100 or 10), keeps the full length for a memo whose
        // limit is 0, and swaps each refused character for a storable one. For example, "Kőszegi"
        // becomes "Köszegi" and the emoji becomes ":)".
        const QString corrected = text.left(f.maxLength() > 0 ? f.maxLength() : text.size())
                                      .replace(QStringLiteral("😀"), QStringLiteral(":)"))
                                      .replace(QChar(0x151), QChar(0xF6))
                                      .replace(QChar(0x80), QChar(0x20AC));
        f.setText(corrected);
        // One post writes the corrected field and POBLACION together. Both are checked in the
        // database.
        cli.post();
        QCOMPARE(stored(m_db->connection(), column), corrected);
        QCOMPARE(stored(m_db->connection(), QStringLiteral("POBLACION")), QStringLiteral("Teruel"));
    }

    void storedAsEntered_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // These are the characters Windows-1252 places in its 0x80 to 0x9F range, all of which
        // must be storable.
        const QString windows = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ");
        // An empty expected value means the text must come back exactly as entered.
        QTest::newRow("every Windows character") << "NOMBRE" << windows + QStringLiteral(" ñÁü¿¡ºª") << "";
        QTest::newRow("the full width") << "NOMBRE" << QString(100, QChar(0xE9)) << "";
        // Blanks past the end are cut off by the engine, as before.
        QTest::newRow("blanks past the width")
            << "NOMBRE" << QString(100, QLatin1Char('x')) + QStringLiteral("   ") << QString(100, QLatin1Char('x'));
        // 249 'm' plus € makes 250 characters.
        QTest::newRow("a 250-character memo with €")
            << "OBSERVACIONES" << QString(249, QLatin1Char('m')) + QStringLiteral("€") << "";
    }

    void storedAsEntered()
    {
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Dataset &cli = customer();
        cli.field(column).setText(text);
        cli.post();
        QCOMPARE(stored(m_db->connection(), column), expected.isEmpty() ? text : expected);
    }

    // Code fills in-memory tables with whatever it likes, unless it declares otherwise.
    void inMemoryFieldsHoldWhatTheyDeclare()
    {
        // An in-memory dataset with no connection, so nothing comes from a database column.
        Dataset mem(nullptr, Dataset::Kind::Memory, QStringLiteral("mem"));
        Field &free = mem.addField(QStringLiteral("LIBRE"), FieldType::String);
        Field &sized = mem.addField(QStringLiteral("CORTO"), FieldType::String, 3);
        Field &latin = mem.addField(QStringLiteral("TEXTO"), FieldType::Memo);
        latin.setCharSet(fb::charset::Win1252);
        latin.setDisplayLabel(QStringLiteral("Texto"));
        mem.open();
        mem.append();
        // A field with no size and no character set accepts any length and any character.
        QCOMPARE(refusal([&] { free.setValue(QStringLiteral("😀 ő ") + QString(500, QLatin1Char('x'))); }), QString());
        QCOMPARE(refusal([&] { sized.setValue(QStringLiteral("abc")); }), QString());
        // "abcd" is one past the declared size of 3, is refused, and leaves "abc" in place.
        QVERIFY(!refusal([&] { sized.setValue(QStringLiteral("abcd")); }).isEmpty());
        QCOMPARE(sized.asString(), QStringLiteral("abc"));
        QCOMPARE(refusal([&] { latin.setValue(QStringLiteral("€ 5")); }), QString());
        // The message uses the label set on the field, "Texto".
        QCOMPARE(refusal([&] { latin.setValue(QStringLiteral("ő")); }),
                 QStringLiteral("El campo «Texto» no admite el carácter «ő» (U+0151)"));
        QCOMPARE(latin.asString(), QStringLiteral("€ 5"));
    }

    void messagesInTheLanguageOfTheTextFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Spanish") << "es.xml"
                                 << QStringList{
                                        "El campo «Nombre» debe tener un valor",
                                        "«doce» no es un número válido para % Dto.",
                                        "«ayer» no es una fecha válida para Fecha de alta",
                                        "El campo «Nombre» admite como mucho 100 caracteres; el texto tiene 101",
                                        "El campo «Nombre» no admite el carácter «ő» (U+0151)",
                                        "El registro ha sido modificado o borrado por otro usuario",
                                        "Dato en uso",
                                        "Sí"};
        QTest::newRow("English") << "en.xml"
                                 << QStringList{"The field «Name» must have a value",
                                                "«doce» is not a valid number for Disc. %",
                                                "«ayer» is not a valid date for Date added",
                                                "The field «Name» holds at most 100 characters; the text has 101",
                                                "The field «Name» cannot hold the character «ő» (U+0151)",
                                                "The record has been changed or deleted by another user",
                                                "Record in use",
                                                "Yes"};
    }

    // The company record names the text file; every message of the data layer follows it.
    void messagesInTheLanguageOfTheTextFile()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        // Reopening first records the text-file name in EMPRESA.RECURSO, then builds TDatos from
        // it.
        QVERIFY(open(file));
        Dataset &cli = customer();
        QStringList said;
        // ZCli's own rule speaks first for an empty name; a bare query meets the required mark.
        Dataset bare(&m_db->connection(), Dataset::Kind::Query, QStringLiteral("bare"));
        bare.setSql(QStringLiteral("SELECT * FROM CLIENTES WHERE ID = %1").arg(kCustomer));
        bare.open();
        Field &name = bare.field(QStringLiteral("NOMBRE"));
        name.setRequired(true);
        // The label is copied from ZCli so the message names «Nombre» or «Name», as the text file
        // gives it.
        name.setDisplayLabel(cli.field(QStringLiteral("NOMBRE")).displayLabel());
        name.clear();
        try {
            // If post does not throw, the list is one entry short and the final comparison fails.
            bare.post();
        } catch (const RequiredFieldError &e) {
            said << e.message();
        }
        said << refusal([&] { cli.field(QStringLiteral("DESCUENTO")).setText(QStringLiteral("doce")); })
             << refusal([&] { cli.field(QStringLiteral("FECHAALTA")).setText(QStringLiteral("ayer")); })
             << refusal([&] { cli.field(QStringLiteral("NOMBRE")).setText(QString(101, QLatin1Char('n'))); })
             << refusal([&] { cli.field(QStringLiteral("NOMBRE")).setText(QStringLiteral("ő")); })
             << changedByAnotherUser().message();
        Dataset::ErrorAction action = Dataset::ErrorAction::Fail;
        // A lock conflict with SQL code -901 is reported through the log. Its title is the "in
        // use" text.
        TDatos::error(cli, fb::DbError(QStringLiteral("lock conflict"), isc_lock_conflict, -901), action);
        // value(0) yields an empty entry when nothing was logged, which keeps the list aligned
        // with the expected one.
        said << m_log->said.value(0).title;

        Dataset mem(nullptr, Dataset::Kind::Memory, QStringLiteral("mem"));
        mem.addField(QStringLiteral("B"), FieldType::Bool);
        mem.open();
        mem.appendRecord({true});
        // The display text of true follows the text file: "Sí" or "Yes".
        said << mem.field(QStringLiteral("B")).displayText();
        QCOMPARE(said, expected);
    }

    // Before any text file is read (early start-up, the command-line tool) a message still reads
    // in Spanish; window texts keep showing their ids, as a missing file has them.
    void messagesWithoutATextFile()
    {
        // With TDatos gone and the table cleared, no text file is in effect.
        m_datos.reset();
        textTable().clear();
        QCOMPARE(RequiredFieldError(QStringLiteral("IMPORTE"), QStringLiteral("Importe")).message(),
                 QStringLiteral("El campo «Importe» debe tener un valor"));
        Dataset mem(nullptr, Dataset::Kind::Memory, QStringLiteral("mem"));
        Field &n = mem.addField(QStringLiteral("N"), FieldType::Integer);
        mem.open();
        mem.append();
        QCOMPARE(refusal([&] { n.setText(QStringLiteral("x")); }),
                 QStringLiteral("«x» no es un número entero válido para N"));
        // With no text for the id, the lookup hands back the id itself.
        QCOMPARE(buscaTraduccion(QStringLiteral("3000")), QStringLiteral("3000"));
        QCOMPARE(txt(987654), QStringLiteral("987654")); // no such text anywhere

        // A text file of an older version, without the newer ids: those read in Spanish too.
        textTable().setRows({{QStringLiteral("2"), QStringLiteral("OK")}});
        QCOMPARE(txt(2), QStringLiteral("OK"));
        // An id the file lacks falls back to the built-in Spanish text.
        QCOMPARE(txt(3013), QStringLiteral("Dato en uso"));
        textTable().clear();
    }

private:
    bool open(const QString &textFile)
    {
        // The old TDatos is freed before RECURSO changes, and a new one is built on the database
        // path. The result of crea() reports whether that succeeded.
        m_datos.reset();
        fb::execute(m_db->connection(), QStringLiteral("UPDATE EMPRESA SET RECURSO = ?"), {textFile});
        m_datos = std::make_unique<TDatos>(TDatos::Location{QString(), m_db->path(), QString()});
        return m_datos->crea();
    }

    // ZCli on the demo customer, browsing.
    Dataset &customer()
    {
        // ZCli is opened on first use and then moved to the demo customer.
        Dataset &cli = m_datos->ZCli;
        if (!cli.isActive())
            cli.open();
        if (!cli.locate(QStringLiteral("ID"), kCustomer))
            qFatal("customer %d missing from the demo data", kCustomer);
        return cli;
    }

    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<MessageLog> m_log;
    // Held by pointer so init, cleanup and open() can replace it per test or per text file.
    std::unique_ptr<TDatos> m_datos;
};

QTEST_MAIN(TstFieldEntry)
#include "tst_fieldentry.moc"
