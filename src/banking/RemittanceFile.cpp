#include "RemittanceFile.h"

#include "NormaSepaWriter.h"
#include "data/fb/Statement.h"

#include "BankIds.h"
#include "base/Texts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace quorvel {

namespace {

constexpr qint64 kMaxDebitCents = 99999999999LL; // eleven digits in cents

struct Lookups
{
    QHash<int, QString> countryIso; // PAISES by numeric key
    QHash<int, QString> provinceName;

    explicit Lookups(fb::Connection &c)
    {
        fb::Statement countries(c, QStringLiteral("SELECT ID, ISO2 FROM PAISES"));
        countries.execute();
        while (countries.fetch()) {
            bool ok = false;
            const int id = countries.value(0).toString().trimmed().toInt(&ok);
            if (ok && !countryIso.contains(id))
                countryIso.insert(id, countries.value(1).toString().trimmed().toUpper());
        }
        fb::Statement provinces(c, QStringLiteral("SELECT ID, DESCRIPCION FROM PROVINCIAS"));
        provinces.execute();
        while (provinces.fetch())
            provinceName.insert(provinces.value(0).toInt(), provinces.value(1).toString());
    }

    // Country keys are numbers kept as text ("724" and "0724" are the same country). A key that
    // is empty, not a number or unknown gives no country: the remittance is then refused, never
    // given a country by guess.
    QString iso(const QString &key) const
    {
        bool ok = false;
        const int id = key.trimmed().toInt(&ok);
        return ok && countryIso.contains(id) ? countryIso.value(id) : QString();
    }

    QString province(const QVariant &key) const
    {
        const int id = key.toInt();
        return id > 0 ? provinceName.value(id) : QString();
    }
};

QString text(const fb::Statement &st, int column) { return st.value(column).toString(); }

qint64 toCents(double amount) { return std::llround(amount * 100.0); }

bool byReference(const SepaDebit &a, const SepaDebit &b) { return a.reference < b.reference; }

// Whether anything is left of a text once converted to the characters banks admit.
bool hasSepaText(const QString &value)
{
    char first;
    return toSepaField(value, &first, 1) > 0 && first != ' ';
}

bool isCountryCode(const QString &code)
{
    return code.size() == 2 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

// An account as files carry it: upper case, no blanks.
QString normalisedAccount(const QString &account)
{
    QString out;
    out.reserve(account.size());
    for (const QChar c : account)
        if (!c.isSpace())
            out += c.toUpper();
    return out;
}

bool isNormalisedAccount(const QString &account)
{
    return std::none_of(account.begin(), account.end(), [](QChar c) {
        const char16_t u = c.unicode();
        if (u < 128) // the usual case, without the character tables
            return u == ' ' || (u >= '\t' && u <= '\r') || (u >= 'a' && u <= 'z');
        return c.isSpace() || c.isLower();
    });
}

// What is wrong with a country: empty when it is a two-letter code.
QString countryProblem(const SepaAddress &a)
{
    if (isCountryCode(a.country))
        return QString();
    const QString key = a.countryKey.trimmed();
    if (key.isEmpty() && a.country.trimmed().isEmpty())
        return QStringLiteral("falta el país");
    if (!key.isEmpty()) {
        bool number = false;
        key.toInt(&number);
        return number ? QStringLiteral("el país «%1» no está en la tabla de países").arg(key)
                      : QStringLiteral("el país «%1» no es una clave de país (debe ser un número)").arg(key);
    }
    return QStringLiteral("el país «%1» no es un código ISO de dos letras").arg(a.country);
}

QString ibanProblem(const QString &iban, const QString &whose)
{
    const QString n = isNormalisedAccount(iban) ? iban : normalisedAccount(iban);
    if (n.isEmpty())
        return QStringLiteral("falta %1").arg(whose);
    if (!isValidIban(n))
        return QStringLiteral("%1 «%2» no es un IBAN válido (dígitos de control o formato)").arg(whose, iban.trimmed());
    return QString();
}

} // namespace

QString sequenceTypeOf(const QString &mandateType, const QDate &lastUse, const QDate &collection)
{
    if (mandateType == QLatin1String("OOFF"))
        return QStringLiteral("OOFF");
    // Used on an earlier collection: a later debit. Otherwise the first, also when the same
    // remittance's file is written again after it was handed over.
    return lastUse.isValid() && collection.isValid() && lastUse < collection ? QStringLiteral("RCUR")
                                                                             : QStringLiteral("FRST");
}

QString debitReference(const QDate &invoiceDate, int invoiceId, const QString &stamp)
{
    return (invoiceDate.isValid() ? invoiceDate.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000")) +
           QStringLiteral("%1").arg(invoiceId, 10, 10, QLatin1Char('0')) + stamp;
}

int invoiceOfDebitReference(const QString &reference, QDate *invoiceDate)
{
    const QString r = reference.trimmed();
    if (r.size() != 33 || !std::all_of(r.begin(), r.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return 0;
    const QDate date = QDate::fromString(r.left(8), QStringLiteral("yyyyMMdd"));
    bool ok = false;
    const qint64 id = r.mid(8, 10).toLongLong(&ok);
    if (!ok || id <= 0 || id > std::numeric_limits<int>::max())
        return 0;
    if (invoiceDate)
        *invoiceDate = date;
    return int(id);
}

QString EnDeCrypt(const QString &taxId)
{
    return QString::fromLatin1(QCryptographicHash::hash(taxId.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
}

bool isValidCreditorSuffix(const QString &suffix)
{
    return suffix.size() == 3 &&
           std::all_of(suffix.begin(), suffix.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

SepaRemittance loadRemittance(fb::Connection &c, int remittanceId, const RemittanceFileOptions &options)
{
    const Lookups lookups(c);
    SepaRemittance r;

    fb::Statement rem(c, QStringLiteral("SELECT R.FECHA, R.SUFIJO, C.IBAN FROM REMESA R "
                                        "LEFT JOIN CUENTAS C ON C.ID = R.CUENTA WHERE R.ID = ?"));
    rem.bind(0, remittanceId);
    rem.execute();
    if (!rem.fetch())
        throw std::runtime_error(QStringLiteral("La remesa %1 no existe").arg(remittanceId).toStdString());
    r.collectionDate = rem.value(0).toDate();
    r.suffix = text(rem, 1).trimmed();
    r.iban = normalisedAccount(text(rem, 2));
    rem.close();

    fb::Statement emp(c, QStringLiteral("SELECT FIRST 1 NOMBRE, CIF, DOMICILIO, CDPOSTAL, POBLACION, PROVINCIA, PAIS "
                                        "FROM EMPRESA"));
    emp.execute();
    if (emp.fetch()) {
        r.name = text(emp, 0);
        r.taxId = text(emp, 1);
        r.address.street = text(emp, 2);
        r.address.postCode = text(emp, 3);
        r.address.town = text(emp, 4);
        r.address.province = lookups.province(emp.value(5));
        r.address.countryKey = text(emp, 6).trimmed();
        r.address.country = lookups.iso(r.address.countryKey);
    }
    emp.close();

    // The invoice's own address; the customer's when the invoice carries none. The invoice's
    // country; the customer's when the invoice has none.
    fb::Statement inv(c, QStringLiteral("SELECT V.ID, V.FECHA, V.NUMDOCU, V.NOMBRE, V.CUENTA, V.TOTAL, V.CIF, V.PAIS, "
                                        "V.DOMICILIO, V.CDPOSTAL, V.POBLACION, V.PROVINCIA, "
                                        "C.DOMICILIO, C.CDPOSTAL, C.POBLACION, C.PROVINCIA, C.PAIS, "
                                        "V.MANDATO, M.ID, M.F_FIRMA, M.ESTADO, M.TIPO, M.F_ULTIMO_USO "
                                        "FROM VENTAS V LEFT JOIN CLIENTES C ON C.ID = V.ORIGEN "
                                        "LEFT JOIN MANDATOS M ON M.REFERENCIA = V.MANDATO "
                                        "WHERE V.REMESA = ? AND V.TIPO = 'FV' ORDER BY V.ID"));
    inv.bind(0, remittanceId);
    inv.execute();
    const QDateTime now = options.clock ? options.clock() : QDateTime::currentDateTime();
    const QString stamp = now.toString(QStringLiteral("yyMMddhhmmsszzz"));
    while (inv.fetch()) {
        SepaDebit d;
        const int id = inv.value(0).toInt();
        const QDate date = inv.value(1).toDate();
        d.invoice = text(inv, 2).trimmed();
        d.name = text(inv, 3);
        d.iban = normalisedAccount(text(inv, 4));
        d.amount = inv.value(5).toDouble();
        const QString taxId = text(inv, 6);
        d.address.countryKey = text(inv, 7).trimmed();
        if (d.address.countryKey.isEmpty())
            d.address.countryKey = text(inv, 16).trimmed();
        d.address.country = lookups.iso(d.address.countryKey);
        const bool own = !(text(inv, 8).trimmed().isEmpty() && text(inv, 9).trimmed().isEmpty() &&
                           text(inv, 10).trimmed().isEmpty());
        const int base = own ? 8 : 12;
        d.address.street = text(inv, base);
        d.address.postCode = text(inv, base + 1);
        d.address.town = text(inv, base + 2);
        d.address.province = lookups.province(inv.value(base + 3));

        d.reference = debitReference(date, id, stamp);
        // The mandate the invoice was added with; before mandates were kept, the digest of the
        // customer's tax id, which is no mandate at all for a customer without one.
        const QString mandate = text(inv, 17).trimmed();
        if (!mandate.isEmpty()) {
            d.mandate = mandate;
            d.mandateSigned = inv.value(19).toDate();
            if (inv.isNull(18))
                d.mandateProblem = txt(4449).arg(mandate);
            else if (inv.value(20).toInt() != 0)
                d.mandateProblem = txt(4450).arg(mandate);
            d.sequenceType = sequenceTypeOf(text(inv, 21).trimmed(), inv.value(22).toDate(), r.collectionDate);
        } else if (!taxId.trimmed().isEmpty()) {
            d.mandate = EnDeCrypt(taxId);
        } else {
            d.mandateProblem = txt(4451);
        }
        d.remittanceInfo = r.name + QStringLiteral(" - ") + options.invoiceLabel + QLatin1Char(' ') + d.invoice +
                           QStringLiteral(" : ") + options.locale.toCurrencyString(d.amount, QString(), 2);
        r.debits.append(d);
    }
    std::stable_sort(r.debits.begin(), r.debits.end(), byReference);
    return r;
}

namespace {

bool isXml(SepaFormat format) { return format != SepaFormat::Norma1914; }

// What keeps the remittance's creditor part (the company, the account, the date) from a file a
// bank accepts.
QStringList headerProblems(const SepaRemittance &r, SepaFormat format)
{
    QStringList problems;
    const QString company = QStringLiteral("Empresa: ");
    if (!hasSepaText(r.name))
        problems << company + QStringLiteral("falta el nombre");
    const QString taxId = AjustaCIF(r.taxId);
    if (r.taxId.trimmed().isEmpty() || taxId == QLatin1String("0"))
        problems << company + QStringLiteral("falta el NIF/CIF");
    if (const QString p = countryProblem(r.address); !p.isEmpty())
        problems << company + p;
    else if (r.taxId.trimmed().size() > 0) {
        try {
            DC_MOD_97_10(taxId, r.address.country, QString());
        } catch (const ConversionError &) {
            problems << company + QStringLiteral("el NIF/CIF «%1» no sirve para el identificador de acreedor "
                                                 "(demasiado largo)")
                                      .arg(r.taxId.trimmed());
        }
    }
    if (isXml(format) && !hasSepaText(r.address.town))
        problems << company + txt(4452);
    if (!r.suffix.trimmed().isEmpty() && !isValidCreditorSuffix(r.suffix.trimmed()))
        problems
            << QStringLiteral("Remesa: el sufijo «%1» no es válido; deben ser tres cifras, de 000 a 999").arg(r.suffix);
    if (const QString p = ibanProblem(r.iban, QStringLiteral("la cuenta de la remesa")); !p.isEmpty())
        problems << QStringLiteral("Remesa: ") + p;
    if (!r.collectionDate.isValid())
        problems << QStringLiteral("Remesa: falta la fecha de cobro");
    return problems;
}

// An IBAN as files carry it (capitals and digits only, its shape) with its check digits right:
// isValidIban for a normalised account, in one pass and without a division a character.
bool isWrittenIban(const QString &iban)
{
    const qsizetype n = iban.size();
    if (n < 5 || n > 34)
        return false;
    const char16_t *p = reinterpret_cast<const char16_t *>(iban.constData());
    const auto upper = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    if (!upper(p[0]) || !upper(p[1]) || !digit(p[2]) || !digit(p[3]))
        return false;
    quint64 acc = 0;
    // The first four characters count after the rest.
    for (qsizetype k = 4; k < n + 4; ++k) {
        const char16_t c = p[k < n ? k : k - n];
        if (digit(c))
            acc = acc * 10 + (c - u'0');
        else if (upper(c))
            acc = acc * 100 + (c - u'A' + 10);
        else
            return false;
        if (acc >= (quint64(1) << 56))
            acc %= 97;
    }
    return acc % 97 == 1;
}

// Whether a debit can be written as it stands, asked of every debit as it is written: the quick
// form of debitProblems, which also finds a remittance not yet as its file carries it (an IBAN
// with blanks or small letters, debits out of reference order).
enum class DebitCheck { Usable, Refused, NotNormalised };

DebitCheck checkDebit(const SepaDebit &d, const SepaDebit *previous, SepaFormat format)
{
    if (previous) {
        const int order = QString::compare(previous->reference, d.reference);
        if (order > 0)
            return DebitCheck::NotNormalised;
        if (order == 0)
            return DebitCheck::Refused; // a repeated reference
    }
    if (!isWrittenIban(d.iban))
        return isNormalisedAccount(d.iban) ? DebitCheck::Refused : DebitCheck::NotNormalised;
    const qint64 cents = toCents(d.amount);
    const bool usable = d.mandateProblem.isEmpty() && hasSepaText(d.reference) && hasSepaText(d.mandate) &&
                        hasSepaText(d.name) && cents > 0 && cents <= kMaxDebitCents &&
                        isCountryCode(d.address.country) && (!isXml(format) || hasSepaText(d.address.town));
    return usable ? DebitCheck::Usable : DebitCheck::Refused;
}

// Everything wrong with one debit, in words; repeated tells whether its reference is another's.
QStringList debitProblems(const SepaDebit &d, bool repeated, SepaFormat format)
{
    QStringList wrong;
    if (!hasSepaText(d.reference))
        wrong << QStringLiteral("falta la referencia del adeudo");
    else if (repeated)
        wrong << QStringLiteral("la referencia del adeudo «%1» está repetida").arg(d.reference);
    if (!d.mandateProblem.isEmpty())
        wrong << d.mandateProblem;
    else if (!hasSepaText(d.mandate))
        wrong << QStringLiteral("falta la referencia del mandato");
    if (!hasSepaText(d.name))
        wrong << QStringLiteral("falta el nombre del titular");
    if (const QString p = ibanProblem(d.iban, QStringLiteral("la cuenta a domiciliar")); !p.isEmpty())
        wrong << p;
    const qint64 cents = toCents(d.amount);
    if (cents == 0)
        wrong << QStringLiteral("el importe es cero");
    else if (cents < 0)
        wrong << QStringLiteral("el importe es negativo (%1)").arg(d.amount, 0, 'f', 2);
    else if (cents > kMaxDebitCents)
        wrong << QStringLiteral("el importe es demasiado grande (%1)").arg(d.amount, 0, 'f', 2);
    if (const QString p = countryProblem(d.address); !p.isEmpty())
        wrong << p;
    else if (isXml(format) && !hasSepaText(d.address.town))
        wrong << QStringLiteral("falta la población del deudor (el fichero XML exige población y país)");
    return wrong;
}

} // namespace

QStringList remittanceProblems(const SepaRemittance &r, SepaFormat format)
{
    QStringList problems = headerProblems(r, format);
    // Sorted by reference (as files are written), a repeated reference is next to its twin.
    const bool sorted = std::is_sorted(r.debits.cbegin(), r.debits.cend(), byReference);
    QSet<QString> references;
    for (qsizetype i = 0; i < r.debits.size(); ++i) {
        const SepaDebit &d = r.debits.at(i);
        const bool repeated =
            sorted ? i > 0 && r.debits.at(i - 1).reference == d.reference : references.contains(d.reference);
        if (!sorted)
            references.insert(d.reference);
        const QStringList wrong = debitProblems(d, repeated, format);
        if (wrong.isEmpty())
            continue;
        const QString who =
            d.invoice.isEmpty() ? QStringLiteral("Adeudo %1").arg(i + 1) : QStringLiteral("Factura %1").arg(d.invoice);
        const QString name = d.name.trimmed();
        problems << who + (name.isEmpty() ? QString() : QStringLiteral(" (") + name + QLatin1Char(')')) +
                        QStringLiteral(": ") + wrong.join(QStringLiteral("; "));
    }
    return problems;
}

SepaRemittance normalisedRemittance(const SepaRemittance &remittance)
{
    SepaRemittance r = remittance;
    if (!isNormalisedAccount(r.iban))
        r.iban = normalisedAccount(r.iban);
    for (SepaDebit &d : r.debits)
        if (!isNormalisedAccount(d.iban))
            d.iban = normalisedAccount(d.iban);
    if (!std::is_sorted(r.debits.cbegin(), r.debits.cend(), byReference))
        std::stable_sort(r.debits.begin(), r.debits.end(), byReference);
    return r;
}

namespace {

// A debit that cannot be written: the file is discarded and the whole remittance reported.
struct DebitRefused
{
};
// A remittance to be normalised before it is written: the file is discarded and made again.
struct NotNormalised
{
};

// Checks a debit as it is about to be written.
void admit(const QList<SepaDebit> &debits, qsizetype i, SepaFormat format)
{
    switch (checkDebit(debits.at(i), i > 0 ? &debits.at(i - 1) : nullptr, format)) {
    case DebitCheck::Usable:
        return;
    case DebitCheck::Refused:
        throw DebitRefused();
    case DebitCheck::NotNormalised:
        throw NotNormalised();
    }
}

SepaFileError refusedRemittance(const SepaRemittance &r, SepaFormat format)
{
    const QStringList problems = remittanceProblems(r, format);
    return SepaFileError(SepaXmlWriter::ErrData,
                         QStringLiteral("No se genera el fichero; la remesa tiene %1 %2:\n")
                                 .arg(problems.size())
                                 .arg(problems.size() == 1 ? QStringLiteral("problema") : QStringLiteral("problemas")) +
                             problems.join(QLatin1Char('\n')));
}

// A name of our own beside fileName for the file while it is written.
QString partName(const QString &fileName)
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString name =
            fileName + QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!QFileInfo::exists(name))
            return name;
    }
    throw SepaFileError(TOrvNormaSEPA::ErrFile,
                        QStringLiteral("No se puede crear un fichero temporal junto a %1").arg(fileName));
}

RemittanceFileResult writeFlat(const SepaRemittance &r, const QString &fileName, const RemittanceFileOptions &options)
{
    TOrvNormaSEPA w;
    // Any message of the writer means a field it had to mark as missing: such a file is refused.
    QStringList messages;
    w.onMessage = [&](const QString &m) {
        messages << m;
        if (options.onMessage)
            options.onMessage(m);
    };
    const QDateTime now = options.clock ? options.clock() : QDateTime::currentDateTime();
    w.clock = [now] { return now.time(); };

    // Written under a name of its own and renamed when complete: a half-made file never takes
    // the place of the one asked for.
    const QString part = partName(fileName);
    struct Cleanup
    {
        QString name;
        ~Cleanup()
        {
            if (!name.isEmpty())
                QFile::remove(name);
        }
    } cleanup{part};

    w.NomFichero = part;
    w.Abrir();

    w.Sufijo = r.suffix.trimmed();
    w.NifPresentador = r.taxId;
    w.FechaCreacion = now.date(); // the moment the file is made
    w.NomPresentador = r.name;
    w.PaisPresentador = r.address.country;
    w.EntidadPresentador = r.iban.mid(4, 4);
    w.OficinaPresentador = r.iban.mid(8, 4);
    w.CabeceraPresentador();

    w.FechaCobro = r.collectionDate;
    w.NomOrdenante = r.name;
    w.DirOrdenante1 = r.address.street;
    w.DirOrdenante2 = r.address.postCode + QStringLiteral(" - ") + r.address.town;
    w.DirOrdenante3 = r.address.province;
    w.PaisOrdenante = r.address.country;
    w.CuentaOrdenante = r.iban;
    w.CabeceraAcreedor();

    // The layout's debtor address is left as a placeholder; the XML message carries it.
    const QStringView placeholder = u".";
    for (qsizetype i = 0; i < r.debits.size(); ++i) {
        prefetchAhead(r.debits, i);
        const SepaDebit &d = r.debits.at(i);
        admit(r.debits, i, SepaFormat::Norma1914);
        w.Adeudo({d.reference, d.mandate, d.name, placeholder, placeholder, placeholder, d.address.country, d.iban,
                  d.remittanceInfo, d.amount, d.mandateSigned, d.sequenceType});
    }
    w.TotalesAcreedor();
    w.Cerrar();
    if (!messages.isEmpty())
        throw SepaFileError(SepaXmlWriter::ErrData, messages.join(QLatin1Char('\n')));
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(fileName).constData()) != 0)
        throw SepaFileError(TOrvNormaSEPA::ErrFile, QStringLiteral("No se puede dar al fichero el nombre %1: %2")
                                                        .arg(fileName, QString::fromLocal8Bit(strerror(errno))));
    cleanup.name.clear();
    return {w.NumAdeudos, w.totalCents(), w.IdFichero};
}

RemittanceFileResult writeXml(const SepaRemittance &r, const QString &fileName, const RemittanceFileOptions &options)
{
    SepaXmlWriter w;
    w.version = options.format == SepaFormat::Pain008v8 ? SepaXmlWriter::Version::V08 : SepaXmlWriter::Version::V02;
    w.onMessage = options.onMessage;
    w.clock = options.clock;
    DebitCheck refused = DebitCheck::Usable;
    w.acceptDebit = [&](qsizetype i) {
        refused = checkDebit(r.debits.at(i), i > 0 ? &r.debits.at(i - 1) : nullptr, options.format);
        return refused == DebitCheck::Usable;
    };
    try {
        w.write(r, fileName);
    } catch (const SepaFileError &) {
        if (refused == DebitCheck::Refused)
            throw DebitRefused();
        if (refused == DebitCheck::NotNormalised)
            throw NotNormalised();
        throw;
    }
    return {w.numberOfTransactions(), w.controlSumCents(), w.messageId()};
}

} // namespace

RemittanceFileResult writeRemittanceFile(const SepaRemittance &remittance, const QString &fileName,
                                         const RemittanceFileOptions &options)
{
    if (remittance.debits.isEmpty())
        throw std::runtime_error("La remesa no tiene facturas");
    const auto write = [&](const SepaRemittance &r) {
        // Each debit is checked as it is written into the temporary file, which is discarded at
        // the first problem: a file with holes never reaches a bank. Only then is the whole
        // remittance gone through, to name every problem at once.
        if (!headerProblems(r, options.format).isEmpty())
            throw refusedRemittance(r, options.format);
        try {
            return options.format == SepaFormat::Norma1914 ? writeFlat(r, fileName, options)
                                                           : writeXml(r, fileName, options);
        } catch (const DebitRefused &) {
            throw refusedRemittance(r, options.format);
        }
    };
    // A remittance as loadRemittance makes it is written as it is; any other is normalised
    // first, when its writing finds it is not.
    if (isNormalisedAccount(remittance.iban)) {
        try {
            return write(remittance);
        } catch (const NotNormalised &) {
        }
    }
    const SepaRemittance r = normalisedRemittance(remittance);
    try {
        return write(r);
    } catch (const NotNormalised &) {
        throw refusedRemittance(r, options.format); // unreachable: normalised debits are in order
    }
}

RemittanceFileResult writeRemittanceFile(fb::Connection &connection, int remittanceId, const QString &fileName,
                                         const RemittanceFileOptions &options)
{
    return writeRemittanceFile(loadRemittance(connection, remittanceId, options), fileName, options);
}

} // namespace quorvel
