#include "CommercialCore.h"

#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/Catalog.h"
#include "data/Dataset.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"

namespace quorvel {

void installCommercialHooks()
{
    CommercialHooks &h = commercialHooks();
    // The header rule runs when the header is posted to the cache, outside the save's
    // transaction; the number is left at 0 there and drawn by the save itself.
    h.nextCab = [](const QString &tipo, const QString &serie) {
        return datos().db().inTransaction() ? nextCab(tipo, serie) : 0;
    };
    h.componeNumDocu = componeNumDocu;
    h.calculo = calculo;
    h.calculoPresupuestos = calculoPresupuestos;
    h.calculoGastos = calculoGastos;
    h.setArticulo = setArticulo;
    h.setArticuloPres = setArticuloPres;
    h.diasFPago = [](int formaPago) {
        return fb::queryValue(datos().db(), QStringLiteral("SELECT DIAS FROM FPAGO WHERE ID = ?"),
                              {formaPago})
            .toInt();
    };
}

void grabaDocumento(Dataset &header, Dataset &lines)
{
    TDatos &d = datos();
    fb::Connection &connection = d.db();
    lines.checkBrowseMode();
    header.checkBrowseMode();
    if (connection.inTransaction()) {
        grabaDatosCache({&header, &lines});
        return;
    }
    Field &numero = header.field(QStringLiteral("NUMERO"));
    bool drawn = false;
    connection.startTransaction();
    try {
        if (header.isActive() && !header.isEmpty() && numero.asInteger() == 0) {
            const int n = nextCab(header.field(QStringLiteral("TIPO")).asString(),
                                  header.field(QStringLiteral("SERIE")).asString());
            if (n != 0) {
                header.edit();
                numero.setValue(n);
                header.post();
                drawn = true;
            }
        }
        grabaDatosCache({&header, &lines});
        connection.commit();
    } catch (...) {
        if (connection.inTransaction())
            connection.rollback();
        if (drawn) {
            // The number went back with the rollback; the next attempt draws again.
            try {
                header.edit();
                numero.clear();
                header.post();
            } catch (...) {
            }
        }
        d.reloadEmpresa();
        throw;
    }
    header.commitUpdates();
    lines.commitUpdates();
    d.reloadEmpresa();
}

void grabaFactura()
{
    TDatos &d = datos();
    grabaDocumento(d.ZCab, d.ZLin);
}

void grabaPresupuesto()
{
    TDatos &d = datos();
    grabaDocumento(d.ZPres, d.ZLinPres);
}

} // namespace quorvel
