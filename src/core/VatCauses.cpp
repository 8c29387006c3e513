/*
 * Reads the VAT causes from CAUSAS_IVA in code order, trimmed, and formats one as its code alone,
 * or its code, a middle dot and its description when there is one.
 */
#include "VatCauses.h"

#include "data/fb/Statement.h"

namespace quorvel {

QList<VatCause> causasIva(fb::Connection &connection)
{
    QList<VatCause> causes;
    try {
        fb::Statement st(connection, QStringLiteral("SELECT CODIGO, DESCRIPCION FROM CAUSAS_IVA ORDER BY CODIGO"));
        st.execute();
        while (st.fetch())
            causes.append({st.value(0).toString().trimmed(), st.value(1).toString().trimmed()});
    } catch (const std::exception &) {
        // Rows fetched before a failure are dropped too.
        causes.clear();
    }
    return causes;
}

QString textoCausaIva(const VatCause &cause)
{
    return cause.descripcion.isEmpty() ? cause.codigo : cause.codigo + QStringLiteral(" · ") + cause.descripcion;
}

} // namespace quorvel
