/*
 * Loads, creates and looks up customers, suppliers and other contacts in the data module's shared
 * datasets, and reads single values straight from the database. Converting a contact copies its
 * shared columns into a new customer or supplier and links the contact to it. Both saves run in
 * one transaction, which is undone on any exception, along with the datasets' edit state. Tax-id
 * lookups compare ids with separators stripped on both sides.
 */
#include "Parties.h"

#include "data/DatasetErrors.h"
#include "data/RecordRules.h"
#include "data/SharedRoutines.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "TaxIds.h"

#include <exception>

namespace quorvel {

namespace {

const QString kCliById = QStringLiteral("SELECT * FROM CLIENTES WHERE ID = :ID");
const QString kProveById = QStringLiteral("SELECT * FROM PROVEEDORES WHERE ID = :ID");
const QString kOtrosById = QStringLiteral("SELECT * FROM OTROS WHERE ID = :ID");

// The first column of the first row, as text; no row gives an empty string.
QString single(const QString &sql, const QVariant &key)
{
    return fb::queryValue(datos().db(), sql, {key}).toString();
}

// Country before province: assigning the country clears the province.
const char *const kCopied[] = {"NOMBRE",   "CIF",     "CONTACTO",  "PAIS", "PROVINCIA", "DOMICILIO", "POBLACION",
                               "CDPOSTAL", "TELEFONOS", "FAX", "MOVIL", "EMAIL",     "WEB",       "SECTOR"};

// Makes a customer or supplier from the current contact. Both saves share one transaction, so
// a refused link leaves no customer behind without a contact pointing at it.
bool convertContact(Dataset &target, const QString &byIdSql, const QString &linkColumn)
{
    TDatos &d = datos();
    Dataset &contact = d.ZOtros;
    // An inactive or empty contact dataset has no current record to convert.
    if (!contact.isActive() || contact.isEmpty())
        return false;
    Field &link = contact.field(linkColumn);
    // Converting twice would make a second party from the same contact.
    if (link.asInteger() != 0)
        return false;
    // The edit state and the link are kept so that a failure can put the contact back as it was.
    const bool contactWasEditing = contact.isEditing();
    const QVariant oldLink = link.value();

    // Reopening on ID -1 gives an empty set to insert the new party into.
    reopenWith(target, byIdSql, QStringLiteral("ID"), -1);
    target.insert();
    // New parties start active; the copied columns follow in the order of kCopied.
    target.field(QStringLiteral("ACTIVO")).setValue(1);
    for (const char *column : kCopied) {
        const QString name = QString::fromLatin1(column);
        target.field(name).setValueFitted(contact.field(name).value());
    }

    fb::Connection &db = d.db();
    fb::TransactionScope transaction(db);
    try {
        target.post();
        if (!contact.isEditing())
            contact.edit();
        // The link takes the ID the new party was saved with.
        link.setValue(target.field(QStringLiteral("ID")).value());
        contact.post();
        transaction.commit();
        return true;
    } catch (const std::exception &) {
        // Refusals have shown their own message; the caller reports the failure.
        transaction.rollback();
        // Still editing means the party's post failed; otherwise it was saved and the rollback
        // removed the row, so the dataset is reopened empty.
        if (target.isEditing())
            target.cancel();
        else
            reopenWith(target, byIdSql, QStringLiteral("ID"), -1); // its saved row was rolled back
        // A contact the user was already editing keeps their edits and loses only the new link.
        // One put into edit here is cancelled. One whose post went through is refreshed, so it no
        // longer shows the link the rollback undid.
        if (contact.isEditing()) {
            if (contactWasEditing)
                link.setValue(oldLink);
            else
                contact.cancel();
        } else if (!contactWasEditing) {
            contact.refresh();
        }
        return false;
    }
}

} // namespace

bool buscaCli(int id) { return reopenWith(datos().ZCli, kCliById, QStringLiteral("ID"), id); }

bool buscaProve(int id) { return reopenWith(datos().ZProve, kProveById, QStringLiteral("ID"), id); }

bool buscaOtros(int id) { return reopenWith(datos().ZOtros, kOtrosById, QStringLiteral("ID"), id); }

bool buscaContacto(const QString &outlookId)
{
    // Contacts taken from the address book are found by ID_ORG instead of ID.
    return reopenWith(datos().ZOtros, QStringLiteral("SELECT * FROM OTROS WHERE ID_ORG = :ID_ORG"), QStringLiteral("ID_ORG"),
                outlookId);
}

void nuevoCli()
{
    buscaCli(-1);
    datos().ZCli.insert();
}

void nuevoProve()
{
    buscaProve(-1);
    datos().ZProve.insert();
}

void nuevoOtros()
{
    buscaOtros(-1);
    Dataset &ds = datos().ZOtros;
    ds.insert();
    ds.field(QStringLiteral("ES_OPORTUNIDAD")).setValue(0);
    ds.field(QStringLiteral("ES_CONTACTO")).setValue(0);
}

QString codigoCli(int id)
{
    // A failed lookup gives an empty code instead of reading whatever record the dataset holds.
    return buscaCli(id) ? datos().ZCli.field(QStringLiteral("CODIGO")).asString() : QString();
}

QString codigoProve(int id)
{
    return buscaProve(id) ? datos().ZProve.field(QStringLiteral("CODIGO")).asString() : QString();
}

QString buscaMailCli(int customerId)
{
    return single(QStringLiteral("SELECT EMAIL FROM CLIENTES WHERE ID = ?"), customerId);
}

QString nombrePais(const QString &pais)
{
    if (pais.isEmpty())
        return {};
    // Typed wider than the key, so a longer argument finds nothing instead of failing.
    return single(QStringLiteral("SELECT DESCRIPCION FROM PAISES WHERE ID = CAST(? AS VARCHAR(100))"), pais);
}

QString nombreProvincia(int id)
{
    if (id <= 0)
        return {};
    return single(QStringLiteral("SELECT DESCRIPCION FROM PROVINCIAS WHERE ID = ?"), id);
}

QString buscaISOPais(int pais) { return buscaISOPais(datos(), pais); }

bool pasar_a_cliente() { return convertContact(datos().ZCli, kCliById, QStringLiteral("ID_CLIENTE")); }

bool pasar_a_proveedor() { return convertContact(datos().ZProve, kProveById, QStringLiteral("ID_PROVEEDOR")); }

// ---------------------------------------------------------------------------------------------
// Parties sharing a tax id

namespace {

int conCif(const char *sql, const QString &cif, int exceptId)
{
    const QString clean = compactId(cif);
    // An id that compacts to nothing matches no party, and the query is skipped.
    if (clean.isEmpty())
        return 0;
    // Stored ids are typed by hand ("B-12.345.674"): both sides compared without separators.
    return fb::queryValue(datos().db(), QLatin1String(sql), {clean, exceptId}).toInt();
}

// The stored CIF with spaces, dashes, dots and slashes removed and in capitals, joined into the
// queries below by literal concatenation.
#define COMPACT_CIF "UPPER(REPLACE(REPLACE(REPLACE(REPLACE(CIF, ' ', ''), '-', ''), '.', ''), '/', ''))"

} // namespace

int cliConCif(const QString &cif, int exceptId)
{
    // ID <> exceptId keeps the party being edited from matching itself; FIRST 1 with ORDER BY ID
    // returns the lowest matching ID.
    return conCif("SELECT FIRST 1 ID FROM CLIENTES WHERE " COMPACT_CIF " = ? AND ID <> ? ORDER BY ID", cif, exceptId);
}

int proveConCif(const QString &cif, int exceptId)
{
    return conCif("SELECT FIRST 1 ID FROM PROVEEDORES WHERE " COMPACT_CIF " = ? AND ID <> ? ORDER BY ID", cif,
                  exceptId);
}

} // namespace quorvel
