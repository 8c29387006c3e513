#include "SepaXmlWriter.h"

#include "BankIds.h"
#include "BlockWriter.h"

#include <QDebug>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace quorvel {

namespace {

constexpr qint64 kMaxDebitCents = 99999999999LL; // 999 999 999,99: eleven digits

qint64 toCents(double amount) { return std::llround(amount * 100.0); }

// Output is handed to the device in blocks of about this many bytes.
constexpr qsizetype kOutputBlock = 1024 * 1024;

// A short text that XML needs no escaping for, in storage of a fixed size. The message writer
// copies the whole storage (a copy of fixed size, made without a call) and keeps the text.
template <qsizetype N> struct PlainText
{
    char data[N]; // only the first size bytes mean anything; left uninitialised on purpose
    qsizetype size = 0;

    bool isEmpty() const { return size == 0; }
    std::string_view view() const { return {data, size_t(size)}; }
};

// a-z as A-Z, anything else as it is.
char16_t asciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c; }
bool isLetter(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The longest text element of the message (the concept).
constexpr int kLongestText = 140;

// A text in the SEPA character set, trimmed and cut to its element's length. Made on the stack:
// a message of many debits allocates nothing for its texts.
class SepaText
{
public:
    SepaText(QStringView text, int width)
    {
        m_text.size = toSepaField(text, m_text.data, qMin(width, kLongestText));
        while (m_text.size > 0 && m_text.data[m_text.size - 1] == ' ')
            --m_text.size;
    }

    bool isEmpty() const { return m_text.isEmpty(); }
    const PlainText<kLongestText> &text() const { return m_text; }
    // Of the characters XML escapes, only the apostrophe is in the SEPA set.
    bool needsEscaping() const { return memchr(m_text.data, '\'', size_t(m_text.size)) != nullptr; }

private:
    PlainText<kLongestText> m_text;
};

// An IBAN as the message carries it: without blanks and upper-cased ("es91 2100 ..." is written
// ES912100...), valid when it has the shape [A-Z]{2}[0-9]{2}[A-Z0-9]{1,30}.
class Iban
{
public:
    static constexpr qsizetype kLongest = 34;

    explicit Iban(QStringView text)
    {
        for (const QChar c : text) {
            const char16_t u = asciiUpper(c.unicode());
            if (isLetter(u) || isDigit(u)) {
                if (m_text.size == kLongest)
                    return; // too long for an IBAN
                m_text.data[m_text.size++] = char(u);
            } else if (!c.isSpace()) {
                return; // not an IBAN whatever follows
            }
        }
        const char *t = m_text.data;
        m_valid = m_text.size >= 5 && isLetter(t[0]) && isLetter(t[1]) && isDigit(t[2]) && isDigit(t[3]);
    }

    bool isValid() const { return m_valid; }
    const PlainText<kLongest> &text() const { return m_text; }

    // The BIC of the bank of a Spanish IBAN, empty when unknown or foreign.
    PlainText<11> bic() const
    {
        PlainText<11> out;
        const char *t = m_text.data;
        if (m_text.size < 8 || t[0] != 'E' || t[1] != 'S')
            return out;
        const char16_t code[4] = {char16_t(t[4]), char16_t(t[5]), char16_t(t[6]), char16_t(t[7])};
        if (const char *bic = bicOfCode(QStringView(code, 4))) {
            memcpy(out.data, bic, sizeof out.data);
            out.size = sizeof out.data;
        }
        return out;
    }

private:
    PlainText<kLongest> m_text;
    bool m_valid = false;
};

// The ISO code of an address's country, upper-cased; empty when it is not two letters.
PlainText<2> countryCode(const QString &country)
{
    const QStringView trimmed = QStringView(country).trimmed();
    const bool ascii = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() < 0x80; });
    // Upper-casing beyond ASCII can change the length ("ß" is "SS"): that takes the long way.
    const QString upper = ascii ? QString() : country.trimmed().toUpper();
    const QStringView code = ascii ? trimmed : QStringView(upper);
    PlainText<2> out;
    if (code.size() != 2)
        return out;
    for (qsizetype i = 0; i < 2; ++i) {
        const char16_t c = asciiUpper(code[i].unicode());
        if (!isLetter(c))
            return out;
        out.data[i] = char(c);
    }
    out.size = 2;
    return out;
}

// An amount as ISO 20022 writes it: two decimals, dot separator.
PlainText<24> amountText(qint64 cents)
{
    // From the last digit backwards, then turned round.
    quint64 v = quint64(qMax<qint64>(cents, 0));
    char reversed[24];
    qsizetype n = 0;
    reversed[n++] = char('0' + v % 10);
    reversed[n++] = char('0' + v / 10 % 10);
    reversed[n++] = '.';
    v /= 100;
    do {
        reversed[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    PlainText<24> out;
    std::reverse_copy(reversed, reversed + n, out.data);
    out.size = n;
    return out;
}

// A date as ISO 8601 writes it.
PlainText<16> isoDate(const QDate &date)
{
    const QByteArray text = date.toString(Qt::ISODate).toLatin1();
    PlainText<16> out;
    out.size = qMin<qsizetype>(text.size(), sizeof out.data);
    memcpy(out.data, text.constData(), size_t(out.size));
    return out;
}

// The message written straight into a byte buffer, which goes to the device in large blocks:
// the message's structure is fixed, so a general XML writer buys nothing and costs most of the
// time on a large remittance. One element a line, indented two blanks a level.
//
// Markup is written from string literals as it is; everything else is text and escaped. open
// and close write a container's tags, line starts any other element's line.
class XmlOut
{
public:
    explicit XmlOut(QIODevice *device, BlockWriter *writer = nullptr) : m_device(device), m_writer(writer)
    {
        m_buffer.resize(kOutputBlock + kSlack);
        m_pos = m_buffer.data();
        *this << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    }

    int depth() const { return m_depth; }

    template <size_t N> XmlOut &operator<<(const char (&markup)[N])
    {
        room(N);
        memcpy(m_pos, markup, N - 1);
        m_pos += N - 1;
        return *this;
    }

    XmlOut &operator<<(std::string_view text)
    {
        room(6 * qsizetype(text.size())); // &apos; is the longest replacement
        for (const char c : text)
            escape(c);
        return *this;
    }

    XmlOut &operator<<(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        return *this << std::string_view(utf8.constData(), size_t(utf8.size()));
    }

    template <qsizetype N> XmlOut &operator<<(const PlainText<N> &text)
    {
        room(N);
        memcpy(m_pos, text.data, N);
        m_pos += text.size;
        return *this;
    }

    XmlOut &operator<<(const SepaText &text)
    {
        return text.needsEscaping() ? *this << text.text().view() : *this << text.text();
    }

    XmlOut &operator<<(const Iban &iban) { return *this << iban.text(); }

    XmlOut &line()
    {
        // A fixed run of blanks is copied and only the indentation kept: no call, no loop.
        static constexpr char blanks[] = "\n                                                               ";
        static_assert(sizeof blanks == 65);
        room(sizeof blanks);
        memcpy(m_pos, blanks, sizeof blanks);
        m_pos += 1 + 2 * qMin(m_depth, 31);
        return *this;
    }

    template <size_t N> void open(const char (&tag)[N])
    {
        line() << tag;
        ++m_depth;
    }

    template <size_t N> void close(const char (&tag)[N])
    {
        --m_depth;
        line() << tag;
    }

    // Hands the buffer to the device once it holds a block, or always.
    bool flush(bool always = false)
    {
        const qsizetype size = m_pos - m_buffer.constData();
        if (size < kOutputBlock && !always)
            return true;
        if (m_writer) {
            m_buffer = m_writer->exchange(std::move(m_buffer), size);
            m_pos = m_buffer.data();
            return true; // a failure is told when the writer finishes
        }
        m_pos = m_buffer.data();
        return m_device->write(m_buffer.constData(), size) == size;
    }

private:
    static constexpr qsizetype kSlack = 64 * 1024;

    void room(qsizetype bytes)
    {
        const qsizetype used = m_pos - m_buffer.constData();
        if (used + bytes > m_buffer.size()) {
            m_buffer.resize(2 * (used + bytes));
            m_pos = m_buffer.data() + used;
        }
    }

    void escape(char c)
    {
        switch (c) {
        case '&':
            put("&amp;");
            break;
        case '<':
            put("&lt;");
            break;
        case '>':
            put("&gt;");
            break;
        case '"':
            put("&quot;");
            break;
        case '\'':
            put("&apos;");
            break;
        default:
            *m_pos++ = c;
        }
    }

    template <size_t N> void put(const char (&entity)[N])
    {
        memcpy(m_pos, entity, N - 1);
        m_pos += N - 1;
    }

    QIODevice *m_device;
    BlockWriter *m_writer;
    QByteArray m_buffer;
    char *m_pos;
    int m_depth = 0;
};

// A text element; optional ones are left out when empty.
template <size_t N, size_t M, typename Text>
void element(XmlOut &x, const char (&open)[N], const Text &text, const char (&close)[M])
{
    x.line() << open << text << close;
}

template <size_t N, size_t M, typename Text>
void optionalElement(XmlOut &x, const char (&open)[N], const Text &text, const char (&close)[M])
{
    if (!text.isEmpty())
        element(x, open, text, close);
}

// A postal address at the current depth, hybrid in both versions: post code, town and province
// structured, the country, and the street as a free line. Without a town only the country is
// given (the writer refuses a debtor without one before it gets here).
void address(XmlOut &x, const SepaAddress &a)
{
    const PlainText<2> country = countryCode(a.country);
    if (country.isEmpty())
        return; // an address without its country is not a usable one
    x.open("<PstlAdr>");
    const SepaText town(a.town, 35);
    if (!town.isEmpty()) {
        optionalElement(x, "<PstCd>", SepaText(a.postCode, 16), "</PstCd>");
        element(x, "<TwnNm>", town, "</TwnNm>");
        optionalElement(x, "<CtrySubDvsn>", SepaText(a.province, 35), "</CtrySubDvsn>");
    }
    element(x, "<Ctry>", country, "</Ctry>");
    if (!town.isEmpty())
        optionalElement(x, "<AdrLine>", SepaText(a.street, 70), "</AdrLine>");
    x.close("</PstlAdr>");
}

void agent(XmlOut &x, const Iban &iban, bool v08)
{
    x.open("<FinInstnId>");
    if (const PlainText<11> bic = iban.bic(); !bic.isEmpty() && v08) {
        element(x, "<BICFI>", bic, "</BICFI>");
    } else if (!bic.isEmpty()) {
        element(x, "<BIC>", bic, "</BIC>");
    } else {
        x.open("<Othr>");
        x.line() << "<Id>NOTPROVIDED</Id>";
        x.close("</Othr>");
    }
    x.close("</FinInstnId>");
}

void account(XmlOut &x, const Iban &iban)
{
    x.open("<Id>");
    element(x, "<IBAN>", iban, "</IBAN>");
    x.close("</Id>");
}

} // namespace

QString sepaAmount(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

void SepaXmlWriter::check(const SepaRemittance &r)
{
    QStringList problems;
    bool amountProblem = false;
    if (SepaText(r.name, 70).isEmpty())
        problems << QStringLiteral("Falta el nombre del acreedor");
    if (!Iban(r.iban).isValid())
        problems << QStringLiteral("La cuenta del acreedor no es un IBAN: %1").arg(r.iban);
    if (!r.collectionDate.isValid())
        problems << QStringLiteral("Falta la fecha de cobro");
    if (r.debits.isEmpty())
        problems << QStringLiteral("La remesa no tiene adeudos");
    for (int i = 0; i < r.debits.size(); ++i) {
        prefetchAhead(r.debits, i);
        const SepaDebit &d = r.debits.at(i);
        const auto who = [&] {
            return d.invoice.isEmpty() ? QStringLiteral("Adeudo %1 (%2): ").arg(i + 1).arg(d.name.trimmed())
                                       : QStringLiteral("Factura %1 (%2): ").arg(d.invoice, d.name.trimmed());
        };
        // Only a text's first character that is not blank tells whether anything is left of it.
        if (SepaText(d.reference, 1).isEmpty())
            problems << who() + QStringLiteral("falta la referencia del adeudo");
        if (SepaText(d.mandate, 1).isEmpty())
            problems << who() + QStringLiteral("falta la referencia del mandato");
        if (SepaText(d.name, 1).isEmpty())
            problems << who() + QStringLiteral("falta el nombre del titular");
        if (!Iban(d.iban).isValid())
            problems << who() + QStringLiteral("la cuenta a domiciliar no es un IBAN: %1").arg(d.iban);
        const qint64 cents = toCents(d.amount);
        if (cents <= 0 || cents > kMaxDebitCents) {
            problems << who() + QStringLiteral("el importe no es válido: %1").arg(d.amount, 0, 'f', 2);
            amountProblem = true;
        }
        if (countryCode(d.address.country).isEmpty() || SepaText(d.address.town, 1).isEmpty())
            problems << who() + QStringLiteral("faltan la población o el país del deudor");
    }
    if (problems.isEmpty())
        return;
    const QString text = QStringLiteral("No se puede generar el fichero SEPA:\n\n") + problems.join(QLatin1Char('\n'));
    if (onMessage)
        onMessage(text);
    else
        qWarning().noquote() << text;
    throw SepaFileError(amountProblem && problems.size() == 1 ? ErrAmount : ErrData);
}

void SepaXmlWriter::write(const SepaRemittance &r, const QString &fileName)
{
    // The debits are checked as they are written (a refused message leaves no file); what
    // comes before them is checked here.
    if (SepaText(r.name, 70).isEmpty() || !Iban(r.iban).isValid() || !r.collectionDate.isValid() || r.debits.isEmpty())
        check(r);
    // The whole message or nothing: a half-written file must never reach the bank. The message
    // is written beside the target under a name of its own and takes the target's name only
    // when complete (a rename replaces the old file in one step). The disk is not waited for:
    // the file is handed to the bank at once, and after a crash it is simply made again.
    QFile file;
    QString partName;
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        partName =
            fileName + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        file.setFileName(partName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered) && !file.exists())
            break; // not a name clash: the folder cannot be written
    }
    if (!file.isOpen())
        throw SepaFileError(ErrFile);
    bool written = false;
    {
        BlockWriter blocks(file.handle());
        try {
            writeMessage(r, &file, &blocks);
        } catch (...) {
            blocks.finish();
            file.close();
            file.remove();
            throw;
        }
        written = blocks.finish();
    }
    file.close();
    if (!written || file.error() != QFileDevice::NoError ||
        ::rename(QFile::encodeName(partName).constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(partName);
        throw SepaFileError(ErrFile);
    }
}

void SepaXmlWriter::write(const SepaRemittance &r, QIODevice *device)
{
    check(r);
    writeMessage(r, device);
}

namespace {

void writeGroupHeader(XmlOut &x, const QString &messageId, const QDateTime &now, const QString &count,
                      const QString &sum, const SepaText &name, const QString &creditorId)
{
    x.open("<GrpHdr>");
    element(x, "<MsgId>", messageId, "</MsgId>");
    element(x, "<CreDtTm>", now.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")), "</CreDtTm>");
    element(x, "<NbOfTxs>", count, "</NbOfTxs>");
    element(x, "<CtrlSum>", sum, "</CtrlSum>");
    x.open("<InitgPty>");
    element(x, "<Nm>", name, "</Nm>");
    x.open("<Id>");
    x.open("<OrgId>");
    x.open("<Othr>");
    element(x, "<Id>", creditorId, "</Id>");
    x.close("</Othr>");
    x.close("</OrgId>");
    x.close("</Id>");
    x.close("</InitgPty>");
    x.close("</GrpHdr>");
}

void writePaymentType(XmlOut &x, const QString &sequenceType)
{
    x.open("<PmtTpInf>");
    x.open("<SvcLvl>");
    x.line() << "<Cd>SEPA</Cd>";
    x.close("</SvcLvl>");
    x.open("<LclInstrm>");
    x.line() << "<Cd>CORE</Cd>";
    x.close("</LclInstrm>");
    element(x, "<SeqTp>", sequenceType, "</SeqTp>");
    x.open("<CtgyPurp>");
    x.line() << "<Cd>SUPP</Cd>";
    x.close("</CtgyPurp>");
    x.close("</PmtTpInf>");
}

void writeCreditor(XmlOut &x, const SepaRemittance &r, const SepaText &name, const QString &creditorId, bool v08)
{
    const Iban iban(r.iban);
    x.open("<Cdtr>");
    element(x, "<Nm>", name, "</Nm>");
    address(x, r.address);
    x.close("</Cdtr>");
    x.open("<CdtrAcct>");
    account(x, iban);
    x.close("</CdtrAcct>");
    x.open("<CdtrAgt>");
    agent(x, iban, v08);
    x.close("</CdtrAgt>");
    x.line() << "<ChrgBr>SLEV</ChrgBr>";
    x.open("<CdtrSchmeId>");
    x.open("<Id>");
    x.open("<PrvtId>");
    x.open("<Othr>");
    element(x, "<Id>", creditorId, "</Id>");
    x.open("<SchmeNm>");
    x.line() << "<Prtry>SEPA</Prtry>";
    x.close("</SchmeNm>");
    x.close("</Othr>");
    x.close("</PrvtId>");
    x.close("</Id>");
    x.close("</CdtrSchmeId>");
}

// What makes a debit unusable for the bank; writing stops at the first one so that the whole
// remittance can be checked and reported (check()).
bool usableDebit(const SepaText &reference, const SepaText &mandate, const SepaText &name, const Iban &iban,
                 qint64 cents)
{
    return !reference.isEmpty() && !mandate.isEmpty() && !name.isEmpty() && iban.isValid() && cents > 0 &&
           cents <= kMaxDebitCents;
}

// A debtor's address: town and country at least.
bool usableAddress(const SepaAddress &a) { return !countryCode(a.country).isEmpty() && !SepaText(a.town, 1).isEmpty(); }

// One debit, at the depth of the payment information's children. Its layout is fixed, so the
// markup between the values is written as whole pieces, indentation included: the message is
// the same as element by element, at a fraction of the work. False when the debit is unusable;
// then the output is left incomplete.
bool writeDebit(XmlOut &x, const SepaDebit &d, const PlainText<16> &collection, bool v08)
{
    const Iban iban(d.iban);
    const SepaText reference(d.reference, 35);
    const SepaText mandate(d.mandate, 35);
    const SepaText name(d.name, 70);
    const qint64 cents = toCents(d.amount);
    if (!usableDebit(reference, mandate, name, iban, cents) || !usableAddress(d.address))
        return false;

    x << "\n      <DrctDbtTxInf>"
         "\n        <PmtId>"
         "\n          <EndToEndId>"
      << reference
      << "</EndToEndId>"
         "\n        </PmtId>"
         "\n        <InstdAmt Ccy=\"EUR\">"
      << amountText(cents)
      << "</InstdAmt>"
         "\n        <DrctDbtTx>"
         "\n          <MndtRltdInf>"
         "\n            <MndtId>"
      << mandate
      << "</MndtId>"
         "\n            <DtOfSgntr>";
    // Debits made before mandates were kept know no signature date: the collection date stands in.
    if (d.mandateSigned.isValid())
        x << isoDate(d.mandateSigned);
    else
        x << collection;
    x << "</DtOfSgntr>"
         "\n          </MndtRltdInf>"
         "\n        </DrctDbtTx>"
         "\n        <DbtrAgt>"
         "\n          <FinInstnId>";
    if (const PlainText<11> bic = iban.bic(); !bic.isEmpty() && v08)
        x << "\n            <BICFI>" << bic << "</BICFI>";
    else if (!bic.isEmpty())
        x << "\n            <BIC>" << bic << "</BIC>";
    else
        x << "\n            <Othr>"
             "\n              <Id>NOTPROVIDED</Id>"
             "\n            </Othr>";
    x << "\n          </FinInstnId>"
         "\n        </DbtrAgt>"
         "\n        <Dbtr>"
         "\n          <Nm>"
      << name << "</Nm>";
    if (const PlainText<2> country = countryCode(d.address.country); !country.isEmpty()) {
        // Hybrid: post code, town and province structured, the street as a free line.
        x << "\n          <PstlAdr>";
        if (const SepaText postCode(d.address.postCode, 16); !postCode.isEmpty())
            x << "\n            <PstCd>" << postCode << "</PstCd>";
        x << "\n            <TwnNm>" << SepaText(d.address.town, 35) << "</TwnNm>";
        if (const SepaText province(d.address.province, 35); !province.isEmpty())
            x << "\n            <CtrySubDvsn>" << province << "</CtrySubDvsn>";
        x << "\n            <Ctry>" << country << "</Ctry>";
        if (const SepaText street(d.address.street, 70); !street.isEmpty())
            x << "\n            <AdrLine>" << street << "</AdrLine>";
        x << "\n          </PstlAdr>";
    }
    x << "\n        </Dbtr>"
         "\n        <DbtrAcct>"
         "\n          <Id>"
         "\n            <IBAN>"
      << iban
      << "</IBAN>"
         "\n          </Id>"
         "\n        </DbtrAcct>";
    if (const SepaText info(d.remittanceInfo, 140); !info.isEmpty())
        x << "\n        <RmtInf>"
             "\n          <Ustrd>"
          << info
          << "</Ustrd>"
             "\n        </RmtInf>";
    x << "\n      </DrctDbtTxInf>";
    return true;
}

} // namespace

void SepaXmlWriter::writeMessage(const SepaRemittance &r, QIODevice *device, BlockWriter *writer)
{
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QString taxId = AjustaCIF(r.taxId);
    const QString country = r.address.country.trimmed().isEmpty() ? QStringLiteral("ES") : r.address.country;
    const QString creditorId = DC_MOD_97_10(taxId, country, r.suffix);
    const SepaText name(r.name, 70);

    m_messageId =
        (QStringLiteral("PRE") + now.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral("00") + taxId)
            .left(35);
    m_count = int(r.debits.size());
    m_totalCents = 0;
    for (const SepaDebit &d : r.debits)
        m_totalCents += toCents(d.amount);
    const QString count = QString::number(m_count);
    const QString sum = sepaAmount(m_totalCents);
    const PlainText<16> collection = isoDate(r.collectionDate);

    XmlOut x(device, writer);
    bool written = true;
    const bool v08 = version == Version::V08;
    if (v08)
        x.open("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.08\">");
    else
        x.open("<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.008.001.02\">");
    x.open("<CstmrDrctDbtInitn>");
    writeGroupHeader(x, m_messageId, now, count, sum, name, creditorId);

    // One payment information block per sequence type, the types in the order a mandate goes
    // through them; within a block the debits keep their order.
    static const QString kSequences[] = {QStringLiteral("FRST"), QStringLiteral("RCUR"), QStringLiteral("OOFF")};
    const qsizetype total = r.debits.size();
    QList<qsizetype> blocks[3];
    for (qsizetype i = 0; i < total; ++i) {
        const QString &type = r.debits.at(i).sequenceType;
        blocks[type == kSequences[0] ? 0 : type == kSequences[1] ? 1 : 2].append(i);
    }
    const bool single = blocks[0].size() == total || blocks[1].size() == total || blocks[2].size() == total;
    for (int b = 0; b < 3; ++b) {
        if (blocks[b].isEmpty() && !(b == 2 && total == 0))
            continue;
        qint64 blockCents = 0;
        for (const qsizetype i : std::as_const(blocks[b]))
            blockCents += toCents(r.debits.at(i).amount);
        x.open("<PmtInf>");
        QString blockId = creditorId + r.collectionDate.toString(QStringLiteral("yyyyMMdd"));
        if (!single)
            blockId += kSequences[b];
        element(x, "<PmtInfId>", blockId.left(35), "</PmtInfId>");
        x.line() << "<PmtMtd>DD</PmtMtd>";
        element(x, "<NbOfTxs>", single ? count : QString::number(blocks[b].size()), "</NbOfTxs>");
        element(x, "<CtrlSum>", single ? sum : sepaAmount(blockCents), "</CtrlSum>");
        writePaymentType(x, kSequences[b]);
        element(x, "<ReqdColltnDt>", collection, "</ReqdColltnDt>");
        writeCreditor(x, r, name, creditorId, v08);
        // The debit markup is written at a fixed depth (see writeDebit).
        Q_ASSERT(x.depth() == 3);
        for (const qsizetype i : std::as_const(blocks[b])) {
            prefetchAhead(r.debits, i);
            if (acceptDebit && !acceptDebit(i))
                throw SepaFileError(ErrData);
            if (!writeDebit(x, r.debits.at(i), collection, v08)) {
                check(r); // reports every problem of the remittance and refuses it
                throw SepaFileError(ErrData);
            }
            written = x.flush() && written;
        }
        x.close("</PmtInf>");
    }
    x.close("</CstmrDrctDbtInitn>");
    x.close("</Document>");
    x << "\n";
    if (!(x.flush(true) && written))
        throw SepaFileError(ErrFile);
}

} // namespace quorvel
