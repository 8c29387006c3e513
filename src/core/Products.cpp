/*
 * Lists the VAT rates a company offers, taken from its record, and checks whether a product code
 * is already taken.
 */
#include "Products.h"

#include "Documents.h"

#include <QString>

namespace quorvel {

QList<double> tiposIvaEmpresa(const QVariantMap &company)
{
    QList<double> rates;
    for (const char *column : {"IVA_GENERAL", "IVA_REDUCIDO", "IVA_SUPERREDUCIDO"}) {
        const QVariant v = company.value(QLatin1String(column));
        // Null, invalid, blank or non-numeric values are skipped, so only the rates that are set
        // count.
        if (v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty())
            continue;
        bool ok = false;
        const double rate = v.toDouble(&ok);
        if (ok)
            rates.append(rate);
    }
    return rates;
}

bool codigoArticuloOcupado(const QString &code)
{
    const QString typed = code.trimmed();
    return !typed.isEmpty() && buscaArticulo(typed);
}

} // namespace quorvel
