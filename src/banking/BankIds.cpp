#include "BankIds.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel {

namespace {

// Code points below this are converted through a table (Latin-1 and the Latin extended letters).
constexpr char32_t kSepaTableSize = 0x250;

struct BicEntry
{
    const char *code;
    const char *bic;
};

// Spanish bank code (positions 5-8 of a Spanish IBAN) to BIC. Searched in this order; the first
// equal code wins.
constexpr BicEntry kBicTable[] = {
    {"0030", "ESPCESMMXXX"}, {"2100", "CAIXESBBXXX"}, {"0073", "OPENESMMXXX"}, {"0083", "RENBESMMXXX"},
    {"0122", "CITIES2XXXX"}, {"0186", "BFIVESBBXXX"}, {"0200", "PRVBESB1XXX"}, {"0224", "SCFBESMMXXX"},
    {"1545", "AGRIESMMXXX"}, {"0049", "BSCHESMMXXX"}, {"0036", "SABNESMMXXX"}, {"0086", "NORTESMMXXX"},
    {"0061", "BMARES2MXXX"}, {"0065", "BARCESMMXXX"}, {"0075", "POPUESMMXXX"}, {"0003", "BDEPESM1XXX"},
    {"0072", "PSTRESMMXXX"}, {"0216", "POHIESMMXXX"}, {"0229", "POPLESMMXXX"}, {"0233", "POPIESMMXXX"},
    {"1459", "PRABESMMXXX"}, {"0081", "BSABESBBXXX"}, {"0231", "DSBLESMMXXX"}, {"0093", "VALEESVVXXX"},
    {"0128", "BKBKESMMXXX"}, {"0182", "BBVAESMMXXX"}, {"0057", "BVADESMMXXX"}, {"0058", "BNPAESMMXXX"},
    {"0130", "CGDIESMMXXX"}, {"0136", "AREBESMMXXX"}, {"0149", "BNPAESMSXXX"}, {"0196", "WELAESMMXXX"},
    {"0219", "BMCEESMMXXX"}, {"0220", "FIOFESM1XXX"}, {"0227", "UNOEESM1XXX"}, {"0236", "LOYIESMMXXX"},
    {"1460", "CRESESMMXXX"}, {"1534", "KBLXESMMXXX"}, {"1544", "BACAESMMXXX"}, {"2107", "BBVAESMM107"},
    {"0198", "BCOEESMMXXX"}, {"0094", "BVALESMMXXX"}, {"0184", "BEDFESM1XXX"}, {"0188", "ALCLESMMXXX"},
    {"0235", "PICHESMMXXX"}, {"1490", "SELFESMMXXX"}, {"1491", "TRIOESMMXXX"}, {"3001", "BCOEESMM001"},
    {"3005", "BCOEESMM005"}, {"3007", "BCOEESMM007"}, {"3008", "BCOEESMM008"}, {"3009", "BCOEESMM009"},
    {"3016", "BCOEESMM016"}, {"3017", "BCOEESMM017"}, {"3018", "BCOEESMM018"}, {"3020", "BCOEESMM020"},
    {"3023", "BCOEESMM023"}, {"3059", "BCOEESMM059"}, {"3060", "BCOEESMM060"}, {"3063", "BCOEESMM063"},
    {"3067", "BCOEESMM067"}, {"3070", "BCOEESMM070"}, {"3076", "BCOEESMM076"}, {"3080", "BCOEESMM080"},
    {"3081", "BCOEESMM081"}, {"3085", "BCOEESMM085"}, {"3089", "BCOEESMM089"}, {"3096", "BCOEESMM096"},
    {"3098", "BCOEESMM098"}, {"3104", "BCOEESMM104"}, {"3111", "BCOEESMM111"}, {"3113", "BCOEESMM113"},
    {"3115", "BCOEESMM115"}, {"3116", "BCOEESMM116"}, {"3117", "BCOEESMM117"}, {"3127", "BCOEESMM127"},
    {"3130", "BCOEESMM130"}, {"3134", "BCOEESMM134"}, {"3138", "BCOEESMM138"}, {"3144", "BCOEESMM144"},
    {"3146", "CCCVESM1XXX"}, {"3150", "BCOEESMM150"}, {"3159", "BCOEESMM159"}, {"3162", "BCOEESMM162"},
    {"3166", "BCOEESMM166"}, {"3174", "BCOEESMM174"}, {"3187", "BCOEESMM187"}, {"3190", "BCOEESMM190"},
    {"3191", "BCOEESMM191"}, {"2000", "CECAESMMXXX"}, {"0125", "BAOFESM1XXX"}, {"0138", "BKOAES22XXX"},
    {"0211", "PROAESMMXXX"}, {"0487", "GBMNESMMXXX"}, {"1474", "CITIESMXXXX"}, {"1480", "VOWAES21XXX"},
    {"2010", "CECAESMM010"}, {"2017", "CECAESMM017"}, {"2031", "CECAESMM031"}, {"2043", "CECAESMM043"},
    {"2045", "CECAESMM045"}, {"2048", "CECAESMM048"}, {"2051", "CECAESMM051"}, {"2056", "CECAESMM056"},
    {"2066", "CECAESMM066"}, {"2080", "CAGLESMMXXX"}, {"2081", "CECAESMM081"}, {"2086", "CECAESMM086"},
    {"2096", "CSPAES2LXXX"}, {"2099", "CECAESMM099"}, {"2103", "UCJAES2MXXX"}, {"2104", "CSSOES2SXXX"},
    {"2105", "CECAESMM105"}, {"2013", "CESCESBBXXX"}, {"2038", "CAHMESMMXXX"}, {"0099", "AHCRESVVXXX"},
    {"0232", "INVLESMMXXX"}, {"2085", "CAZRES2ZXXX"}, {"2095", "BASKES2BXXX"}, {"0059", "MADRESMMXXX"},
    {"0237", "CSURES2CXXX"}, {"0133", "MIKBESB1XXX"}, {"3058", "CCRIES2AXXX"}, {"0046", "GALEES2GXXX"},
    {"0031", "ETCHES2GXXX"}, {"0078", "BAPUES22XXX"}, {"0160", "BOTKESMXXXX"}, {"0234", "CCOCESMMXXX"},
    {"1465", "INGDESMMXXX"}, {"1475", "CCSEESM1XXX"}, {"3025", "CDENESBBXXX"}, {"3029", "CCRIES2A029"},
    {"3035", "CLPEES2MXXX"}, {"3045", "CCRIES2A045"}, {"3084", "CVRVES2BXXX"}, {"3095", "CCRIES2A095"},
    {"3102", "BCOEESMM102"}, {"3105", "CCRIES2A105"}, {"3110", "BCOEESMM110"}, {"3112", "CCRIES2A112"},
    {"3118", "CCRIES2A118"}, {"3119", "CCRIES2A119"}, {"3121", "CCRIES2A121"}, {"3123", "CCRIES2A123"},
    {"3135", "CCRIES2A135"}, {"3137", "CCRIES2A137"}, {"3140", "BCOEESMM140"}, {"3152", "CCRIES2A152"},
    {"3157", "CCRIES2A157"}, {"3160", "CCRIES2A160"}, {"3165", "CCRIES2A165"}, {"3177", "BCOEESMM177"},
    {"3179", "CCRIES2A179"}, {"3183", "CASDESBBXXX"}, {"3186", "CCRIES2A186"}, {"3188", "CCRIES2A188"},
    {"9000", "ESPBESMMXXX"},
};

// Value of a letter or digit in ISO 7064 MOD 97-10 ("A" = 10 ... "Z" = 35), -1 for anything else.
int alnumValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 10;
    return -1;
}

bool isSepaAscii(char16_t u)
{
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    switch (u) {
    case u'/':
    case u'-':
    case u'?':
    case u':':
    case u'(':
    case u')':
    case u'.':
    case u',':
    case u'\'':
    case u'+':
    case u' ':
        return true;
    default:
        return false;
    }
}

char sepaCharSlow(char32_t ucs4)
{
    if (ucs4 < 0x80)
        return isSepaAscii(char16_t(ucs4)) ? char(ucs4) : ' ';
    // Accented letters, Ñ and Ç all decompose canonically into their plain letter plus a mark.
    if (QChar::decompositionTag(ucs4) == QChar::Canonical) {
        const QString d = QChar::decomposition(ucs4);
        if (!d.isEmpty()) {
            const char32_t base = d.at(0).unicode();
            if (base != ucs4)
                return sepaCharSlow(base);
        }
    }
    return ' ';
}

std::array<char, kSepaTableSize> makeSepaTable()
{
    std::array<char, kSepaTableSize> t{};
    for (char32_t c = 0; c < t.size(); ++c)
        t[c] = sepaCharSlow(c);
    return t;
}

// Small enough to be inlined where texts are converted in bulk.
inline const std::array<char, kSepaTableSize> &sepaTable()
{
    static const std::array<char, kSepaTableSize> table = makeSepaTable();
    return table;
}

} // namespace

bool EsNumerico(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

bool EsAlfanumerico(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

QString Trim(const QString &text) { return text.trimmed(); }

QString Replicate(QChar c, int count) { return count > 0 ? QString(count, c) : QString(); }

QString AjustaCIF(const QString &taxId)
{
    QString up = taxId.toUpper();
    if (up.isEmpty())
        up = QStringLiteral("0");
    QString out;
    out.reserve(up.size());
    for (QChar c : up) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z'))
            out += c;
    }
    return out;
}

QString Ajusta(const QString &text, const QString &mode, int width, QChar pad)
{
    const QString t = Trim(text);
    const QString fill = Replicate(pad, width - int(t.size()));
    const QString r = mode.toUpper() == QLatin1String("I") ? fill + t : t + fill;
    return r.size() > width ? r.left(qMax(width, 0)) : r;
}

QString DC_MOD_97_10(const QString &taxId, const QString &country, const QString &suffix)
{
    const QString code = suffix.isEmpty() ? QStringLiteral("000") : suffix;
    const QString s = (AjustaCIF(taxId) + country + QLatin1String("00")).toUpper();
    QString digits;
    digits.reserve(s.size() * 2);
    for (QChar c : s) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            digits += QString::number(c.unicode() - u'A' + 10);
        else
            digits += c;
    }
    bool ok = false;
    for (QChar c : digits)
        if (!EsNumerico(c))
            throw ConversionError(QStringLiteral("'%1' no es un valor entero válido").arg(digits).toStdString());
    const qint64 n = digits.toLongLong(&ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' no es un valor entero válido").arg(digits).toStdString());
    const int check = 98 - int(n % 97);
    return country + QStringLiteral("%1").arg(check, 2, 10, QLatin1Char('0')) + code + taxId;
}

const char *bicOfCode(QStringView bankCode)
{
    // Codes are four digits and each is in the table once, so an index by number answers what a
    // search in table order would.
    static const std::array<qint16, 10000> index = [] {
        std::array<qint16, 10000> ix;
        ix.fill(-1);
        for (int i = int(std::size(kBicTable)) - 1; i >= 0; --i)
            ix[QByteArray(kBicTable[i].code).toInt()] = qint16(i);
        return ix;
    }();
    if (bankCode.size() != 4)
        return nullptr;
    int n = 0;
    for (QChar c : bankCode) {
        if (!EsNumerico(c))
            return nullptr;
        n = n * 10 + (c.unicode() - u'0');
    }
    return index[n] < 0 ? nullptr : kBicTable[index[n]].bic;
}

QString GetBic(const QString &bankCode) { return QString::fromLatin1(bicOfCode(bankCode)); }

QString bicOfIban(const QString &iban) { return QString::fromLatin1(bicOfIbanRaw(iban)); }

const char *bicOfIbanRaw(QStringView iban)
{
    // Positions 5-8 are a Spanish bank code only in a Spanish IBAN.
    if (iban.size() < 8 || iban[0] != u'E' || iban[1] != u'S')
        return nullptr;
    return bicOfCode(iban.mid(4, 4));
}

int bicTableSize() { return int(std::size(kBicTable)); }
QString bicTableCode(int index) { return QString::fromLatin1(kBicTable[index].code); }
QString bicTableBic(int index) { return QString::fromLatin1(kBicTable[index].bic); }

namespace {

// Digit by digit, carrying the remainder r: it never exceeds what an int holds.
int mod97From(int r, QStringView alnum)
{
    // The digits are gathered in 64 bits and reduced only before they could overflow: a division
    // a character costs more than the rest of checking an IBAN.
    quint64 acc = quint64(r);
    for (QChar c : alnum) {
        const int v = alnumValue(c);
        if (v < 0)
            return -1;
        acc = v >= 10 ? acc * 100 + quint64(v) : acc * 10 + quint64(v);
        if (acc >= (quint64(1) << 56))
            acc %= 97;
    }
    return int(acc % 97);
}

} // namespace

int mod97(const QString &alnum) { return mod97From(0, alnum); }

bool isValidIban(const QString &iban)
{
    if (iban.size() < 5 || iban.size() > 34)
        return false;
    for (int i = 0; i < iban.size(); ++i) {
        const QChar c = iban.at(i);
        const bool upper = c.unicode() >= u'A' && c.unicode() <= u'Z';
        if (i < 2 ? !upper : i < 4 ? !EsNumerico(c) : !(upper || EsNumerico(c) || EsAlfanumerico(c)))
            return false;
    }
    // The first four characters moved to the end, without making the moved text.
    const int rest = mod97From(0, QStringView(iban).mid(4));
    return rest >= 0 && mod97From(rest, QStringView(iban).left(4)) == 1;
}

QString Generar_IBAN(const QString &country, const QString &account)
{
    if (Trim(account).isEmpty() || account.size() > 34)
        return QString();
    QString part = account;
    part.remove(QLatin1Char('-'));
    part = part.toUpper();

    QString kept;
    kept.reserve(part.size());
    for (QChar c : part)
        if (EsAlfanumerico(c) || EsNumerico(c))
            kept += c;
    if (kept.isEmpty())
        return QString();

    // Account fields only admit digits, so two leading letters and two digits mean somebody
    // typed the whole IBAN: keep it when it checks, never "repair" its check digits.
    if (kept.size() > 4 && EsAlfanumerico(kept.at(0)) && EsAlfanumerico(kept.at(1)) && EsNumerico(kept.at(2)) &&
        EsNumerico(kept.at(3)))
        return isValidIban(kept) ? kept : QString();

    const QString cc = Trim(country).isEmpty() ? QStringLiteral("ES") : Trim(country).toUpper();
    const int r = mod97(kept + cc + QLatin1String("00"));
    if (r < 0)
        return QString();
    return cc + QStringLiteral("%1").arg(98 - r, 2, 10, QLatin1Char('0')) + part;
}

namespace {

// The code point at p converted to the SEPA set; p moves past it (past both halves of a
// surrogate pair).
inline char takeSepaChar(const char16_t *&p, const char16_t *end, const char *table)
{
    char32_t u = *p++;
    if (u < kSepaTableSize)
        return table[u];
    if (QChar::isHighSurrogate(u) && p < end && QChar::isLowSurrogate(*p))
        u = QChar::surrogateToUcs4(char16_t(u), *p++);
    return sepaChar(u);
}

// Copies sixteen characters as they are when all of them are plain: letters, digits, blank and
// the punctuation SEPA admits, which convert to themselves. They are most of any reference,
// account or concept, so they are checked sixteen at a time where the processor can.
inline bool copyPlain16(const char16_t *p, char *out)
{
#if defined(__SSE2__)
    // Packing to bytes turns what is not Latin-1 into 0 or 0xFF, which are not plain either.
    const __m128i c = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)));
    // Bytes compare as signed: those from 0x80 are negative and fall outside every range.
    const auto in = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(char(high + 1))));
    };
    const auto is = [&c](char u) { return _mm_cmpeq_epi8(c, _mm_set1_epi8(u)); };
    const __m128i letter = in(_mm_or_si128(c, _mm_set1_epi8(0x20)), 'a', 'z');
    // ' ( ) + , - . / 0-9 : is the range from ' to : without *.
    const __m128i punctuationOrDigit = _mm_andnot_si128(is('*'), in(c, '\'', ':'));
    const __m128i plain = _mm_or_si128(_mm_or_si128(letter, punctuationOrDigit), _mm_or_si128(is(' '), is('?')));
    if (_mm_movemask_epi8(plain) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), c);
    return true;
#else
    Q_UNUSED(p);
    Q_UNUSED(out);
    return false; // the table does it
#endif
}

// Converts eight characters through the table when all of them are in it (one comparison
// for the eight).
inline bool convert8(const char16_t *p, char *out, const char *table)
{
    constexpr char16_t inTable = 0x200; // a power of two not above kSepaTableSize
    static_assert(inTable <= kSepaTableSize);
    if ((p[0] | p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]) >= inTable)
        return false;
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b)
        out[b] = table[p[b]];
    return true;
}

} // namespace

qsizetype toSepaField(QStringView text, char *out, qsizetype width)
{
    const char *table = sepaTable().data();
    if (text.size() == 1 && width > 0 && text[0].unicode() < kSepaTableSize) {
        // One character (a placeholder, an initial): no blocks to look for.
        const char c = table[text[0].unicode()];
        *out = c;
        return c == ' ' ? 0 : 1;
    }
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    char *o = out;
    char *const full = out + width;
    // The blanks it starts with are left out.
    while (p < end && o == out && o < full) {
        const char c = takeSepaChar(p, end, table);
        if (c != ' ')
            *o++ = c;
    }
    while (p < end && o < full) {
        // In blocks while they last, then one by one up to the next character that is not in
        // the table (a euro sign, a surrogate pair) or the end.
        const char16_t *const stop = p + std::min(end - p, full - o);
        const char16_t *const blocks = p;
        for (; stop - p >= 16 && copyPlain16(p, o); p += 16, o += 16) {
        }
        // A short rest after plain blocks: the last sixteen characters once more, overlapping
        // what is already written (with the same bytes) instead of one by one.
        if (const qsizetype rest = stop - p;
            rest > 0 && rest < 16 && p - blocks >= 16 && copyPlain16(stop - 16, o + rest - 16)) {
            p = stop;
            o += rest;
            continue;
        }
        for (; stop - p >= 8 && convert8(p, o, table); p += 8, o += 8) {
        }
        while (p < stop && *p < kSepaTableSize)
            *o++ = table[*p++];
        if (p < stop)
            *o++ = takeSepaChar(p, end, table);
    }
    return o - out;
}

char sepaChar(char32_t ucs4)
{
    const auto &t = sepaTable();
    return ucs4 < t.size() ? t[ucs4] : sepaCharSlow(ucs4);
}

qsizetype toSepaChars(QStringView text, char *out)
{
    const char *table = sepaTable().data();
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    char *o = out;
    while (p < end)
        *o++ = takeSepaChar(p, end, table);
    return o - out;
}

QString toSepaText(const QString &text)
{
    QVarLengthArray<char, 256> out(text.size());
    return QString::fromLatin1(out.data(), toSepaChars(text, out.data()));
}

} // namespace quorvel
