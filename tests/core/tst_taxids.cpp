// Checks of Spanish tax ids, EU VAT numbers and IBANs. Every row's "valid" column is what
// python-stdnum 1.18 says of the same text (es.nif, eu.vat, iban.is_valid), so the program and
// that reference agree on valid and invalid ids alike.
#include "core/TaxIds.h"

#include <QtTest>

using namespace quorvel;

Q_DECLARE_METATYPE(quorvel::IdState)

class TstTaxIds : public QObject
{
    Q_OBJECT

private slots:
    void nif_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<IdState>("state");
        const auto row = [](const char *id, bool valid, IdState state) {
            QTest::newRow(id) << QString::fromLatin1(id) << valid << state;
        };
        row("12345678Z", true, IdState::Valid);
        row("12345678-z", true, IdState::Valid); // typed with a dash, small letter
        row("ES12345678Z", true, IdState::Valid);
        row("00000000T", true, IdState::Valid);
        row("99999999R", true, IdState::Valid);
        row("12345678A", false, IdState::BadCheck);
        row("X1234567L", true, IdState::Valid); // NIE: X counts as 0
        row("Y1234567X", true, IdState::Valid); // Y as 1
        row("Z1234567R", true, IdState::Valid); // Z as 2
        row("X1234567T", false, IdState::BadCheck);
        row("K1234567L", true, IdState::Valid);
        row("M1234567L", true, IdState::Valid);
        row("B12345674", true, IdState::Valid); // CIF with digit control
        row("A58818501", true, IdState::Valid);
        row("A5881850A", true, IdState::Valid); // the same body with the letter form
        row("J99216582", true, IdState::Valid);
        row("J99216583", false, IdState::BadCheck);
        row("Q2826000H", true, IdState::Valid);
        row("Q2826000 8", true, IdState::Valid);
        row("P2807900B", true, IdState::Valid);
        row("1234567Z", false, IdState::BadForm);   // a digit short
        row("123456789", false, IdState::BadCheck); // last must be a letter
        row("O1234567L", false, IdState::BadForm);  // no body uses O
        row("I1234567J", false, IdState::BadForm);
        row("B1234567", false, IdState::BadForm);
        row("ABCDEFGHI", false, IdState::BadForm);
    }
    void nif()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QFETCH(IdState, state);
        const IdVerdict v = checkNif(id);
        QCOMPARE(v.isValid(), valid);
        QCOMPARE(v.state, state);
        QCOMPARE(v.isWrong(), !valid);
    }

    // Foreign numbers: the form of the country is checked; a number of the right form is kept
    // as unchecked (never called valid), and one stdnum refuses for its form is refused too.
    void vat_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("country");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<IdState>("state");
        const auto row = [](const char *id, const char *country, bool valid, IdState state) {
            QTest::newRow(id) << QString::fromLatin1(id) << QString::fromLatin1(country) << valid << state;
        };
        row("DE136695976", "", true, IdState::Unchecked);
        row("DE13669597", "", false, IdState::BadForm);
        row("FR40303265045", "", true, IdState::Unchecked);
        row("NL004495445B01", "", true, IdState::Unchecked);
        row("NL004495445A01", "", false, IdState::BadForm);
        row("ATU13585627", "", true, IdState::Unchecked);
        row("AT13585627", "", false, IdState::BadForm);
        row("BE0411905847", "", true, IdState::Unchecked);
        row("BE2411905847", "", false, IdState::BadForm);
        row("IT00743110157", "", true, IdState::Unchecked);
        row("PT501964843", "", true, IdState::Unchecked);
        row("PL5260250274", "", true, IdState::Unchecked);
        row("EL094259216", "", true, IdState::Unchecked);
        row("GR094259216", "", true, IdState::Unchecked); // Greece by its ISO code
        row("SE556188840401", "", true, IdState::Unchecked);
        row("SE5561888404", "", false, IdState::BadForm);
        row("IE6388047V", "", true, IdState::Unchecked);
        row("LU15027442", "", true, IdState::Unchecked);
        row("CZ25123891", "", true, IdState::Unchecked);
        row("ESB12345674", "", true, IdState::Valid); // Spanish numbers get the full check
        row("ESB12345675", "", false, IdState::BadCheck);
        row("136695976", "DE", true, IdState::Unchecked); // prefix left out, country known
        row("13669597", "DE", false, IdState::BadForm);
    }
    void vat()
    {
        QFETCH(QString, id);
        QFETCH(QString, country);
        QFETCH(bool, valid);
        QFETCH(IdState, state);
        const IdVerdict v = checkVatNumber(id, country);
        QCOMPARE(v.state, state);
        QCOMPARE(v.isWrong(), !valid);
    }

    // The party's own country decides which check applies; outside the EU nothing is known.
    void taxIdByCountry()
    {
        QCOMPARE(checkTaxId(QStringLiteral("12345678Z"), QString()).state, IdState::Valid);
        QCOMPARE(checkTaxId(QStringLiteral("12345678A"), QStringLiteral("ES")).state, IdState::BadCheck);
        QCOMPARE(checkTaxId(QStringLiteral("136695976"), QStringLiteral("DE")).state, IdState::Unchecked);
        QCOMPARE(checkTaxId(QStringLiteral("ABC-123"), QStringLiteral("US")).state, IdState::Unchecked);
        QCOMPARE(checkTaxId(QStringLiteral("  "), QStringLiteral("ES")).state, IdState::Empty);
    }

    void iban_data()
    {
        QTest::addColumn<QString>("iban");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<IdState>("state");
        const auto row = [](const char *iban, bool valid, IdState state) {
            QTest::newRow(iban) << QString::fromLatin1(iban) << valid << state;
        };
        row("ES9121000418450200051332", true, IdState::Valid);
        row("ES91 2100 0418 4502 0005 1332", true, IdState::Valid);
        row("es9121000418450200051332", true, IdState::Valid);
        row("ES9121000418450200051333", false, IdState::BadCheck);
        row("ES7921000418450200051332", false, IdState::BadCheck);
        row("ES912100041845020005133", false, IdState::BadForm);   // 23 characters
        row("ES4121000418990200051332", false, IdState::BadCheck); // IBAN digits right, account's wrong
        row("ES1000491500051234567892", false, IdState::BadCheck);
        row("DE89370400440532013000", true, IdState::Valid);
        row("DE89370400440532013001", false, IdState::BadCheck);
        row("GB29NWBK60161331926819", true, IdState::Valid);
        row("FR1420041010050500013M02606", true, IdState::Valid);
        row("MT84MALT011000012345MTLCAST001S", true, IdState::Valid); // 31 characters
        row("NO9386011117947", true, IdState::Valid);                 // 15, the shortest
        row("XX9121000418450200051332", false, IdState::BadForm);
    }
    void iban()
    {
        QFETCH(QString, iban);
        QFETCH(bool, valid);
        QFETCH(IdState, state);
        const IdVerdict v = checkIban(iban);
        QCOMPARE(v.state, state);
        QCOMPARE(v.isValid(), valid);
    }
};

QTEST_GUILESS_MAIN(TstTaxIds)
#include "tst_taxids.moc"
