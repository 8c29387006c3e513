/*
 * Builds the fixed-width file of the 347 return: one type-1 record for the declarant, then one
 * type-2 record for each declared party, each padded to 500 characters and ended by CRLF. Record
 * places each field at its 1-based position and fills gaps with blanks, while fileText reduces
 * free text to the allowed characters. writeModelo347File runs modelo347, reads the declarant from
 * EMPRESA, builds the text and writes it through QSaveFile.
 */
#include "Modelo347File.h"

#include "base/TaxIdText.h"
#include "data/fb/Statement.h"

#include <QSaveFile>

#include <cstdlib>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr int kRecordLength = 500;

// Zero-pads on the left; a number wider than width keeps only its leftmost characters.
QByteArray digits(qint64 value, int width) { return QByteArray::number(value).rightJustified(width, '0', true); }

// A signed amount: blank or "N", then 13 digits of euros and 2 of cents.
QByteArray signedAmount(qint64 cents) { return QByteArray(1, cents < 0 ? 'N' : ' ') + digits(std::llabs(cents), 15); }

QByteArray blanks(int n) { return QByteArray(n, ' '); }

// Fields must be placed in increasing position order; each record is built once and ended with
// finished().
class Record
{
public:
    void add(const QByteArray &field) { m_text += field; }
    // Positions count from 1, as the design numbers them; a gap is blank.
    void at(int position, const QByteArray &field)
    {
        if (m_text.size() < position - 1)
            m_text += blanks(position - 1 - m_text.size());
        // Reached when the text already runs past the position, i.e. the previous field was too
        // wide or fields came out of order.
        if (m_text.size() != position - 1)
            throw std::logic_error("record fields out of order");
        m_text += field;
    }
    QByteArray finished()
    {
        // Pads the record to exactly 500 characters and throws if it is longer.
        at(kRecordLength + 1, QByteArray());
        return m_text + "\r\n";
    }

private:
    QByteArray m_text;
};

// Type, "347", year and tax id make 17 characters, so the next field goes at position 18.
QByteArray head(char type, int year, const QString &nif)
{
    return QByteArray(1, type) + "347" + digits(year, 4) + fileText(nif, 9);
}

} // namespace

QByteArray fileText(const QString &text, int width)
{
    QByteArray out;
    bool blank = true; // no leading or repeated blanks
    for (const QChar c : text.normalized(QString::NormalizationForm_C).toUpper()) {
        char ch = ' ';
        // Ñ and Ç are kept as their Latin-1 bytes.
        if (c == u'\u00D1' || c == u'\u00C7') { // Ñ and Ç are letters of the design
            ch = char(c.unicode());
        } else {
            // An accented letter is its plain letter.
            const char16_t u = QString(c).normalized(QString::NormalizationForm_D).at(0).unicode();
            if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'&' || u == u'-' || u == u'.' ||
                u == u',' || u == u'\'')
                ch = char(u);
        }
        if (ch == ' ' && blank)
            continue;
        blank = ch == ' ';
        out += ch;
    }
    // Trims a trailing blank, then pads or truncates to width.
    while (out.endsWith(' '))
        out.chop(1);
    return out.leftJustified(width, ' ', true);
}

Declarant347 companyDeclarant(fb::Connection &connection, int year)
{
    fb::Statement st(connection, QStringLiteral("SELECT CIF, NOMBRE, TELEFONO FROM EMPRESA"));
    st.execute();
    Declarant347 d;
    // With no EMPRESA row the tax id stays empty and modelo347File throws.
    if (st.fetch()) {
        d.nif = spanishTaxIdKey(st.value(0).toString());
        d.name = st.value(1).toString();
        for (const QChar c : st.value(2).toString())
            if (c.isDigit() && d.phone.size() < 9)
                d.phone += c;
        d.contact = d.name;
    }
    st.close();
    // Always 13 characters, e.g. year 2023 gives 3472023000001.
    d.declarationNumber =
        QStringLiteral("347") + QString::number(year).rightJustified(4, QLatin1Char('0')) + QStringLiteral("000001");
    return d;
}

QByteArray modelo347File(const Declarant347 &declarant, const Modelo347Result &result)
{
    const QString nif = spanishTaxIdKey(declarant.nif);
    if (nif.size() != 9)
        throw std::invalid_argument("declarant without a tax id");
    QByteArray file;

    Record one;
    one.add(head('1', result.year, nif));
    one.at(18, fileText(declarant.name, 40));
    one.at(58, "T");
    // An empty phone parses as 0 and is written as nine zeros.
    one.at(59, digits(declarant.phone.toLongLong(), 9));
    one.at(68, fileText(declarant.contact, 40));
    one.at(108, fileText(declarant.declarationNumber, 13));
    one.at(123, digits(0, 13)); // no earlier declaration: neither complementary nor substitute
    one.at(136, digits(result.declared.size(), 9));
    one.at(145, signedAmount(result.totalCents()));
    one.at(161, digits(0, 9));    // properties let
    one.at(170, signedAmount(0)); // their rents
    file += one.finished();

    for (const Party347 &p : result.declared) {
        Record two;
        two.add(head('2', result.year, nif));
        two.at(18, fileText(p.nif, 9));
        two.at(36, fileText(p.name, 40));
        two.at(76, "D");
        two.at(77, digits(p.province, 2));
        two.at(82, QByteArray(1, p.key));
        two.at(83, signedAmount(p.cents));
        // modelo347 leaves cashCents at 0 unless it is above the cash threshold.
        two.at(101, digits(p.cashCents, 15));
        two.at(116, signedAmount(0)); // transfers of property subject to VAT
        // The year of the cash payments goes in only when there are cash payments.
        two.at(132, digits(p.cashCents > 0 ? result.year : 0, 4));
        for (int q = 0; q < 4; ++q) {
            // Quarter q starts at 136 + 32q, followed 16 positions later by a zero amount; q = 3
            // ends at 263.
            two.at(136 + 32 * q, signedAmount(p.quarterCents[q]));
            two.at(152 + 32 * q, signedAmount(0));
        }
        two.at(284, signedAmount(0)); // operations under the cash-accounting scheme
        file += two.finished();
    }
    return file;
}

Modelo347Result writeModelo347File(fb::Connection &connection, int year, const QString &path)
{
    const Modelo347Result result = modelo347(connection, year);
    const QByteArray text = modelo347File(companyDeclarant(connection, year), result);
    QSaveFile f(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves any earlier file in
    // place.
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit())
        throw std::runtime_error(
            QStringLiteral("no se puede escribir «%1»: %2").arg(path, f.errorString()).toStdString());
    return result;
}

} // namespace quorvel
