#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace fb {
class Connection;
}

namespace quorvel {

class Dataset;

// Where the rows of the small catalogues are used: a payment method by parties and documents, a
// province by parties, documents and the company, and so on. A row in use is not deleted: the
// records that point at it would be left pointing at nothing.
struct CatalogUse
{
    const char *table;
    const char *column;
    int label; // text id naming the records, in the plural ("clientes")
};

// The uses of a catalogue table ("FPAGO", "PROVINCIAS" ...); empty for a table nobody refers to.
QList<CatalogUse> catalogUses(const QString &catalogTable);

// What uses the row with that id, as "clientes: 3, documentos de venta: 12"; empty when nothing.
QString usosDe(fb::Connection &connection, const QString &catalogTable, const QVariant &id);

// For a before-delete rule: when the dataset's current row is in use, says what uses it (naming
// the row by `nameField`) and refuses the delete quietly (Abort).
void refuseDeleteInUse(Dataset &dataset, const QString &catalogTable, const QString &nameField = QStringLiteral("DESCRIPCION"));

// Which records use a party of CLIENTES, PROVEEDORES or OTROS, as "12 facturas, 3
// presupuestos"; empty when none. A party in use is not deleted: its documents would be left
// naming nobody (there are no foreign keys).
QString usosTercero(fb::Connection &connection, const QString &partyTable, const QVariant &id);

// For a before-delete rule of a party: when the current party is in use, says what uses it and
// offers to mark it inactive instead (when the table has ACTIVO), then refuses the delete
// quietly (Abort).
void refuseDeletePartyInUse(Dataset &party, const QString &partyTable);

// What uses a product, as "12 facturas, 3 presupuestos"; empty when nothing does. A product
// without foreign keys would otherwise leave document lines naming a code that is gone.
QString usosDeArticulo(fb::Connection &connection, const QString &code);

// For the products' before-delete rule: a product in use is not deleted; the user is told what
// uses it and offered to mark it inactive instead. Either way the delete is refused quietly.
void refuseProductDeleteInUse(Dataset &product);

} // namespace quorvel
