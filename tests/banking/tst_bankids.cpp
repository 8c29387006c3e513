// Bank identifiers: field filling, tax-id cleaning, creditor identifiers, IBANs, the BIC table
// and the character set of SEPA files.
#include "banking/BankIds.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

using namespace quorvel;

// Table-driven Qt tests. Each _data slot adds named rows, and the slot of the same name without
// the suffix runs once per row with the values fetched.
class TstBankIds : public QObject
{
    Q_OBJECT

private slots:
    // EsAlfanumerico is expected false for a digit, so it accepts letters only, and only
    // unaccented ASCII ones; ñ, blank and hyphen count as neither class.
    void characterClasses_data()
    {
        QTest::addColumn<QChar>("c");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("digit") << QChar(u'5') << true << false;
        QTest::newRow("upper") << QChar(u'Z') << false << true;
        QTest::newRow("lower") << QChar(u'a') << false << true;
        QTest::newRow("ñ is no plain letter") << QChar(u'ñ') << false << false;
        QTest::newRow("blank") << QChar(u' ') << false << false;
        QTest::newRow("hyphen") << QChar(u'-') << false << false;
    }

    void characterClasses()
    {
        QFETCH(QChar, c);
        QFETCH(bool, numeric);
        QFETCH(bool, alpha);
        QCOMPARE(EsNumerico(c), numeric);
        QCOMPARE(EsAlfanumerico(c), alpha);
    }

    // Replicate returns an empty string for a zero or negative count instead of failing.
    void trimAndReplicate()
    {
        QCOMPARE(Trim(QStringLiteral("  a b  ")), QStringLiteral("a b"));
        QCOMPARE(Replicate(u'0', 3), QStringLiteral("000"));
        QCOMPARE(Replicate(u'0', 0), QString());
        QCOMPARE(Replicate(u'0', -2), QString());
    }

    // Mode "I" pads in front and "D" pads behind, in either case. An unknown mode pads behind like
    // "D". The text is trimmed first. When it is longer than the width, its start is kept in every
    // mode: "ABCDEFG" at width 4 gives "ABCD" with "I" as with "D".
    void ajusta_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("width");
        QTest::addColumn<QChar>("pad");
        QTest::addColumn<QString>("expected");
        QTest::newRow("right-aligned zeros") << "12"
                                             << "I" << 5 << QChar(u'0') << "00012";
        QTest::newRow("mode is case-insensitive") << "12"
                                                  << "i" << 5 << QChar(u'0') << "00012";
        QTest::newRow("left cut keeps the start") << "ABCDEFG"
                                                  << "D" << 4 << QChar(u' ') << "ABCD";
        QTest::newRow("right cut keeps the start too") << "ABCDEFG"
                                                       << "I" << 4 << QChar(u' ') << "ABCD";
        QTest::newRow("trimmed before padding") << " x "
                                                << "D" << 3 << QChar(u'.') << "x..";
        QTest::newRow("empty text is all padding") << ""
                                                   << "D" << 4 << QChar(u' ') << "    ";
        QTest::newRow("exact width untouched") << "ABCD"
                                               << "I" << 4 << QChar(u'0') << "ABCD";
        QTest::newRow("unknown mode pads behind") << "7"
                                                  << "X" << 3 << QChar(u'0') << "700";
    }

    void ajusta()
    {
        QFETCH(QString, text);
        QFETCH(QString, mode);
        QFETCH(int, width);
        QFETCH(QChar, pad);
        QFETCH(QString, expected);
        QCOMPARE(Ajusta(text, mode, width, pad), expected);
    }

    // AjustaCIF keeps ASCII letters and digits, upper-cased, and drops everything else, including
    // accented letters such as Ñ. An empty input gives "0", not an empty string.
    void ajustaCif_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty gives 0") << ""
                                       << "0";
        QTest::newRow("punctuation and case") << "12.345.678-z"
                                              << "12345678Z";
        QTest::newRow("company with blanks") << " b-12.345.678 "
                                             << "B12345678";
        QTest::newRow("accented letter dropped") << "X1234567Ñ"
                                                 << "X1234567";
    }

    void ajustaCif()
    {
        QFETCH(QString, taxId);
        QFETCH(QString, expected);
        QCOMPARE(AjustaCIF(taxId), expected);
    }

    // The result is country, two check digits, the three-character business code ("000" when the
    // suffix is empty), then the tax id exactly as passed. The check digits depend on the cleaned
    // tax id and the country only. So suffix "001" still gives 97, and "b-12.345.678" gives the
    // same 97 as "B12345678".
    void creditorId_data()
    {
        QTest::addColumn<QString>("taxId");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        QTest::newRow("default business code") << "B12345678"
                                               << "ES"
                                               << ""
                                               << "ES97000B12345678";
        QTest::newRow("business code takes no part in the check") << "B12345678"
                                                                  << "ES"
                                                                  << "001"
                                                                  << "ES97001B12345678";
        QTest::newRow("demo company") << "B28765436"
                                      << "ES"
                                      << "000"
                                      << "ES87000B28765436";
        QTest::newRow("tax id kept as passed in") << "b-12.345.678"
                                                  << "ES"
                                                  << ""
                                                  << "ES97000b-12.345.678";
        QTest::newRow("personal tax id") << "12345678Z"
                                         << "ES"
                                         << ""
                                         << "ES58000"
                                            "12345678Z";
    }

    void creditorId()
    {
        QFETCH(QString, taxId);
        QFETCH(QString, country);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        // The returned id's first four characters, country plus check digits, feed the mod-97
        // check below.
        const QString id = DC_MOD_97_10(taxId, country, suffix);
        QCOMPARE(id, expected);
        // The check digits make the cleaned id, country and check a multiple of 97 plus one.
        QCOMPARE(mod97(AjustaCIF(taxId) + id.left(4)), 1);
    }

    void creditorIdTooLongForAnIntegerFails()
    {
        // 20 digits + "142800" cannot be read as a 64-bit integer.
        QVERIFY_THROWS_EXCEPTION(ConversionError,
                                 DC_MOD_97_10(QStringLiteral("12345678901234567890"), QStringLiteral("ES"), {}));
    }

    // Lookup is by exact string: "49" and " 0049" find nothing. A code not in the table gives an
    // empty string rather than failing.
    void getBic_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("bic");
        QTest::newRow("Santander") << "0049"
                                   << "BSCHESMMXXX";
        QTest::newRow("CaixaBank") << "2100"
                                   << "CAIXESBBXXX";
        QTest::newRow("last entry") << "9000"
                                    << "ESPBESMMXXX";
        QTest::newRow("first entry") << "0030"
                                     << "ESPCESMMXXX";
        QTest::newRow("leading zeros are significant") << "49"
                                                       << "";
        QTest::newRow("not in the table") << "1234"
                                          << "";
        QTest::newRow("blanks are not trimmed") << " 0049"
                                                << "";
    }

    void getBic()
    {
        QFETCH(QString, code);
        QFETCH(QString, bic);
        QCOMPARE(GetBic(code), bic);
    }

    // The table must hold 157 rows with 4-character codes and 11-character BICs, no code twice,
    // each row found again through GetBic. The second and last codes are pinned so that reordering
    // the table shows up.
    void bicTableShape()
    {
        QCOMPARE(bicTableSize(), 157);
        QSet<QString> codes;
        for (int i = 0; i < bicTableSize(); ++i) {
            QCOMPARE(bicTableCode(i).size(), 4);
            QCOMPARE(bicTableBic(i).size(), 11);
            codes.insert(bicTableCode(i));
            QCOMPARE(GetBic(bicTableCode(i)), bicTableBic(i));
        }
        QCOMPARE(codes.size(), 157);
        QCOMPARE(bicTableCode(1), QStringLiteral("2100"));
        QCOMPARE(bicTableCode(156), QStringLiteral("9000"));
    }

    void bicOfForeignIbanIsUnknown()
    {
        // The expected BIC is that of bank code 2100, the four digits following "ES91".
        QCOMPARE(bicOfIban(QStringLiteral("ES9121000418450200051332")), QStringLiteral("CAIXESBBXXX"));
        // "0036" is a Spanish bank code, but not in a Portuguese IBAN.
        QCOMPARE(bicOfIban(QStringLiteral("PT50003600000000000000000")), QString());
    }

    // Generar_IBAN drops blanks and separators from the typed account and treats an empty country
    // as ES. A full IBAN typed in is upper-cased and kept only when its check holds. Inputs left
    // with no digits, 35 digits or a failing check give an empty string.
    void iban_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed account, empty country") << ""
                                                      << "2100-0418-45-0200051332"
                                                      << "ES9121000418450200051332";
        QTest::newRow("typed account, Spain") << "ES"
                                              << "2100-0418-45-0200051332"
                                              << "ES9121000418450200051332";
        QTest::newRow("empty input mask") << "ES"
                                          << "    -    -  -          "
                                          << "";
        QTest::newRow("blank") << "ES"
                               << "   "
                               << "";
        QTest::newRow("35 characters") << "ES" << QString(35, u'1') << "";
        QTest::newRow("only symbols") << "ES"
                                      << "..//"
                                      << "";
        // The remainder here yields check digits 06, so the check is padded to two digits rather
        // than written as "6".
        QTest::newRow("small remainder gives a leading zero") << "ES"
                                                              << "0000-0000-00-0000000010"
                                                              << "ES0600000000000000000010";
        QTest::newRow("full IBAN typed, valid") << "ES"
                                                << "es91 2100 0418 4502 0005 1332"
                                                << "ES9121000418450200051332";
        QTest::newRow("full IBAN typed, wrong check") << "ES"
                                                      << "ES9221000418450200051332"
                                                      << "";
    }

    void iban()
    {
        QFETCH(QString, country);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        QCOMPARE(Generar_IBAN(country, account), expected);
    }

    // 3000 random 20-digit accounts from a fixed seed, so every run tests the same ones. Each IBAN
    // must be 24 characters, repeat the account unchanged after the check digits, have a check
    // between 02 and 98, and pass isValidIban. sawLeadingZero proves that the zero padding of the
    // check was reached at least once.
    void ibanCheckDigitsAlwaysHold()
    {
        QRandomGenerator rng(19143);
        bool sawLeadingZero = false;
        for (int i = 0; i < 3000; ++i) {
            QString ccc;
            for (int d = 0; d < 20; ++d)
                ccc += QChar(u'0' + rng.bounded(10));
            const QString typed = ccc.left(4) + u'-' + ccc.mid(4, 4) + u'-' + ccc.mid(8, 2) + u'-' + ccc.mid(10);
            const QString iban = Generar_IBAN(QStringLiteral("ES"), typed);
            QCOMPARE(iban.size(), 24);
            QCOMPARE(iban.mid(4), ccc);
            const int check = iban.mid(2, 2).toInt();
            QVERIFY2(check >= 2 && check <= 98, qPrintable(iban));
            QVERIFY2(isValidIban(iban), qPrintable(iban));
            sawLeadingZero |= iban.at(2) == u'0';
        }
        QVERIFY(sawLeadingZero);
    }

    // Marked letters lose their marks and the admitted symbols pass through. Every other character
    // becomes one blank, controls, ª, º and € included. A character outside the 16-bit range,
    // stored as two UTF-16 units, still gives a single blank.
    void sepaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("eñe and cedilla") << "Ñandú Çedilla ñç"
                                         << "Nandu Cedilla nc";
        QTest::newRow("accents and diaeresis") << "ÁÉÍÓÚ àèìòù Üü"
                                               << "AEIOU aeiou Uu";
        QTest::newRow("admitted symbols kept") << "/-?:().,'+ 09azAZ"
                                               << "/-?:().,'+ 09azAZ";
        QTest::newRow("others become blanks") << "a&b_c€d<e>f\"g;h"
                                              << "a b c d e f g h";
        QTest::newRow("ordinal and control") << "1ª\t2º"
                                             << "1  2 ";
        QTest::newRow("one blank per code point") << QString::fromUtf8("x\U0001F600y") << "x y";
    }

    // toSepaChars must write the same text as toSepaText into a caller's buffer as long as the
    // input, and return the number of bytes written.
    void sepaText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(toSepaText(text), expected);
        QByteArray chars(text.size(), '#');
        chars.truncate(toSepaChars(text, chars.data()));
        QCOMPARE(QString::fromLatin1(chars), expected);
    }

    // A field converts blocks of characters at a time; wherever a character falls in them, the
    // field must be the converted text without its leading blanks, cut to the width, and nothing
    // may be written past it.
    void sepaFieldMatchesTheConversion_data()
    {
        QTest::addColumn<QString>("text");
        const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"); // 40 characters
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks only") << QStringLiteral("  \t € ");
        QTest::newRow("leading blanks and converted blanks") << QStringLiteral(" €_ Ñandú") + plain;
        QTest::newRow("plain, longer than most widths") << plain;
        QTest::newRow("punctuation admitted") << QStringLiteral("/-?:().,'+ /-?:().,'+ 09azAZ");
        QTest::newRow("its neighbours, not admitted") << QString::fromLatin1("a!\"#$%&*;<=>@[\\]^_`{|}~\x7f\x01" "b");
        QTest::newRow("nul inside") << QStringLiteral("abc") + QChar(0) + plain;
        QTest::newRow("accents inside blocks") << QStringLiteral("Construcciones García y Cía, S.A. Íñigo Muñoz");
        QTest::newRow("table edge") << QStringLiteral("x\u01FF\u0200\u024F\u0250\u00FFy") + plain;
        QTest::newRow("euro sign at the end") << QStringLiteral("Comercial Quorvel Demo S.L. - Factura A-1 : 10,00 €");
        QTest::newRow("lone surrogates") << QStringLiteral("a") + QChar(0xD800) + plain + QChar(0xDC00);
        // The offsets straddle multiples of 8 and 16 (7/8, 15 to 17) and include the first
        // position, 31 and a spot near the end of the 40 characters.
        for (int at : {0, 1, 7, 8, 15, 16, 17, 31, 38}) {
            QString pair = plain;
            pair.insert(at, QString::fromUtf8("\U0001F600"));
            QTest::addRow("surrogate pair at %d", at) << pair;
        }
    }

    // For each width the expected field is toSepaText without leading blanks, cut to the width.
    // For example " €_ Ñandú" plus plain converts to four blanks then "Nandu…", and at width 7
    // gives "NanduAB". The 16 spare '#' bytes must be untouched after the written count.
    void sepaFieldMatchesTheConversion()
    {
        QFETCH(QString, text);
        for (int width : {1, 7, 8, 9, 15, 16, 17, 35, 70, 140}) {
            QString expected = toSepaText(text);
            while (expected.startsWith(u' '))
                expected.remove(0, 1);
            expected.truncate(width);
            QByteArray out(width + 16, '#');
            const qsizetype written = toSepaField(text, out.data(), width);
            QCOMPARE(QString::fromLatin1(out.left(written)), expected);
            QCOMPARE(out.mid(written), QByteArray(out.size() - written, '#'));
        }
    }

    // Every code unit below U+0300, plus a few beyond it, is placed at each position of a
    // 40-character text. The 64-byte buffer is wider than the text, so nothing is cut. The field
    // must be the text with that one position replaced by sepaChar's result. A blank landing at
    // position 0 is removed, as the field drops leading blanks.
    void sepaFieldEveryCharacterInEveryPlace()
    {
        const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
        QList<char16_t> units;
        for (char16_t u = 0; u < 0x300; ++u)
            units << u;
        units << u'€' << u'\u2019' << u'\uFB01' << u'\uFFFD' << u'\uFFFF';
        char out[64];
        for (const char16_t u : units) {
            // The single-unit conversion; the field must agree with it wherever the unit falls.
            const char converted = sepaChar(u);
            for (int at = 0; at < plain.size(); ++at) {
                QString text = plain;
                text[at] = QChar(u);
                QString expected = plain;
                expected[at] = QLatin1Char(converted);
                if (at == 0 && converted == ' ')
                    expected.remove(0, 1);
                const qsizetype written = toSepaField(text, out, 64);
                QCOMPARE(QString::fromLatin1(out, written), expected);
            }
        }
    }
};

// Runs without a GUI application object, as no test here creates widgets.
QTEST_GUILESS_MAIN(TstBankIds)
#include "tst_bankids.moc"
