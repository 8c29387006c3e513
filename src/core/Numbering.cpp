/*
 * Numbers sales documents from counter columns of the EMPRESA row, each tied by a fixed table to a
 * document kind and, for some, a series. counterColumn maps a kind and series to its column.
 * drawNumber raises that column with the row locked, and returnNumber takes back the last draw.
 * fijaContador sets a counter by hand after checking VENTAS for the highest number already issued.
 * Column names are spliced into the SQL, so each splice takes its name from the table.
 */
#include "Numbering.h"

#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"

namespace quorvel {

namespace {

// The counters of EMPRESA and the documents each one numbers (no series: every series).
struct SeriesCounter
{
    const char *column;
    const char *tipo;
    const char *serie;
};
// Order matters: counterColumn returns the first match, and a null series matches any series, so
// quotes of every series share PRESUPUESTO.
constexpr SeriesCounter kSeriesCounters[] = {
    {"PRESUPUESTO", "PV", nullptr}, {"FACTURA_A", "FV", "A"}, {"FACTURA_B", "FV", "B"},
    {"FACTURA_R", "FV", "R"},       {"PROFORMA", "FV", "P"},
};

const SeriesCounter *findCounter(const QString &column)
{
    for (const SeriesCounter &c : kSeriesCounters)
        if (column == QLatin1String(c.column))
            return &c;
    return nullptr;
}

} // namespace

QString counterColumn(const QString &tipo, const QString &serie)
{
    for (const SeriesCounter &c : kSeriesCounters)
        if (tipo == QLatin1String(c.tipo) && (!c.serie || serie == QLatin1String(c.serie)))
            return QLatin1String(c.column);
    return {};
}

QStringList counterColumns()
{
    QStringList columns;
    for (const SeriesCounter &c : kSeriesCounters)
        columns.append(QLatin1String(c.column));
    return columns;
}

int ultimoNumeroEmitido(fb::Connection &connection, const QString &column)
{
    const SeriesCounter *c = findCounter(column);
    if (!c)
        return 0;
    // A counter without a series takes the maximum over every series of its kind; MAX over no rows
    // is NULL, which toInt turns into 0.
    const QString sql = c->serie ? QStringLiteral("SELECT MAX(NUMERO) FROM VENTAS WHERE TIPO = ? AND SERIE = ?")
                                 : QStringLiteral("SELECT MAX(NUMERO) FROM VENTAS WHERE TIPO = ?");
    QVariantList params{QLatin1String(c->tipo)};
    if (c->serie)
        params.append(QLatin1String(c->serie));
    return fb::queryValue(connection, sql, params).toInt();
}

void fijaContador(fb::Connection &connection, const QString &column, int ultimo)
{
    const SeriesCounter *c = findCounter(column);
    if (!c)
        throw DatasetError(QStringLiteral("%1 no es un contador de documentos").arg(column));
    fb::TransactionScope scope(connection);
    // The row is locked first, so no workstation draws a number between the check and the
    // write; a draw already committed is seen by the check.
    const QString lock = QStringLiteral("UPDATE EMPRESA SET %1 = %1").arg(column);
    // Setting the column to itself changes nothing but takes the row lock; an update conflict is
    // retried.
    fb::retryOnUpdateConflict([&] { return fb::execute(connection, lock); });
    const int issued = ultimoNumeroEmitido(connection, column);
    // Example: with A-42 issued, setting FACTURA_A to 41 throws, while 42 or more is written.
    if (ultimo < issued) {
        const QString serie = c->serie ? QLatin1String(c->serie) : QString();
        // The message names the series, or shows text 78 when the counter has none.
        throw DatasetError(txt(4600).arg(serie.isEmpty() ? txt(78) : serie).arg(issued).arg(ultimo));
    }
    fb::execute(connection, QStringLiteral("UPDATE EMPRESA SET %1 = ?").arg(column), {ultimo});
    scope.commit();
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
    // The WHERE makes the decrement conditional: after drawing 42 the counter goes back to 41, but
    // if another draw has already taken 43, no row matches and the count of changed rows, 0, gives
    // false.
    return fb::execute(connection, QStringLiteral("UPDATE EMPRESA SET %1 = %1 - 1 WHERE %1 = ?").arg(column),
                       {numero}) == 1;
}

int nextCab(const QString &tipo, const QString &serie)
{
    TDatos &d = datos();
    const int number = drawNumber(d.db(), tipo, serie);
    // Only a real draw changes EMPRESA, so the in-memory copy is reloaded only then.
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
    // FIRST 1 takes one row when several match; a NULL or absent NUMDOCU gives an empty string.
    const QVariant v = fb::queryValue(
        datos().db(), QStringLiteral("SELECT FIRST 1 NUMDOCU FROM VENTAS WHERE %1 = ?").arg(QLatin1String(column)),
        {id});
    return v.isNull() ? QString() : v.toString();
}

} // namespace

QString numeroFacturaV(int id) { return numdocuWhere("ID", id); }
// The quote is the row whose PASA_A points at the given invoice ID.
QString numeroPresupuestoV(int id) { return numdocuWhere("PASA_A", id); }

} // namespace quorvel
