#include "Numbering.h"

#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

namespace quorvel {

QString counterColumn(const QString &tipo, const QString &serie)
{
    if (tipo == QLatin1String("PV"))
        return QStringLiteral("PRESUPUESTO");
    if (tipo != QLatin1String("FV"))
        return {};
    if (serie == QLatin1String("A"))
        return QStringLiteral("FACTURA_A");
    if (serie == QLatin1String("B"))
        return QStringLiteral("FACTURA_B");
    if (serie == QLatin1String("R"))
        return QStringLiteral("FACTURA_R");
    if (serie == QLatin1String("P"))
        return QStringLiteral("PROFORMA");
    return {};
}

int drawNumber(fb::Connection &connection, const QString &tipo, const QString &serie)
{
    const QString column = counterColumn(tipo, serie);
    if (column.isEmpty())
        return 0;
    // The update locks the company row until the drawing transaction ends, so two workstations
    // cannot draw the same number; the column name comes from the fixed list above.
    const QString sql = QStringLiteral("UPDATE EMPRESA SET %1 = COALESCE(%1, 0) + 1 RETURNING %1").arg(column);
    return fb::retryOnUpdateConflict([&] { return fb::queryValue(connection, sql).toInt(); });
}

bool returnNumber(fb::Connection &connection, const QString &tipo, const QString &serie, int numero)
{
    const QString column = counterColumn(tipo, serie);
    if (column.isEmpty() || numero <= 0)
        return false;
    return fb::execute(connection, QStringLiteral("UPDATE EMPRESA SET %1 = %1 - 1 WHERE %1 = ?").arg(column),
                       {numero}) == 1;
}

int nextCab(const QString &tipo, const QString &serie)
{
    TDatos &d = datos();
    const int number = drawNumber(d.db(), tipo, serie);
    if (!counterColumn(tipo, serie).isEmpty())
        d.reloadEmpresa();
    return number;
}

QString componeNumDocu(const QString &serie, int numero)
{
    return serie + QLatin1Char('-') + QString::number(numero).rightJustified(5, QLatin1Char('0'));
}

namespace {

QString numdocuWhere(const char *column, int id)
{
    const QVariant v = fb::queryValue(datos().db(),
                                      QStringLiteral("SELECT FIRST 1 NUMDOCU FROM VENTAS WHERE %1 = ?")
                                          .arg(QLatin1String(column)),
                                      {id});
    return v.isNull() ? QString() : v.toString();
}

} // namespace

QString numeroFacturaV(int id) { return numdocuWhere("ID", id); }
QString numeroPresupuestoV(int id) { return numdocuWhere("PASA_A", id); }

} // namespace quorvel
