/*
 * Copies a customer or supplier into a document header and rebuilds the header's printable
 * address. ponCliente and ponProveedor each accept either a Dataset, turned by currentRow into a
 * name-to-value map of its current row, or such a map directly. They put the header into edit and
 * set names, tax ID, address, payment method, bank and account. Both finish with componeDireccion,
 * which rebuilds DIRECCION from the fields just set, so it has to run last.
 */
#include "DocumentHeader.h"

#include "Parties.h"
#include "data/Dataset.h"
#include "data/Field.h"

namespace quorvel {

namespace {

// A missing key gives an invalid QVariant, which isBlank treats as blank.
QVariant col(const QVariantMap &row, const char *name) { return row.value(QString::fromLatin1(name)); }

QVariantMap currentRow(const Dataset &d)
{
    QVariantMap row;
    for (int i = 0; i < d.fieldCount(); ++i)
        row.insert(d.field(i).name(), d.field(i).value());
    return row;
}

// Text made only of whitespace counts as blank, just like NULL.
bool isBlank(const QVariant &v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

// Text that the header's column holds whole, or NULL: a value cut to fit would name another bank
// or account.
QVariant whole(const Dataset &h, const char *column, const QVariant &value)
{
    // Example: with a maxLength of 24, a 34-character IBAN gives NULL. A maxLength of 0 or less
    // means no limit.
    if (isBlank(value))
        return {};
    const QString text = value.toString().trimmed();
    const int max = h.field(QString::fromLatin1(column)).maxLength();
    return max > 0 && text.size() > max ? QVariant() : QVariant(text);
}

} // namespace

void componeDireccion(Dataset &h, bool withCountry)
{
    QString block;
    const QString cr = QStringLiteral("\r");
    // Empty parts are skipped, and the separator goes only between parts, so the block never
    // starts or ends with one.
    auto add = [&block](const QString &part, const QString &separator) {
        if (part.isEmpty())
            return;
        if (!block.isEmpty())
            block += separator;
        block += part;
    };
    // findField lets headers that lack any of these columns, such as DOMICILIO2, still be handled.
    for (const char *name : {"DOMICILIO", "DOMICILIO2", "POBLACION", "CDPOSTAL"}) {
        if (const Field *f = h.findField(QString::fromLatin1(name)))
            add(f->asString(), cr);
    }
    const Field *province = h.findField(QStringLiteral("PROVINCIA"));
    // Example: postcode "28001" with province 28 gives "28001 - " followed by the province's name.
    // Without a postcode, the name goes on its own line.
    if (province && province->asInteger() > 0)
        add(nombreProvincia(province->asInteger()),
            h.field(QStringLiteral("CDPOSTAL")).asString().isEmpty() ? cr : QStringLiteral(" - "));
    if (withCountry && h.findField(QStringLiteral("PAIS")) && !h.field(QStringLiteral("PAIS")).asString().isEmpty())
        add(nombrePais(h.field(QStringLiteral("PAIS")).asString()), cr);
    if (!h.isEditing())
        h.edit();
    // An empty block is stored as NULL.
    h.field(QStringLiteral("DIRECCION")).setValue(block.isEmpty() ? QVariant() : QVariant(block));
}

void ponCliente(Dataset &h, const Dataset &customer, bool invoice) { ponCliente(h, currentRow(customer), invoice); }

void ponCliente(Dataset &h, const QVariantMap &c, bool invoice)
{
    if (!h.isEditing())
        h.edit();
    h.field(QStringLiteral("NOMBRE")).setValueFitted(col(c, "NOMBRE"));
    h.field(QStringLiteral("CIF")).setValueFitted(col(c, "CIF"));
    h.field(QStringLiteral("NOMBREFISCAL"))
        .setValueFitted(isBlank(col(c, "NOMBREFISCAL")) ? col(c, "NOMBRE") : col(c, "NOMBREFISCAL"));
    for (const char *name : {"DOMICILIO", "POBLACION", "CDPOSTAL"})
        h.field(QString::fromLatin1(name)).setValueFitted(col(c, name));
    // These are overwritten only when the customer has a value, so otherwise the header keeps what
    // it already held.
    for (const char *name : {"PROVINCIA", "PAIS", "FORMAPAGO"}) {
        if (!isBlank(col(c, name)))
            h.field(QString::fromLatin1(name)).setValueFitted(col(c, name));
    }
    // Bank and account go through whole instead of setValueFitted, so an over-long value is
    // dropped rather than shortened.
    h.field(QStringLiteral("BANCO")).setValue(whole(h, "BANCO", col(c, "BANCO")));
    // An invoice carries the IBAN a remittance debits; a quote the national account.
    h.field(QStringLiteral("CUENTA")).setValue(whole(h, "CUENTA", col(c, invoice ? "IBAN" : "CUENTA")));
    // Discount, surcharge and VAT flags are copied as they are, even when null.
    h.field(QStringLiteral("DTO")).setValue(col(c, "DESCUENTO"));
    h.field(QStringLiteral("RECARGO")).setValue(col(c, "RECARGO"));
    h.field(QStringLiteral("IVA")).setValue(col(c, "IVA"));
    componeDireccion(h, true);
}

void ponProveedor(Dataset &g, const Dataset &supplier) { ponProveedor(g, currentRow(supplier)); }

void ponProveedor(Dataset &g, const QVariantMap &s)
{
    if (!g.isEditing())
        g.edit();
    // Only the columns the expense header actually has are set.
    for (const char *name : {"NOMBRE", "CIF", "NOMBREFISCAL", "DOMICILIO", "POBLACION", "CDPOSTAL"}) {
        if (g.findField(QString::fromLatin1(name)))
            g.field(QString::fromLatin1(name)).setValueFitted(col(s, name));
    }
    for (const char *name : {"PROVINCIA", "FORMAPAGO"}) {
        if (!isBlank(col(s, name)))
            g.field(QString::fromLatin1(name)).setValueFitted(col(s, name));
    }
    g.field(QStringLiteral("BANCO")).setValue(whole(g, "BANCO", col(s, "BANCO")));
    g.field(QStringLiteral("CUENTA")).setValue(whole(g, "CUENTA", col(s, "CUENTA")));
    componeDireccion(g, false);
}

} // namespace quorvel
