// The Norma 19.14 writer: record layout and lengths, running totals, amounts, missing data,
// refused debits, error handling and the conversion of texts to the banks' character set.
#include "banking/NormaSepaWriter.h"

#include "banking/BankIds.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quorvel;

namespace {

// Default values make one complete debit, so each test changes only the field it is about. The
// IBAN's bank code is in the BIC table, so the default 03 record gets a BIC. The 32-character
// mandate and the 18-character reference both fit their 35-character fields without being cut.
struct Debit
{
    double amount = 100.0;
    QString name = QStringLiteral("Cliente Uno S.A.");
    QString iban = QStringLiteral("ES9121000418450200051332");
    QString mandate = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    QString reference = QStringLiteral("202503010942000001");
    QString text = QStringLiteral("Comercial Demo - Factura A-1 : 100,00");
    QString country = QStringLiteral("ES");
};

// One writer set up the way the remittance window sets it, writing into a private folder.
class Fixture
{
public:
    // The clock is fixed to the millisecond, so the file id built from it is the same on every
    // run. Messages are collected instead of shown, so tests can compare them text for text.
    Fixture()
    {
        // The file lives in the QTemporaryDir and is removed with the fixture.
        w.NomFichero = dir.filePath(QStringLiteral("remesa.txt"));
        w.onMessage = [this](const QString &m) { messages << m; };
        w.clock = [] { return QTime(9, 5, 7, 123); };
    }

    // Abrir must come first. It opens NomFichero and starts the writer afresh, which is why
    // calling file() again on the same fixture begins a new file. Each group of properties is set
    // before the call that writes it: presenter data before CabeceraPresentador, creditor data
    // before CabeceraAcreedor. The tax id is given in lower case with a dash and dots to check
    // that the writer upper-cases it and strips them.
    void headers()
    {
        w.Abrir();
        w.Sufijo = QStringLiteral("001");
        w.NifPresentador = QStringLiteral("b-28.765.436");
        w.FechaCreacion = QDate(2025, 3, 15);
        w.NomPresentador = QStringLiteral("Comercial Quorvel Demo S.L.");
        w.PaisPresentador = QStringLiteral("ES");
        w.EntidadPresentador = QStringLiteral("2100");
        w.OficinaPresentador = QStringLiteral("418");
        w.CabeceraPresentador();
        w.FechaCobro = QDate(2025, 3, 20);
        w.NomOrdenante = QStringLiteral("Comercial Quorvel Demo S.L.");
        w.DirOrdenante1 = QStringLiteral("Calle Mayor, 12");
        w.DirOrdenante2 = QStringLiteral("28013 - Madrid");
        w.DirOrdenante3 = QStringLiteral("Madrid");
        // The country is read from a field rather than written in here, so wrongRecordLength can
        // put a three-letter country in place before the 02 record is written.
        w.PaisOrdenante = creditorCountry;
        w.CuentaOrdenante = QStringLiteral("ES9121000418450200051332");
        w.CabeceraAcreedor();
    }

    // Every debit property is set again for each debit, because Adeudo clears them after writing
    // the record, as oneDebitFileShape checks. The three address lines get "." placeholders, which
    // the layout rows expect at position 189.
    void debit(const Debit &d)
    {
        w.RefAdeudo = d.reference;
        w.RefMandato = d.mandate;
        w.NomTitular = d.name;
        w.DirTitular1 = w.DirTitular2 = w.DirTitular3 = QStringLiteral(".");
        w.PaisTitular = d.country;
        w.CuentaDomiciliar = d.iban;
        w.Concepto = d.text;
        w.Importe = d.amount;
        w.Adeudo();
    }

    // These calls add the records that close the file: 04, 05 and 99 in a one-debit file.
    void finish()
    {
        w.TotalesAcreedor();
        w.Cerrar();
    }

    void file(const QList<Debit> &debits)
    {
        headers();
        for (const Debit &d : debits)
            debit(d);
        finish();
    }

    // The whole file is read back from disk. A missing or unreadable file gives an empty array, so
    // size checks fail cleanly instead of the test crashing.
    QByteArray bytes() const
    {
        QFile f(w.NomFichero);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Records without their terminators.
    QList<QByteArray> records() const
    {
        // Splitting on '\n' leaves an empty piece after the final terminator, which is dropped.
        // The '\r' of each "\r\n" is chopped below, so a well-formed record comes back as exactly
        // 600 bytes.
        QList<QByteArray> out = bytes().split('\n');
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        for (QByteArray &r : out)
            if (r.endsWith('\r'))
                r.chop(1);
        return out;
    }

    // A field by its 1-based position, as the layout tables give it.
    QString field(int record, int pos, int len) const
    {
        // value() returns an empty record for an index past the end, so a field of a missing
        // record reads as an empty string. Position 11 maps to index 10. Latin-1 keeps one byte as
        // one character.
        return QString::fromLatin1(records().value(record).mid(pos - 1, len));
    }

    QTemporaryDir dir;
    QString creditorCountry = QStringLiteral("ES");
    TOrvNormaSEPA w;
    // Every text passed to onMessage, in the order the writer sent them.
    QStringList messages;
};

} // namespace

// Registers Debit with Qt's meta-type system, so debitGivenAtOnce_data can put whole Debit values
// into a test column.
Q_DECLARE_METATYPE(Debit)

class TstNormaSepa : public QObject
{
    Q_OBJECT

private slots:
    // A one-debit file has six records of 600 characters, each followed by "\r\n": 6 × 602 = 3612
    // bytes. Splitting on '\n' therefore gives six 601-byte pieces, each ending in '\r'.
    void oneDebitFileShape()
    {
        Fixture f;
        f.file({Debit()});
        const QByteArray bytes = f.bytes();
        QCOMPARE(bytes.size(), 6 * 602);
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.size(), 7); // six records and nothing after the last terminator
        QStringList codes;
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(lines[i].size(), 601);
            QVERIFY(lines[i].endsWith('\r'));
            codes << QString::fromLatin1(lines[i].left(2));
        }
        // Record types in file order: the presenter header, the creditor header, the debit, then
        // three total records.
        QCOMPARE(codes, QStringList({"01", "02", "03", "04", "05", "99"}));
        QCOMPARE(f.w.NumAdeudos, 1);
        QCOMPARE(f.w.TotalImporte, 100.0);
        QCOMPARE(f.w.RefAdeudo, QString()); // debit properties cleared after the record
        QCOMPARE(f.w.Importe, 0.0);
        QVERIFY(f.messages.isEmpty());
        QVERIFY(!f.w.HayError);
    }

    // Each row gives a record index (0 is the 01 record), a 1-based position and a length as the
    // layout tables state them, and the text expected there for the default debit.
    void oneDebitFields_data()
    {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("len");
        QTest::addColumn<QString>("expected");
        // The creditor identifier is ES, two check digits, the suffix 001, and the tax id
        // "b-28.765.436" cleaned to B28765436. It is blank-padded to 35 characters and appears in
        // the 01, 02 and 04 records.
        const QString creditor = QStringLiteral("ES87001B28765436").leftJustified(35);
        QTest::newRow("01 version") << 0 << 3 << 8 << "19143001";
        QTest::newRow("01 presenter id, tax id cleaned") << 0 << 11 << 35 << creditor;
        QTest::newRow("01 name") << 0 << 46 << 70 << QStringLiteral("Comercial Quorvel Demo S.L.").leftJustified(70);
        QTest::newRow("01 creation date") << 0 << 116 << 8 << "20250315";
        // The file id is PRE, the creation date, the fixed clock's time down to milliseconds, then
        // 00 and the cleaned tax id, blank-padded to 35 characters.
        QTest::newRow("01 file id") << 0 << 124 << 35
                                    << QStringLiteral("PRE2025031509050712300B28765436").leftJustified(35);
        QTest::newRow("01 bank") << 0 << 159 << 4 << "2100";
        QTest::newRow("01 branch zero-filled") << 0 << 163 << 4 << "0418";
        QTest::newRow("01 blank to 600") << 0 << 167 << 434 << QString(434, u' ');
        QTest::newRow("02 creditor id") << 1 << 11 << 35 << creditor;
        QTest::newRow("02 collection date") << 1 << 46 << 8 << "20250320";
        QTest::newRow("02 address 2") << 1 << 174 << 50 << QStringLiteral("28013 - Madrid").leftJustified(50);
        QTest::newRow("02 province") << 1 << 224 << 40 << QStringLiteral("Madrid").leftJustified(40);
        // The country code is followed directly by the creditor IBAN, with no separator, inside a
        // 36-character field.
        QTest::newRow("02 country and account")
            << 1 << 264 << 36 << QStringLiteral("ESES9121000418450200051332").leftJustified(36);
        QTest::newRow("02 blank to 600") << 1 << 300 << 301 << QString(301, u' ');
        QTest::newRow("03 reference") << 2 << 11 << 35 << QStringLiteral("202503010942000001").leftJustified(35);
        QTest::newRow("03 mandate") << 2 << 46 << 35
                                    << QStringLiteral("0123456789ABCDEF0123456789ABCDEF").leftJustified(35);
        QTest::newRow("03 one-off, supplier payment") << 2 << 81 << 8 << "OOFFSUPP";
        // 100.00 is written as 10000 cents, zero-filled to 11 digits.
        QTest::newRow("03 amount in cents") << 2 << 89 << 11 << "00000010000";
        QTest::newRow("03 signature date is the collection date") << 2 << 100 << 8 << "20250320";
        // The BIC is looked up from the bank code 2100 inside the debtor's IBAN.
        QTest::newRow("03 BIC from the IBAN") << 2 << 108 << 11 << "CAIXESBBXXX";
        QTest::newRow("03 address placeholders") << 2 << 189 << 1 << ".";
        QTest::newRow("03 debtor country, no identification")
            << 2 << 329 << 74 << QStringLiteral("ES").leftJustified(74);
        // The letter A precedes the IBAN at position 403, so the IBAN itself starts at 404.
        // compareXmlWithFlat in the remittance test reads it from there.
        QTest::newRow("03 IBAN marker and account")
            << 2 << 403 << 35 << QStringLiteral("AES9121000418450200051332").leftJustified(35);
        // Four blanks precede the 140-character concept, so the concept text starts at 442.
        QTest::newRow("03 concept") << 2 << 438 << 144
                                    << (QString(4, u' ')
                                        + QStringLiteral("Comercial Demo - Factura A-1 : 100,00").leftJustified(140));
        QTest::newRow("03 blank to 600") << 2 << 582 << 19 << QString(19, u' ');
        // Positions 3 to 45 of the 04 record hold the creditor identifier, immediately followed by
        // the collection date.
        QTest::newRow("04 creditor and date") << 3 << 3 << 43 << creditor + "20250320";
        // The 17-digit total in cents and the 8-digit debit count are the same in all three total
        // records. The record count after them differs: 3 in 04, 4 in 05 and 6 in 99, where it
        // covers every record of the file.
        const QString total = QStringLiteral("00000000000010000") + "00000001";
        QTest::newRow("04 total, debits, records") << 3 << 46 << 35 << total + "0000000003";
        QTest::newRow("05 total, debits, records") << 4 << 38 << 35 << total + "0000000004";
        QTest::newRow("99 total, debits, records") << 5 << 3 << 35 << total + "0000000006";
        QTest::newRow("99 blank to 600") << 5 << 38 << 563 << QString(563, u' ');
    }

    void oneDebitFields()
    {
        QFETCH(int, record);
        QFETCH(int, pos);
        QFETCH(int, len);
        QFETCH(QString, expected);
        Fixture f;
        f.file({Debit()});
        QCOMPARE(f.field(record, pos, len), expected);
    }

    // Amounts are rounded to cents before writing. For example, 10.006 is 1000.6 cents, which is
    // written as 1001. 999999999.99 is the largest amount whose cents fit the 11-digit field.
    void amounts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("written");
        QTest::newRow("one cent") << 0.01 << "00000000001";
        QTest::newRow("decimals") << 1234.5 << "00000123450";
        QTest::newRow("largest that fits") << 999999999.99 << "99999999999";
        QTest::newRow("rounded to cents") << 10.006 << "00000001001";
    }

    void amounts()
    {
        QFETCH(double, amount);
        QFETCH(QString, written);
        Fixture f;
        Debit d;
        d.amount = amount;
        f.file({d});
        QCOMPARE(f.field(2, 89, 11), written);
        // With a single debit, the 17-digit file total in the 99 record equals the debit's own
        // amount, zero-filled further on the left.
        QCOMPARE(f.field(5, 3, 17), written.rightJustified(17, u'0'));
    }

    void totalsAddTheWrittenAmounts()
    {
        // Each 0.005 is written as one cent; the totals must say three cents, not round(0.015).
        Fixture f;
        Debit d;
        d.amount = 0.005;
        f.file({d, d, d});
        QCOMPARE(f.field(2, 89, 11), QStringLiteral("00000000001"));
        // Three debits make eight records: 01, 02, three 03, 04, 05 and 99. Index 7 is the 99
        // record, and its count of 8 covers them all. Index 5 below is the 04 record.
        QCOMPARE(f.field(7, 3, 35), QStringLiteral("00000000000000003") + "00000003" + "0000000008");
        QCOMPARE(f.field(5, 46, 17), QStringLiteral("00000000000000003"));
        // totalCents() gives the same three cents as the written records, not a sum rounded once
        // at the end.
        QCOMPARE(f.w.totalCents(), 3);
    }

    // 0.004 is 0.4 cents, which rounds to zero and is refused as zero. 1e9 is 100000000000 cents:
    // twelve digits, one more than the amount field holds.
    void refusedAmount_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << 0.0 << QStringLiteral("¡¡¡ El importe no puede ser cero !!!");
        QTest::newRow("less than half a cent") << 0.004 << QStringLiteral("¡¡¡ El importe no puede ser cero !!!");
        QTest::newRow("negative") << -5.0 << QStringLiteral("¡¡¡ El importe no puede ser negativo !!!");
        QTest::newRow("over the field") << 1e9 << QStringLiteral("¡¡¡ El importe es demasiado grande !!!");
    }

    void refusedAmount()
    {
        QFETCH(double, amount);
        QFETCH(QString, message);
        Fixture f;
        f.headers();
        Debit d;
        d.amount = amount;
        // With neither EnCasoError nor Depura set, a refused debit throws SepaFileError carrying
        // code 27 and a general text. The specific reason goes to onMessage first.
        try {
            f.debit(d);
            QFAIL("the debit was accepted");
        } catch (const SepaFileError &e) {
            QCOMPARE(e.code(), 27);
            QCOMPARE(e.message(), QStringLiteral("Error en la generación del fichero"));
        }
        QCOMPARE(f.messages, QStringList{message});
        QCOMPARE(f.w.CodError, 27);
        QVERIFY(f.w.HayError);
        // What was written before the refusal stays on disk.
        QCOMPARE(f.bytes().size(), 2 * 602);
    }

    // The missing-data check runs before the amount check. Both reasons are reported, missing data
    // first, and only then is the exception thrown.
    void zeroAmountWithMissingDataShowsBothMessages()
    {
        Fixture f;
        f.headers();
        Debit d;
        d.amount = 0;
        d.mandate.clear();
        QVERIFY_THROWS_EXCEPTION(SepaFileError, f.debit(d));
        QCOMPARE(f.messages.size(), 2);
        QVERIFY(f.messages[0].contains(QStringLiteral("Faltan datos")));
        QCOMPARE(f.messages[1], QStringLiteral("¡¡¡ El importe no puede ser cero !!!"));
    }

    // One row sets an EnCasoError handler; the other sets Depura and no handler.
    void errorHandlerOrDebugModeGoesOn_data()
    {
        QTest::addColumn<bool>("handler");
        QTest::newRow("EnCasoError") << true;
        QTest::newRow("Depura") << false;
    }

    // In both modes the refused debit does not throw, and it is still written and counted. The
    // zero debit and a debit of 100 give seven records; the 99 record (index 6) shows a total of
    // 10000 cents, 2 debits and 7 records. With a handler, it is called exactly once, with
    // CodError 27.
    void errorHandlerOrDebugModeGoesOn()
    {
        QFETCH(bool, handler);
        Fixture f;
        QList<int> codes;
        if (handler)
            f.w.EnCasoError = [&](TOrvNormaSEPA *sender) { codes << sender->CodError; };
        else
            f.w.Depura = true;
        Debit zero;
        zero.amount = 0;
        f.file({zero, Debit()});
        if (handler)
            QCOMPARE(codes, QList<int>{27});
        QCOMPARE(f.w.CodError, 27);
        QCOMPARE(f.records().size(), 7);
        QCOMPARE(f.field(2, 89, 11), QStringLiteral("00000000000"));
        QCOMPARE(f.field(6, 3, 35), QStringLiteral("00000000000010000") + "00000002" + "0000000007");
    }

    // The empty mandate is written as the marker "<--" and the debit is still accepted, so the
    // file is complete. A single message lists the whole debit together with the presenter and
    // creditor data. Its lines are joined with "\r\n", it starts with an empty line, and the
    // three-blank name appears as it was given.
    void missingDataIsMarked()
    {
        Fixture f;
        f.headers();
        Debit d;
        d.mandate.clear();
        d.name = QStringLiteral("   "); // blank is not empty: written as blanks, not refused
        f.debit(d);
        f.finish();
        QCOMPARE(f.field(2, 46, 35), QStringLiteral("<--").leftJustified(35));
        QCOMPARE(f.field(2, 119, 70), QString(70, u' '));
        QCOMPARE(f.records().size(), 6);
        const QString expected = QStringList({
                                                 "",
                                                 "Faltan datos al procesar el siguiente registro: ",
                                                 "",
                                                 "Referencia adeudo:  202503010942000001",
                                                 "Referencia mandato: <--",
                                                 "Nombre Titular:        ",
                                                 "Concepto:           Comercial Demo - Factura A-1 : 100,00",
                                                 "Cuenta  Domiciliar: ES9121000418450200051332",
                                                 "Presentador:        B28765436",
                                                 "Nombre Presentador: Comercial Quorvel Demo S.L.",
                                                 "Entidad Presentador:2100",
                                                 "Oficina Presentador:418",
                                                 "Nombre Ordenante:   Comercial Quorvel Demo S.L.",
                                                 "Cuenta Ordenante:   ES9121000418450200051332",
                                             })
                                     .join(QStringLiteral("\r\n"));
        QCOMPARE(f.messages, QStringList{expected});
    }

    // With no name or branch given, CabeceraPresentador sends one message and stores "<--" in
    // NomPresentador itself. Cerrar is called with no creditor header or debits, and the 01 record
    // can still be read from the file.
    void missingPresenterDataIsMarked()
    {
        Fixture f;
        f.w.Abrir();
        f.w.NifPresentador = QStringLiteral("B28765436");
        f.w.PaisPresentador = QStringLiteral("ES");
        f.w.EntidadPresentador = QStringLiteral("2100");
        f.w.FechaCreacion = QDate(2025, 3, 15);
        f.w.CabeceraPresentador();
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.w.NomPresentador, QStringLiteral("<--"));
        f.w.Cerrar();
        QCOMPARE(f.field(0, 46, 3), QStringLiteral("<--"));
        // The missing branch is the marker, zero-filled to four characters like any branch:
        // "0<--".
        QCOMPARE(f.field(0, 163, 4), QStringLiteral("0<--"));
    }

    // An 80-character name is cut to the 70-character field. The "." at 189 shows that nothing
    // spilled into the next field.
    void longNameIsCut()
    {
        Fixture f;
        Debit d;
        d.name = QString(60, u'A') + QString(20, u'B');
        f.file({d});
        QCOMPARE(f.field(2, 119, 70), QString(60, u'A') + QString(10, u'B'));
        QCOMPARE(f.field(2, 189, 1), QStringLiteral("."));
    }

    // A BIC is found only for a Spanish IBAN whose bank code is in the table. Any other IBAN
    // leaves 11 blanks, and the record keeps its 600 characters.
    void debtorBic_data()
    {
        QTest::addColumn<QString>("iban");
        QTest::addColumn<QString>("bic");
        QTest::newRow("bank in the table") << "ES7600490001500000000000"
                                           << "BSCHESMMXXX";
        QTest::newRow("bank code not in the table") << "ES1212340001500000000000" << QString(11, u' ');
        QTest::newRow("foreign IBAN") << "PT50003600000000000000000" << QString(11, u' ');
    }

    void debtorBic()
    {
        QFETCH(QString, iban);
        QFETCH(QString, bic);
        Fixture f;
        Debit d;
        d.iban = iban;
        f.file({d});
        QCOMPARE(f.field(2, 108, 11), bic);
        QCOMPARE(f.records().value(2).size(), 600);
    }

    // Accents are dropped, Ñ becomes N and Ç becomes C. The &, the º and the € sign leave blanks
    // or nothing, so every byte written is below 0x80.
    void spanishCharactersConverted()
    {
        Fixture f;
        f.headers();
        Debit d;
        d.name = QStringLiteral("Íñigo Muñoz Peña & Cía, S.L.");
        d.text = QStringLiteral("Cerámica Çàrrega - Factura Nº 7 : 1.234,50 €");
        f.debit(d);
        f.finish();
        QCOMPARE(f.field(2, 119, 70), QStringLiteral("Inigo Munoz Pena   Cia, S.L.").leftJustified(70));
        QCOMPARE(f.field(2, 442, 140), QStringLiteral("Ceramica Carrega - Factura N  7 : 1.234,50").leftJustified(140));
        const QByteArray bytes = f.bytes();
        QCOMPARE(bytes.size(), 6 * 602);
        for (char c : bytes)
            QVERIFY2(uchar(c) < 0x80, "a byte outside the banks' character set");
    }

    // The concept is 141 characters. The first 140 (139 x and the Y) are kept and the Z is
    // dropped; the 19 blanks after the field are untouched.
    void conceptTakes140Characters()
    {
        Fixture f;
        Debit d;
        d.text = QString(139, u'x') + QStringLiteral("YZ");
        f.file({d});
        QCOMPARE(f.field(2, 442, 140), QString(139, u'x') + u'Y');
        QCOMPARE(f.field(2, 582, 19), QString(19, u' '));
    }

    // "what" picks the malformed part, "code" is the CodError expected, and "written" is how many
    // whole records are on disk afterwards. A one-character terminator fails the 01 record (6,
    // nothing written). A three-letter creditor country fails 02 (18, one record). A one-letter
    // debtor country fails 03 (200, two records).
    void wrongRecordLength_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("written");
        QTest::newRow("terminator of one character") << "eol" << 6 << 0;
        QTest::newRow("creditor country of three letters") << "creditor" << 18 << 1;
        QTest::newRow("debtor country of one letter") << "debtor" << 200 << 2;
    }

    void wrongRecordLength()
    {
        QFETCH(QString, what);
        QFETCH(int, code);
        QFETCH(int, written);
        // Each row runs twice. Without a handler, the malformed record throws. With EnCasoError
        // nothing throws, and the codes reach the handler instead.
        for (const bool handler : {false, true}) {
            Fixture f;
            QList<int> codes;
            if (handler)
                f.w.EnCasoError = [&](TOrvNormaSEPA *w) { codes << w->CodError; };
            if (what == QLatin1String("eol"))
                f.w.FinLinea = QStringLiteral("\n");
            try {
                if (what == QLatin1String("creditor"))
                    f.creditorCountry = QStringLiteral("ESP");
                f.headers();
                Debit d;
                if (what == QLatin1String("debtor"))
                    d.country = QStringLiteral("E");
                f.debit(d);
                if (!handler)
                    QFAIL("a malformed record was not refused");
            } catch (const SepaFileError &e) {
                QVERIFY(!handler);
                QCOMPARE(e.code(), code);
            }
            // The first error is the malformed record's; later records may fail as well.
            QCOMPARE(handler ? codes.value(0) : f.w.CodError, code);
            if (handler) {
                // Only the creditor row still counts its debit, because its 03 record is well
                // formed. In the other two rows the debit's own record is the one refused.
                QCOMPARE(f.w.NumAdeudos, what == QLatin1String("creditor") ? 1 : 0);
            } else {
                // The malformed record never reaches the file; what came before it does.
                const QByteArray bytes = f.bytes();
                // The file holds whole 602-byte records only; no piece of the refused record is on
                // disk.
                QCOMPARE(bytes.size() % 602, 0);
                QCOMPARE(bytes.size() / 602, written);
            }
        }
    }

    // The folder does not exist, so Abrir cannot create the file. It throws code 0, and CodError
    // keeps that code.
    void fileThatCannotBeCreated()
    {
        Fixture f;
        f.w.NomFichero = f.dir.filePath(QStringLiteral("missing/folder/remesa.txt"));
        try {
            f.w.Abrir();
            QFAIL("opening did not fail");
        } catch (const SepaFileError &e) {
            QCOMPARE(e.code(), 0);
        }
        QCOMPARE(f.w.CodError, 0);
    }

    // Large files are gathered and written in blocks: every record must reach the file, once,
    // in order, whatever block it fell in.
    void manyDebitsAreWrittenInOrder()
    {
        Fixture f;
        constexpr int count = 6000; // several blocks in flight at once
        QList<Debit> debits(count);
        // References REF000000 to REF005999 let each record's place be checked. The amounts cycle
        // through 1 to 7 euros.
        for (int i = 0; i < count; ++i) {
            debits[i].reference = QStringLiteral("REF%1").arg(i, 6, 10, QLatin1Char('0'));
            debits[i].amount = 1 + i % 7;
        }
        f.file(debits);
        const QList<QByteArray> records = f.records();
        // The 6000 debit records plus 01, 02, 04, 05 and 99.
        QCOMPARE(records.size(), count + 5);
        for (int i = 0; i < count; ++i)
            QCOMPARE(QString::fromLatin1(records[2 + i].mid(10, 9)), debits[i].reference);
        QCOMPARE(records.last().left(2), QByteArray("99"));
        QCOMPARE(f.w.totalCents(), 2399700); // 857 rounds of 1 to 7 euros (28 each), then 1
        QCOMPARE(f.bytes().size(), (count + 5) * 602);
    }

    // A debit given at once (as the remittance file does) makes the same record, the same
    // messages and the same totals as one given through the properties.
    void debitGivenAtOnce_data()
    {
        // Each row is written both ways. "no mandate" adds the missing-data message. "bare" leaves
        // name, account and concept empty and gives a blank reference. The last row exercises
        // character conversion, cutting of the concept and a foreign country.
        QTest::addColumn<Debit>("debit");
        QTest::newRow("complete") << Debit();
        Debit noMandate;
        noMandate.mandate.clear();
        QTest::newRow("no mandate") << noMandate;
        Debit bare;
        bare.name.clear();
        bare.iban.clear();
        bare.text.clear();
        bare.reference = QStringLiteral("   ");
        QTest::newRow("no name, account or concept") << bare;
        Debit spanish;
        spanish.name = QStringLiteral("Íñigo Muñoz Pérez, Çàrrega");
        spanish.text = QString(150, u'z');
        spanish.country = QStringLiteral("PT");
        QTest::newRow("converted and cut") << spanish;
    }

    void debitGivenAtOnce()
    {
        QFETCH(Debit, debit);
        Fixture byProperties;
        byProperties.headers();
        byProperties.debit(debit);
        byProperties.finish();

        Fixture atOnce;
        atOnce.headers();
        const QStringView dot = u".";
        // The list follows the order of Fixture::debit: reference, mandate, name, three address
        // placeholders, country, IBAN, concept, amount. The last two members are left empty.
        atOnce.w.Adeudo({debit.reference, debit.mandate, debit.name, dot, dot, dot, debit.country, debit.iban,
                         debit.text, debit.amount, {}, {}});
        atOnce.finish();

        // Index 2 is the 03 debit record and index 4 is the 05 total record; the rest of each file
        // is the same fixture output.
        QCOMPARE(atOnce.records().value(2), byProperties.records().value(2));
        QCOMPARE(atOnce.records().value(4), byProperties.records().value(4));
        QCOMPARE(atOnce.messages, byProperties.messages);
        QCOMPARE(atOnce.w.NumAdeudos, 1);
        QCOMPARE(atOnce.w.totalCents(), byProperties.w.totalCents());
    }

    // /dev/full can be opened, but every write to it fails for lack of space. 3000 debits make
    // about 1.8 MB (3005 × 602 bytes), so the failure shows up while the file is being made, as
    // code 0, the same code as a file that cannot be opened.
    void writeFailureIsReported()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full to fill");
        Fixture f;
        f.w.NomFichero = QStringLiteral("/dev/full");
        try {
            f.file(QList<Debit>(3000));
            QFAIL("a file that could not be written was reported as made");
        } catch (const SepaFileError &e) {
            QCOMPARE(e.code(), 0);
        }
        QCOMPARE(f.w.CodError, 0);
    }

    // After the code 200 refusal the same writer is used again. With "\r\n" given back, a fresh
    // file through Abrir comes out as six normal records, so the refusal does not carry over.
    void lineEndChangedMidFile()
    {
        Fixture f;
        f.headers();
        f.debit(Debit());
        f.w.FinLinea = QString(1, u'\n');
        QVERIFY_THROWS_EXCEPTION(SepaFileError, f.debit(Debit()));
        QCOMPARE(f.w.CodError, 200);
        f.w.FinLinea = QString(1, u'\r') + u'\n'; // the usual terminator again, given anew
        f.file({Debit()});
        QCOMPARE(f.bytes().size(), 6 * 602);
    }

    // The second file() reopens the same path. The file is rewritten from the start (6 × 602
    // bytes, nothing appended) and the counts start again from zero.
    void reopeningStartsAgain()
    {
        Fixture f;
        f.file({Debit(), Debit()});
        f.file({Debit()});
        QCOMPARE(f.w.NumAdeudos, 1);
        QCOMPARE(f.bytes().size(), 6 * 602);
        // Position 20 of the 99 record is its 8-digit debit count, which reads one, not three.
        QCOMPARE(f.field(5, 20, 8), QStringLiteral("00000001"));
    }
};

QTEST_GUILESS_MAIN(TstNormaSepa)
#include "tst_normasepa.moc"
