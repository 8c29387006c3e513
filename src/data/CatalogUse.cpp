/*
 * Stops records from being deleted while other rows still point at them. Each kind of record has
 * its own list of uses. For catalogue rows it is a fixed (table, column, label) table, and each
 * entry is turned into one COUNT query. For parties and products it is a list of fixed SQL texts.
 * The usos* functions run every count and join the non-zero ones into a readable list. The refuse*
 * functions, meant for before-delete rules, turn a non-empty list into a message and throw Abort;
 * for parties and products they first offer to mark the record inactive.
 */
#include "CatalogUse.h"

#include "DatasetErrors.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "data/Dataset.h"
#include "data/fb/Statement.h"

#include <QHash>
#include <QLocale>
#include <QStringList>

namespace quorvel {

QList<CatalogUse> catalogUses(const QString &catalogTable)
{
    // Built once, on the first call. Keys are matched exactly as callers pass them, so the lookup
    // is case-sensitive and a table not listed yields no uses.
    static const QHash<QString, QList<CatalogUse>> uses = {
        {QStringLiteral("FPAGO"),
         {{"CLIENTES", "FORMAPAGO", 3701},
          {"PROVEEDORES", "FORMAPAGO", 3702},
          {"VENTAS", "FORMAPAGO", 3704},
          {"GASTOS", "FORMAPAGO", 3705}}},
        {QStringLiteral("PROVINCIAS"),
         {{"CLIENTES", "PROVINCIA", 3701},
          {"PROVEEDORES", "PROVINCIA", 3702},
          {"OTROS", "PROVINCIA", 3703},
          {"VENTAS", "PROVINCIA", 3704},
          {"GASTOS", "PROVINCIA", 3705},
          {"EMPRESA", "PROVINCIA", 3711}}},
        {QStringLiteral("SECTOR"),
         {{"CLIENTES", "SECTOR", 3701}, {"PROVEEDORES", "SECTOR", 3702}, {"OTROS", "SECTOR", 3703}}},
        {QStringLiteral("GRUPO"), {{"OTROS", "GRUPO", 3703}}},
        {QStringLiteral("AGENTES"), {{"CLIENTES", "AGENTE", 3701}}},
        {QStringLiteral("FAMILIA"), {{"ARTICULOS", "FAMILIA", 3706}}},
        {QStringLiteral("TIPO_GASTO"), {{"GASTOS", "TIPO_GASTO", 3705}}},
        {QStringLiteral("TIPO_INCIDENCIA"), {{"SEGUIMIENTO", "TIPO_INCIDENCIA", 3707}}},
        {QStringLiteral("CATEGORIAS"),
         {{"SEGUIMIENTO", "CATEGORIA", 3707},
          {"AGENDA", "CATEGORIA", 3708},
          {"TAREAS", "CATEGORIA", 3709},
          {"CONTACTOS", "CATEGORIA", 3710}}},
        {QStringLiteral("CUENTAS"), {{"EMPRESA", "CUENTA", 3711}, {"REMESA", "CUENTA", 3712}}},
    };
    return uses.value(catalogTable);
}

QString usosDe(fb::Connection &connection, const QString &catalogTable, const QVariant &id)
{
    QStringList found;
    // A null or invalid id can be used by no row, so no query is run and the result is empty.
    if (id.isNull() || !id.isValid())
        return {};
    for (const CatalogUse &use : catalogUses(catalogTable)) {
        // Table and column names come from the table above, never from outside; the id is bound.
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?")
                                .arg(QLatin1String(use.table), QLatin1String(use.column));
        // Runs one count per use, and a use that finds nothing adds no entry. For example, counts
        // of 3 and 0 give a single entry: the first use's label, ": " and 3 in the user's locale.
        const int n = fb::queryValue(connection, sql, {id}).toInt();
        if (n > 0)
            found << txt(use.label) + QStringLiteral(": ") + QLocale().toString(n);
    }
    return found.join(QStringLiteral(", "));
}

void refuseDeleteInUse(Dataset &dataset, const QString &catalogTable, const QString &nameField)
{
    // Without a connection or a current row there is nothing to check, and the delete goes ahead.
    if (!dataset.connection() || dataset.isEmpty())
        return;
    const Field *id = dataset.findField(QStringLiteral("ID"));
    if (!id || id->isNull())
        return;
    const QString uses = usosDe(*dataset.connection(), catalogTable, id->value());
    if (uses.isEmpty())
        return;
    const Field *name = dataset.findField(nameField);
    // The row is named by nameField when the dataset has that field, and by its ID otherwise.
    mensaje(txt(3700).arg(name ? name->asString() : id->asString(), uses));
    // Abort after the message stops the delete quietly, and the row stays.
    throw Abort();
}

namespace {

struct RecordUse
{
    const char *sql; // counts the rows using the record given as the one parameter
    int label;       // text id with "%1" for the count
};

// Each query takes the party's id as its one parameter. Any table other than these three has no
// uses listed, so its parties are never refused.
QList<RecordUse> partyUses(const QString &partyTable)
{
    if (partyTable == QLatin1String("CLIENTES"))
        return {{"SELECT COUNT(*) FROM VENTAS WHERE ORIGEN = ? AND TIPO = 'FV'", 4302},
                {"SELECT COUNT(*) FROM VENTAS WHERE ORIGEN = ? AND TIPO = 'PV'", 4303},
                {"SELECT COUNT(*) FROM VENTAS WHERE ORIGEN = ? AND TIPO NOT IN ('FV', 'PV')", 4304},
                {"SELECT COUNT(*) FROM SEGUIMIENTO WHERE ORIGEN = ? AND GRUPO_ORIGEN = 100", 4306}};
    if (partyTable == QLatin1String("PROVEEDORES"))
        return {{"SELECT COUNT(*) FROM GASTOS WHERE ORIGEN = ?", 4305},
                {"SELECT COUNT(*) FROM SEGUIMIENTO WHERE ORIGEN = ? AND GRUPO_ORIGEN = 200", 4306}};
    if (partyTable == QLatin1String("OTROS"))
        return {{"SELECT COUNT(*) FROM SEGUIMIENTO WHERE ORIGEN = ? AND GRUPO_ORIGEN = 300", 4306}};
    return {};
}

// The uses found, as "12 facturas, 3 presupuestos"; empty when none.
QString describeUses(fb::Connection &connection, const QList<RecordUse> &uses, const QVariant &key)
{
    QStringList found;
    for (const RecordUse &use : uses) {
        // The query text is used as written; only the key is bound.
        const int n = fb::queryValue(connection, QLatin1String(use.sql), {key}).toInt();
        if (n > 0)
            found << txt(use.label).arg(QLocale().toString(n));
    }
    return found.join(QStringLiteral(", "));
}

} // namespace

QString usosTercero(fb::Connection &connection, const QString &partyTable, const QVariant &id)
{
    if (id.isNull() || !id.isValid())
        return {};
    return describeUses(connection, partyUses(partyTable), id);
}

void refuseDeletePartyInUse(Dataset &party, const QString &partyTable)
{
    // Unlike the catalogue check, a closed dataset is also let through.
    if (!party.connection() || !party.isActive() || party.isEmpty())
        return;
    const Field *id = party.findField(QStringLiteral("ID"));
    if (!id || id->isNull())
        return;
    const QString uses = usosTercero(*party.connection(), partyTable, id->value());
    if (uses.isEmpty())
        return;
    const QString refusal = txt(4300).arg(party.field(QStringLiteral("NOMBRE")).asString(), uses);
    const Field *activo = party.findField(QStringLiteral("ACTIVO"));
    // A table without ACTIVO, or a party already inactive, can only be refused: there is nothing
    // to offer instead.
    if (!activo || activo->asInteger() == 0) {
        mensaje(refusal);
        throw Abort();
    }
    // On yes the party is set inactive through the dataset's own edit and post, so its rules and
    // observers see the change. On no nothing changes. Either way the delete is then refused.
    if (Confirm(refusal + QStringLiteral("\n\n") + txt(4301))) {
        party.edit();
        party.field(QStringLiteral("ACTIVO")).setValue(0);
        party.post();
    }
    throw Abort();
}

QString usosDeArticulo(fb::Connection &connection, const QString &code)
{
    if (code.trimmed().isEmpty())
        return {};
    // COUNT(DISTINCT V.ID) counts documents, not lines, so an invoice with three lines of the
    // product counts once. The key is the product code, not an id.
    static const QList<RecordUse> uses = {
        {"SELECT COUNT(DISTINCT V.ID) FROM VENTAS V JOIN LIN_VEN L ON L.ORIGEN = V.ID "
         "WHERE L.ARTICULO = ? AND V.TIPO = 'FV'",
         4302},
        {"SELECT COUNT(DISTINCT V.ID) FROM VENTAS V JOIN LIN_VEN L ON L.ORIGEN = V.ID "
         "WHERE L.ARTICULO = ? AND V.TIPO = 'PV'",
         4303},
        {"SELECT COUNT(*) FROM SEGUIMIENTO WHERE PRODUCTO = ?", 4306},
    };
    return describeUses(connection, uses, code);
}

void refuseProductDeleteInUse(Dataset &product)
{
    if (!product.connection() || product.isEmpty())
        return;
    // A product is identified by its ARTICULO code.
    const QString code = product.field(QStringLiteral("ARTICULO")).asString();
    const QString uses = usosDeArticulo(*product.connection(), code);
    if (uses.isEmpty())
        return;
    const QString name = product.field(QStringLiteral("DESCRIPCION")).asString();
    // On yes the flag is written straight to ARTICULOS by code, not through the dataset, so the
    // loaded row keeps its old ACTIVO until it is read again.
    if (Confirm(txt(4362).arg(name.isEmpty() ? code : name, uses)))
        fb::execute(*product.connection(), QStringLiteral("UPDATE ARTICULOS SET ACTIVO = 0 WHERE ARTICULO = ?"),
                    {code});
    throw Abort();
}

} // namespace quorvel
