#include "RemittanceFile.h"

#include "NormaSepaWriter.h"
#include "data/fb/Statement.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <climits>
#include <stdexcept>

namespace quorvel {

namespace {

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
                countryIso.insert(id, countries.value(1).toString());
        }
        fb::Statement provinces(c, QStringLiteral("SELECT ID, DESCRIPCION FROM PROVINCIAS"));
        provinces.execute();
        while (provinces.fetch())
            provinceName.insert(provinces.value(0).toInt(), provinces.value(1).toString());
    }

    // Country keys are numbers kept as text ("724" and "0724" are the same country). A key that
    // is empty, not a number or unknown gives "ES", the company's own country.
    QString iso(const QVariant &key) const
    {
        bool ok = false;
        const int id = key.toString().trimmed().toInt(&ok);
        return ok && countryIso.contains(id) ? countryIso.value(id) : QStringLiteral("ES");
    }

    QString province(const QVariant &key) const
    {
        const int id = key.toInt();
        return id > 0 ? provinceName.value(id) : QString();
    }
};

QString text(const fb::Statement &st, int column) { return st.value(column).toString(); }

} // namespace

QString EnDeCrypt(const QString &taxId)
{
    return QString::fromLatin1(QCryptographicHash::hash(taxId.toLatin1(), QCryptographicHash::Md5).toHex().toUpper());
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
    r.suffix = text(rem, 1);
    r.iban = text(rem, 2);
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
        r.address.country = lookups.iso(emp.value(6));
    }
    emp.close();

    // The invoice's own address; the customer's when the invoice carries none.
    fb::Statement inv(c, QStringLiteral("SELECT V.ID, V.FECHA, V.NUMDOCU, V.NOMBRE, V.CUENTA, V.TOTAL, V.CIF, V.PAIS, "
                                        "V.DOMICILIO, V.CDPOSTAL, V.POBLACION, V.PROVINCIA, "
                                        "C.DOMICILIO, C.CDPOSTAL, C.POBLACION, C.PROVINCIA "
                                        "FROM VENTAS V LEFT JOIN CLIENTES C ON C.ID = V.ORIGEN "
                                        "WHERE V.REMESA = ? AND V.TIPO = 'FV' ORDER BY V.ID"));
    inv.bind(0, remittanceId);
    inv.execute();
    struct Row
    {
        int id;
        QDate date;
        QString number;
        SepaDebit debit;
        QString taxId;
    };
    QList<Row> rows;
    while (inv.fetch()) {
        Row row;
        row.id = inv.value(0).toInt();
        row.date = inv.value(1).toDate();
        row.number = text(inv, 2);
        row.debit.name = text(inv, 3);
        row.debit.iban = text(inv, 4);
        row.debit.amount = inv.value(5).toDouble();
        row.taxId = text(inv, 6);
        row.debit.address.country = lookups.iso(inv.value(7));
        const bool own = !(text(inv, 8).trimmed().isEmpty() && text(inv, 9).trimmed().isEmpty()
                           && text(inv, 10).trimmed().isEmpty());
        const int base = own ? 8 : 12;
        row.debit.address.street = text(inv, base);
        row.debit.address.postCode = text(inv, base + 1);
        row.debit.address.town = text(inv, base + 2);
        row.debit.address.province = lookups.province(inv.value(base + 3));
        rows.append(row);
    }

    if (!options.invoiceOrder.isEmpty()) {
        QHash<int, int> rank;
        for (int i = 0; i < options.invoiceOrder.size(); ++i)
            rank.insert(options.invoiceOrder.at(i), i);
        std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
            return rank.value(a.id, INT_MAX) < rank.value(b.id, INT_MAX);
        });
    }

    const auto now = [&] { return options.clock ? options.clock() : QDateTime::currentDateTime(); };
    for (int n = 1; n <= rows.size(); ++n) {
        Row &row = rows[n - 1];
        SepaDebit &d = row.debit;
        d.reference = row.date.toString(QStringLiteral("yyyyMMdd")) + now().toString(QStringLiteral("mmss"))
                      + QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        d.mandate = EnDeCrypt(row.taxId);
        d.remittanceInfo = r.name + QStringLiteral(" - ") + options.invoiceLabel + QLatin1Char(' ') + row.number
                           + QStringLiteral(" : ") + options.locale.toCurrencyString(d.amount, QString(), 2);
        r.debits.append(d);
    }
    return r;
}

namespace {

RemittanceFileResult writeFlat(const SepaRemittance &r, const QString &fileName, const RemittanceFileOptions &options)
{
    TOrvNormaSEPA w;
    w.onMessage = options.onMessage;
    if (options.clock)
        w.clock = [&] { return options.clock().time(); };

    w.NomFichero = fileName;
    w.Abrir();

    w.Sufijo = r.suffix;
    w.NifPresentador = r.taxId;
    w.FechaCreacion = r.collectionDate;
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
        w.Adeudo({d.reference, d.mandate, d.name, placeholder, placeholder, placeholder, d.address.country, d.iban,
                  d.remittanceInfo, d.amount});
    }
    w.TotalesAcreedor();
    w.Cerrar();
    return {w.NumAdeudos, w.totalCents(), w.IdFichero};
}

RemittanceFileResult writeXml(const SepaRemittance &r, const QString &fileName, const RemittanceFileOptions &options)
{
    SepaXmlWriter w;
    w.onMessage = options.onMessage;
    w.clock = options.clock;
    w.write(r, fileName);
    return {w.numberOfTransactions(), w.controlSumCents(), w.messageId()};
}

} // namespace

RemittanceFileResult writeRemittanceFile(const SepaRemittance &remittance, const QString &fileName,
                                         const RemittanceFileOptions &options)
{
    if (remittance.debits.isEmpty())
        throw std::runtime_error("La remesa no tiene facturas");
    return options.format == SepaFormat::Pain008 ? writeXml(remittance, fileName, options)
                                                 : writeFlat(remittance, fileName, options);
}

RemittanceFileResult writeRemittanceFile(fb::Connection &connection, int remittanceId, const QString &fileName,
                                         const RemittanceFileOptions &options)
{
    return writeRemittanceFile(loadRemittance(connection, remittanceId, options), fileName, options);
}

} // namespace quorvel
