#include "SepaXmlWriter.h"

#include "BankIds.h"

#include <QBuffer>
#include <QDebug>
#include <QSaveFile>
#include <QStringList>
#include <QXmlStreamWriter>
#include <cmath>

namespace quorvel {

namespace {

constexpr qint64 kMaxDebitCents = 99999999999LL; // 999 999 999,99: eleven digits

qint64 toCents(double amount) { return std::llround(amount * 100.0); }

// Output is handed to the device in blocks of about this many characters.
constexpr qsizetype kOutputBlock = 1 << 20;

// A text in the SEPA character set, trimmed and cut to its element's length.
QString sepa(const QString &text, int width)
{
    const char *table = sepaCharTable();
    QString out(qMin<qsizetype>(text.size(), width), Qt::Uninitialized);
    QChar *d = out.data();
    int k = 0;
    for (qsizetype i = 0, n = text.size(); i < n && k < width; ++i) {
        char32_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const char c = u < kSepaTableSize ? table[u] : sepaChar(u);
        if (k == 0 && c == ' ')
            continue;
        d[k++] = QLatin1Char(c);
    }
    while (k > 0 && d[k - 1] == u' ')
        --k;
    out.truncate(k);
    return out;
}

// Without blanks, upper-cased: "es91 2100 ..." is written ES912100...
QString cleanIban(const QString &iban)
{
    QString out(iban.size(), Qt::Uninitialized);
    QChar *d = out.data();
    qsizetype k = 0;
    for (QChar c : iban) {
        if (c.isSpace())
            continue;
        d[k++] = c.unicode() >= u'a' && c.unicode() <= u'z' ? QChar(c.unicode() - 32) : c;
    }
    out.truncate(k);
    return out;
}

bool ibanShapeOk(const QString &iban)
{
    // [A-Z]{2}[0-9]{2}[a-zA-Z0-9]{1,30}
    if (iban.size() < 5 || iban.size() > 34)
        return false;
    for (int i = 0; i < iban.size(); ++i) {
        const QChar c = iban.at(i);
        const bool upper = c.unicode() >= u'A' && c.unicode() <= u'Z';
        if (i < 2 ? !upper : i < 4 ? !EsNumerico(c) : !(EsAlfanumerico(c) || EsNumerico(c)))
            return false;
    }
    return true;
}

bool countryOk(const QString &code)
{
    return code.size() == 2 && code.at(0).unicode() >= u'A' && code.at(0).unicode() <= u'Z'
           && code.at(1).unicode() >= u'A' && code.at(1).unicode() <= u'Z';
}

// The stream writer hands its output over in many small pieces; it writes into a text buffer
// here, which goes to the device in large blocks.
class Xml
{
public:
    explicit Xml(QIODevice *device) : device(device), w(&buffer)
    {
        buffer.reserve(kOutputBlock + 64 * 1024);
        w.setAutoFormatting(true);
        w.setAutoFormattingIndent(2);
        device->write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    }

    bool flush(bool always = false)
    {
        if (buffer.size() < kOutputBlock && !always)
            return true;
        const QByteArray bytes = buffer.toUtf8();
        buffer.resize(0);
        return device->write(bytes) == bytes.size();
    }

    void open(const QString &name) { w.writeStartElement(name); }
    void close() { w.writeEndElement(); }
    void text(const QString &name, const QString &value) { w.writeTextElement(name, value); }
    void optional(const QString &name, const QString &value)
    {
        if (!value.isEmpty())
            text(name, value);
    }

    void address(const SepaAddress &a)
    {
        const QString country = a.country.trimmed().toUpper();
        if (!countryOk(country))
            return; // an address without its country is not a usable one
        // Town and country structured, the street as a free line: the hybrid form banks take.
        open(QStringLiteral("PstlAdr"));
        optional(QStringLiteral("PstCd"), sepa(a.postCode, 16));
        optional(QStringLiteral("TwnNm"), sepa(a.town, 35));
        optional(QStringLiteral("CtrySubDvsn"), sepa(a.province, 35));
        text(QStringLiteral("Ctry"), country);
        optional(QStringLiteral("AdrLine"), sepa(a.street, 70));
        close();
    }

    void agent(const QString &iban)
    {
        open(QStringLiteral("FinInstnId"));
        const QString bic = bicOfIban(iban);
        if (!bic.isEmpty()) {
            text(QStringLiteral("BIC"), bic);
        } else {
            open(QStringLiteral("Othr"));
            text(QStringLiteral("Id"), QStringLiteral("NOTPROVIDED"));
            close();
        }
        close();
    }

    void account(const QString &iban)
    {
        open(QStringLiteral("Id"));
        text(QStringLiteral("IBAN"), iban);
        close();
    }

    QIODevice *device;
    QString buffer;
    QXmlStreamWriter w;
};

} // namespace

QString sepaAmount(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

void SepaXmlWriter::check(const SepaRemittance &r)
{
    QStringList problems;
    bool amountProblem = false;
    if (sepa(r.name, 70).isEmpty())
        problems << QStringLiteral("Falta el nombre del acreedor");
    if (!ibanShapeOk(cleanIban(r.iban)))
        problems << QStringLiteral("La cuenta del acreedor no es un IBAN: %1").arg(r.iban);
    if (!r.collectionDate.isValid())
        problems << QStringLiteral("Falta la fecha de cobro");
    if (r.debits.isEmpty())
        problems << QStringLiteral("La remesa no tiene adeudos");
    for (int i = 0; i < r.debits.size(); ++i) {
        const SepaDebit &d = r.debits.at(i);
        const QString who = QStringLiteral("Adeudo %1 (%2): ").arg(i + 1).arg(d.name.trimmed());
        if (sepa(d.reference, 35).isEmpty())
            problems << who + QStringLiteral("falta la referencia del adeudo");
        if (sepa(d.mandate, 35).isEmpty())
            problems << who + QStringLiteral("falta la referencia del mandato");
        if (sepa(d.name, 70).isEmpty())
            problems << who + QStringLiteral("falta el nombre del titular");
        if (!ibanShapeOk(cleanIban(d.iban)))
            problems << who + QStringLiteral("la cuenta a domiciliar no es un IBAN: %1").arg(d.iban);
        const qint64 cents = toCents(d.amount);
        if (cents <= 0 || cents > kMaxDebitCents) {
            problems << who + QStringLiteral("el importe no es válido: %1").arg(d.amount, 0, 'f', 2);
            amountProblem = true;
        }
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
    check(r);
    // The whole message or nothing: a half-written file must never reach the bank.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw SepaFileError(ErrFile);
    writeMessage(r, &file);
    if (!file.commit())
        throw SepaFileError(ErrFile);
}

void SepaXmlWriter::write(const SepaRemittance &r, QIODevice *device)
{
    check(r);
    writeMessage(r, device);
}

void SepaXmlWriter::writeMessage(const SepaRemittance &r, QIODevice *device)
{
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QString taxId = AjustaCIF(r.taxId);
    const QString country = r.address.country.trimmed().isEmpty() ? QStringLiteral("ES") : r.address.country;
    const QString creditorId = DC_MOD_97_10(taxId, country, r.suffix);
    const QString creditorIban = cleanIban(r.iban);
    const QString name = sepa(r.name, 70);

    m_messageId =
        (QStringLiteral("PRE") + now.toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral("00") + taxId)
            .left(35);
    m_count = int(r.debits.size());
    m_totalCents = 0;
    for (const SepaDebit &d : r.debits)
        m_totalCents += toCents(d.amount);
    const QString count = QString::number(m_count);
    const QString sum = sepaAmount(m_totalCents);
    const QString collection = r.collectionDate.toString(Qt::ISODate);

    Xml x(device);
    bool written = true;
    x.w.writeDefaultNamespace(QStringLiteral("urn:iso:std:iso:20022:tech:xsd:pain.008.001.02"));
    x.open(QStringLiteral("Document"));
    x.open(QStringLiteral("CstmrDrctDbtInitn"));

    x.open(QStringLiteral("GrpHdr"));
    x.text(QStringLiteral("MsgId"), m_messageId);
    x.text(QStringLiteral("CreDtTm"), now.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")));
    x.text(QStringLiteral("NbOfTxs"), count);
    x.text(QStringLiteral("CtrlSum"), sum);
    x.open(QStringLiteral("InitgPty"));
    x.text(QStringLiteral("Nm"), name);
    x.open(QStringLiteral("Id"));
    x.open(QStringLiteral("OrgId"));
    x.open(QStringLiteral("Othr"));
    x.text(QStringLiteral("Id"), creditorId);
    x.close();
    x.close();
    x.close();
    x.close(); // InitgPty
    x.close(); // GrpHdr

    x.open(QStringLiteral("PmtInf"));
    x.text(QStringLiteral("PmtInfId"), (creditorId + r.collectionDate.toString(QStringLiteral("yyyyMMdd"))).left(35));
    x.text(QStringLiteral("PmtMtd"), QStringLiteral("DD"));
    x.text(QStringLiteral("NbOfTxs"), count);
    x.text(QStringLiteral("CtrlSum"), sum);
    x.open(QStringLiteral("PmtTpInf"));
    x.open(QStringLiteral("SvcLvl"));
    x.text(QStringLiteral("Cd"), QStringLiteral("SEPA"));
    x.close();
    x.open(QStringLiteral("LclInstrm"));
    x.text(QStringLiteral("Cd"), QStringLiteral("CORE"));
    x.close();
    x.text(QStringLiteral("SeqTp"), QStringLiteral("OOFF"));
    x.open(QStringLiteral("CtgyPurp"));
    x.text(QStringLiteral("Cd"), QStringLiteral("SUPP"));
    x.close();
    x.close(); // PmtTpInf
    x.text(QStringLiteral("ReqdColltnDt"), collection);
    x.open(QStringLiteral("Cdtr"));
    x.text(QStringLiteral("Nm"), name);
    x.address(r.address);
    x.close();
    x.open(QStringLiteral("CdtrAcct"));
    x.account(creditorIban);
    x.close();
    x.open(QStringLiteral("CdtrAgt"));
    x.agent(creditorIban);
    x.close();
    x.text(QStringLiteral("ChrgBr"), QStringLiteral("SLEV"));
    x.open(QStringLiteral("CdtrSchmeId"));
    x.open(QStringLiteral("Id"));
    x.open(QStringLiteral("PrvtId"));
    x.open(QStringLiteral("Othr"));
    x.text(QStringLiteral("Id"), creditorId);
    x.open(QStringLiteral("SchmeNm"));
    x.text(QStringLiteral("Prtry"), QStringLiteral("SEPA"));
    x.close();
    x.close();
    x.close();
    x.close();
    x.close(); // CdtrSchmeId

    for (const SepaDebit &d : r.debits) {
        const QString iban = cleanIban(d.iban);
        x.open(QStringLiteral("DrctDbtTxInf"));
        x.open(QStringLiteral("PmtId"));
        x.text(QStringLiteral("EndToEndId"), sepa(d.reference, 35));
        x.close();
        x.w.writeStartElement(QStringLiteral("InstdAmt"));
        x.w.writeAttribute(QStringLiteral("Ccy"), QStringLiteral("EUR"));
        x.w.writeCharacters(sepaAmount(toCents(d.amount)));
        x.w.writeEndElement();
        x.open(QStringLiteral("DrctDbtTx"));
        x.open(QStringLiteral("MndtRltdInf"));
        x.text(QStringLiteral("MndtId"), sepa(d.mandate, 35));
        x.text(QStringLiteral("DtOfSgntr"), collection); // as in the flat file: no signature date is kept
        x.close();
        x.close();
        x.open(QStringLiteral("DbtrAgt"));
        x.agent(iban);
        x.close();
        x.open(QStringLiteral("Dbtr"));
        x.text(QStringLiteral("Nm"), sepa(d.name, 70));
        x.address(d.address);
        x.close();
        x.open(QStringLiteral("DbtrAcct"));
        x.account(iban);
        x.close();
        const QString info = sepa(d.remittanceInfo, 140);
        if (!info.isEmpty()) {
            x.open(QStringLiteral("RmtInf"));
            x.text(QStringLiteral("Ustrd"), info);
            x.close();
        }
        x.close(); // DrctDbtTxInf
        written = x.flush() && written;
    }

    x.close(); // PmtInf
    x.close(); // CstmrDrctDbtInitn
    x.close(); // Document
    x.w.writeEndDocument();
    written = x.flush(true) && written;
    if (!written || x.w.hasError())
        throw SepaFileError(ErrFile);
}

} // namespace quorvel
