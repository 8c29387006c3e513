/*
 * Loads, creates, copies and deletes sales documents, expenses, products and document rows in the
 * data module's shared datasets reached through datos(). Each loader closes a shared dataset and
 * reopens it on new SQL. Each creator first reopens on a key that matches no row, then puts the
 * dataset in insert state and sets defaults. hazFactura, duplicateSalesDocument and
 * nuevaRectificativa copy a header and its LIN_VEN lines into new records; the first two stage the
 * copies in cached working sets and hand them to a save routine. Deletion checks the numbering
 * rules in puedeBorrarFactura before anything is removed. borraDocumento then deletes the lines
 * and gives the number back inside the same save call.
 */
#include "Documents.h"

#include "core/CommercialCore.h"
#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/Catalog.h"
#include "data/Dataset.h"
#include "data/TDatos.h"
#include "data/fb/Connection.h"
#include "data/fb/Statement.h"
#include "data/SqlText.h"
#include "base/Texts.h"

#include <QRegularExpression>
#include <memory>

namespace quorvel {

namespace {

QString quoted(const QString &text) { return sql::literal(text); }

// Closes first so the new SQL is set on a closed dataset; afterwards the dataset holds only the
// new query's rows.
void reopen(Dataset &ds, const QString &sql)
{
    ds.close();
    ds.setSql(sql);
    ds.open();
}

// The lines are reloaded even when the header is missing; with id -1 both sets end empty. The
// result reports only the header. ORDER BY ORDEN keeps the lines in document order.
bool loadSales(Dataset &header, Dataset &lines, int id)
{
    reopen(header, QStringLiteral("SELECT * FROM VENTAS WHERE ID = ") + QString::number(id));
    reopen(lines, QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = ") + QString::number(id) +
                      QStringLiteral(" ORDER BY ORDEN"));
    return !header.isEmpty();
}

// Sets the type, the series only when one is given, today's date and the named paid flag to 0.
// Rate slots 1 to 3 are copied from the company settings and slot 4 is zeroed.
void setDocumentDefaults(Dataset &ds, const QString &tipo, const QString &serie, const char *paidFlag)
{
    TDatos &d = datos();
    ds.field(QStringLiteral("TIPO")).setValue(tipo);
    if (!serie.isEmpty())
        ds.field(QStringLiteral("SERIE")).setValue(serie);
    ds.field(QStringLiteral("FECHA")).setValue(QDate::currentDate());
    ds.field(QString::fromLatin1(paidFlag)).setValue(0);
    const char *iva[] = {"IVA_GENERAL", "IVA_REDUCIDO", "IVA_SUPERREDUCIDO"};
    const char *re[] = {"RE_GENERAL", "RE_REDUCIDO", "RE_SUPERREDUCIDO"};
    for (int i = 0; i < 3; ++i) {
        ds.field(QStringLiteral("IVA%1").arg(i + 1)).setValue(d.empresa(QString::fromLatin1(iva[i])));
        ds.field(QStringLiteral("RE%1").arg(i + 1)).setValue(d.empresa(QString::fromLatin1(re[i])));
    }
    ds.field(QStringLiteral("IVA4")).setValue(0);
    ds.field(QStringLiteral("RE4")).setValue(0);
}

// Starts an edit only when the line is not already being edited. A pending insert or edit
// therefore keeps its state. Note that buscaArticulo reopens ZArticulos as a side effect.
void fillLine(Dataset &header, Dataset &line, const QString &code)
{
    if (!line.isEditing())
        line.edit();
    TDatos &d = datos();
    const auto f = [&line](const char *name) -> Field & { return line.field(QString::fromLatin1(name)); };
    if (buscaArticulo(code)) {
        Dataset &art = d.ZArticulos;
        const auto a = [&art](const char *name) { return art.field(QString::fromLatin1(name)).value(); };
        f("DESCRIPCION").setValue(a("DESCRIPCION"));
        f("TEXTO").setValue(a("TEXTO"));
        // The product's tax rate is copied only when the header's IVA flag is 1; otherwise the
        // line's IVA is cleared.
        if (header.field(QStringLiteral("IVA")).asInteger() == 1)
            f("IVA").setValue(a("IVA"));
        else
            f("IVA").clear();
        f("PVP").setValue(a("PVP"));
        f("SERVICIO").setValue(a("SERVICIO"));
    } else {
        // An unknown code also clears TOTAL, so the line shows nothing from a previous product.
        for (const char *name : {"DESCRIPCION", "IVA", "PVP", "TOTAL", "SERVICIO"})
            f(name).clear();
    }
}

// A private working set over the connection, with cached updates.
std::unique_ptr<Dataset> workingSet(const QString &sql, bool cached)
{
    // Each call builds a new dataset on the shared connection, apart from the module's shared
    // datasets. The caller owns it through the unique_ptr.
    auto ds = std::make_unique<Dataset>(&datos().db(), Dataset::Kind::Query);
    ds->setCachedUpdates(cached);
    ds->setSql(sql);
    ds->open();
    return ds;
}

void copyRow(const Dataset &from, Dataset &to, const QStringList &skip)
{
    // Walks the target's columns. A column missing in the source keeps its value, and names in
    // skip are left for the caller to set.
    for (int i = 0; i < to.fieldCount(); ++i) {
        Field &f = to.field(i);
        if (skip.contains(f.name()))
            continue;
        if (Field *src = from.findField(f.name()))
            f.setValue(src->value());
    }
}

// Appends copies of a document's lines to a cached set, pointing at the new header.
std::unique_ptr<Dataset> copyLines(int sourceId, int newId)
{
    TDatos &d = datos();
    auto source = workingSet(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = ") + QString::number(sourceId),
                             false);
    // ID -1 gives an empty set that has the LIN_VEN columns, ready to append into.
    auto lines = workingSet(QStringLiteral("SELECT * FROM LIN_VEN WHERE ID = -1"), true);
    for (source->first(); !source->eof(); source->next()) {
        lines->append();
        copyRow(*source, *lines, {});
        // Each copy draws its own key and points at newId. ORDEN is copied, so the new document
        // keeps the source's line order.
        lines->field(QStringLiteral("ID")).setValue(d.nuevoID(QStringLiteral("LIN_VEN")));
        lines->field(QStringLiteral("ORIGEN")).setValue(newId);
        lines->post();
    }
    return lines;
}

// The customer's IBAN without spaces, or empty when it is missing or longer than the column.
QString customerIban(int customerId, int size)
{
    // A customer id of 0 or below returns empty without querying.
    if (customerId <= 0)
        return {};
    QString iban = fb::queryValue(datos().db(), QStringLiteral("SELECT IBAN FROM CLIENTES WHERE ID = ?"),
                                  {customerId})
                       .toString();
    iban.remove(QRegularExpression(QStringLiteral("\\s")));
    // A size of 0 or less means no limit. With a 24-character column, a 28-character value holding
    // 4 spaces shrinks to 24 and is kept; one more character would return empty.
    return (size > 0 && iban.size() > size) ? QString() : iban;
}

} // namespace

bool buscaFacturaV(int id) { return loadSales(datos().ZCab, datos().ZLin, id); }

bool buscaPresupuestoV(int id) { return loadSales(datos().ZPres, datos().ZLinPres, id); }

bool buscaPresupuestoDesdeFactura(int invoiceId)
{
    TDatos &d = datos();
    reopen(d.ZPres, QStringLiteral("SELECT * FROM VENTAS WHERE PASA_A = ") + QString::number(invoiceId));
    // With no quote, -1 makes the lines query return nothing.
    const int quoteId = d.ZPres.isEmpty() ? -1 : d.ZPres.field(QStringLiteral("ID")).asInteger();
    reopen(d.ZLinPres, QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = ") + QString::number(quoteId) +
                           QStringLiteral(" ORDER BY ORDEN"));
    return !d.ZPres.isEmpty();
}

bool buscaGasto(int id)
{
    Dataset &ds = datos().ZGasto;
    reopen(ds, QStringLiteral("SELECT * FROM GASTOS WHERE ID = ") + QString::number(id));
    return !ds.isEmpty();
}

bool buscaDoc(int id)
{
    Dataset &ds = datos().ZDoc;
    reopen(ds, QStringLiteral("SELECT * FROM DOCUMENTOS WHERE ID = ") + QString::number(id));
    return !ds.isEmpty();
}

bool buscaArticulo(const QString &code)
{
    Dataset &ds = datos().ZArticulos;
    reopen(ds, QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTICULO = ") + quoted(code));
    return !ds.isEmpty();
}

bool buscaProducto(const QString &code)
{
    Dataset &ds = datos().ZArt;
    reopen(ds, QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTICULO = ") + quoted(code));
    return !ds.isEmpty();
}

void nuevaFac()
{
    TDatos &d = datos();
    // Reloading with -1 empties both sets, so the new invoice starts with no lines from the
    // previous document.
    loadSales(d.ZCab, d.ZLin, -1);
    d.ZCab.insert();
    setDocumentDefaults(d.ZCab, QStringLiteral("FV"), QStringLiteral("A"), "COBRADO");
}

void nuevoPres()
{
    TDatos &d = datos();
    loadSales(d.ZPres, d.ZLinPres, -1);
    d.ZPres.insert();
    setDocumentDefaults(d.ZPres, QStringLiteral("PV"), QStringLiteral("P"), "COBRADO");
}

void nuevoGasto()
{
    TDatos &d = datos();
    reopen(d.ZGasto, QStringLiteral("SELECT * FROM GASTOS WHERE ID = -1"));
    d.ZGasto.insert();
    // Expenses get no series and use PAGADO as their paid flag.
    setDocumentDefaults(d.ZGasto, QStringLiteral("FC"), QString(), "PAGADO");
}

void nuevoDoc()
{
    Dataset &ds = datos().ZDoc;
    reopen(ds, QStringLiteral("SELECT * FROM DOCUMENTOS WHERE ID = -1"));
    ds.insert();
    ds.field(QStringLiteral("FECHA")).setValue(QDate::currentDate());
    for (const char *column : {"ORIGEN", "ID_FICHA", "TIPO", "REMESA", "SEGUIMIENTO"})
        ds.field(QLatin1String(column)).setValue(0);
    ds.field(QStringLiteral("CARPETA")).setValue(1);
}

void nuevoProducto()
{
    TDatos &d = datos();
    // Reopens ZArt on a code of nineteen 'z' characters before the insert, as the other creators
    // reopen on -1.
    reopen(d.ZArt, QStringLiteral("SELECT * FROM ARTICULOS WHERE ARTICULO = ") + quoted(QString(19, QLatin1Char('z'))));
    d.ZArt.insert();
}

void setArticulo(const QString &code)
{
    fillLine(datos().ZCab, datos().ZLin, code);
    // Recalculates after the fill so the document's totals reflect the new line.
    calculo();
}

void setArticuloPres(const QString &code)
{
    fillLine(datos().ZPres, datos().ZLinPres, code);
    calculoPresupuestos();
}

int diasFPago(int formaPago)
{
    // A method of 0 or below returns 0 without a query.
    if (formaPago <= 0)
        return 0;
    return fb::queryValue(datos().db(), QStringLiteral("SELECT DIAS FROM FPAGO WHERE ID = ?"), {formaPago}).toInt();
}

bool hazFactura(int quoteId, const QString &serie, const QDate &fecha)
{
    if (quoteId <= 0)
        return false;
    TDatos &d = datos();
    auto quote = workingSet(QStringLiteral("SELECT * FROM VENTAS WHERE ID = ") + QString::number(quoteId), false);
    if (quote->isEmpty())
        return false;

    // Empty cached header. Every quote column is copied into it, then the invoice's own fields are
    // overwritten.
    auto header = workingSet(QStringLiteral("SELECT * FROM VENTAS WHERE ID = -1"), true);
    header->append();
    copyRow(*quote, *header, {});
    const int newId = d.nuevoID(QStringLiteral("VENTAS"));
    const auto h = [&header](const char *name) -> Field & { return header->field(QString::fromLatin1(name)); };
    h("ID").setValue(newId);
    h("TIPO").setValue(QStringLiteral("FV"));
    h("SERIE").setValue(serie);
    h("FECHA").setValue(fecha);
    // Number and document number stay empty here; the save draws them.
    h("NUMERO").clear();
    h("NUMDOCU").clear();
    // A quote holds the national account; a remittance needs the customer's IBAN.
    // A customer without one leaves the account empty (NULL), never ''.
    const QString iban = customerIban(quote->field(QStringLiteral("ORIGEN")).asInteger(), h("CUENTA").size());
    h("CUENTA").setValue(iban.isEmpty() ? QVariant() : QVariant(iban));
    // For example, fecha 10 March and 30 days give a due date of 9 April. With no days the due
    // date is cleared.
    const int dias = diasFPago(quote->field(QStringLiteral("FORMAPAGO")).asInteger());
    if (dias > 0)
        h("F_VENCIMIENTO").setValue(fecha.addDays(dias));
    else
        h("F_VENCIMIENTO").clear();
    h("PDF").clear();
    header->post();

    auto lines = copyLines(quoteId, newId);

    Dataset &pres = d.ZPres;
    // When the shared ZPres shows this quote, the link is written there so the open window sees
    // PASA_A. Otherwise a private cached set is used.
    const bool quoteOpen = pres.isActive() && !pres.isEmpty() && pres.field(QStringLiteral("ID")).asInteger() == quoteId;
    std::unique_ptr<Dataset> ownQuote;
    Dataset *target = &pres;
    if (!quoteOpen) {
        ownQuote = workingSet(QStringLiteral("SELECT * FROM VENTAS WHERE ID = ") + QString::number(quoteId), true);
        target = ownQuote.get();
    }
    // Edits only when needed, so pending changes in the open quote stay in the same record.
    if (!target->isEditing())
        target->edit();
    target->field(QStringLiteral("PASA_A")).setValue(newId);
    target->post();

    // The save draws the invoice's number in its transaction, so a failed save gives it back.
    try {
        // Header, lines and quote link go to the database in one call.
        grabaDatosCache({header.get(), lines.get(), target});
    } catch (...) {
        // The shared quote would otherwise point at an invoice that was never saved. Errors while
        // clearing it are swallowed so the save's own error is the one rethrown.
        if (quoteOpen) {
            // Only the link goes back; other changes to the open quote stay in its cache.
            try {
                pres.edit();
                pres.field(QStringLiteral("PASA_A")).clear();
                pres.post();
            } catch (...) {
            }
        }
        throw;
    }
    return true;
}

int dupRecVen(Dataset &header) { return duplicateSalesDocument(header, QDate::currentDate()); }

int duplicateSalesDocument(Dataset &header, const QDate &fecha)
{
    TDatos &d = datos();
    // Chosen by identity: ZPres takes ZLinPres, and any other header takes ZLin.
    Dataset &lines = (&header == &d.ZPres) ? d.ZLinPres : d.ZLin;
    const int sourceId = header.field(QStringLiteral("ID")).asInteger();
    // Values are captured before append, which moves to a blank record.
    QVariantMap values;
    for (int i = 0; i < header.fieldCount(); ++i)
        values.insert(header.field(i).name(), header.field(i).value());
    // A copy is a new document: not yet collected, in no remittance (it would be debited along
    // with the original) and not the invoice of any quote.
    static const QStringList notCopied = {QStringLiteral("ID"),      QStringLiteral("NUMERO"), QStringLiteral("NUMDOCU"),
                                          QStringLiteral("PDF"),     QStringLiteral("REMESA"), QStringLiteral("F_COBRO"),
                                          QStringLiteral("PASA_A"),  QStringLiteral("COBRADO")};
    header.append();
    for (int i = 0; i < header.fieldCount(); ++i) {
        Field &f = header.field(i);
        if (!notCopied.contains(f.name()))
            f.setValue(values.value(f.name()));
    }
    // COBRADO is set to 0 instead of being left blank.
    if (Field *collected = header.findField(QStringLiteral("COBRADO")))
        collected->setValue(0);
    // Dated today (or as asked): a later number must not carry an earlier date. The due date
    // follows.
    header.field(QStringLiteral("FECHA")).setValue(fecha);
    const int dias = diasFPago(header.field(QStringLiteral("FORMAPAGO")).asInteger());
    if (dias > 0)
        header.field(QStringLiteral("F_VENCIMIENTO")).setValue(fecha.addDays(dias));
    else
        header.field(QStringLiteral("F_VENCIMIENTO")).clear();
    header.post();
    // ID was not copied, so the new key is read back after post.
    const int newId = header.field(QStringLiteral("ID")).asInteger();
    auto copies = copyLines(sourceId, newId);
    // Saves the new header together with its copied lines.
    grabaDocumento(header, *copies);
    // Shows the copy's lines in the shared lines dataset.
    reopen(lines, QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = ") + QString::number(newId) +
                      QStringLiteral(" ORDER BY ORDEN"));
    return newId;
}

int dupRecID(Dataset &dataset)
{
    QVariantMap values;
    for (int i = 0; i < dataset.fieldCount(); ++i)
        values.insert(dataset.field(i).name(), dataset.field(i).value());
    // Every column except ID is copied; the new key is read after post.
    dataset.append();
    for (int i = 0; i < dataset.fieldCount(); ++i) {
        Field &f = dataset.field(i);
        if (f.name() != QLatin1String("ID"))
            f.setValue(values.value(f.name()));
    }
    dataset.post();
    return dataset.field(QStringLiteral("ID")).asInteger();
}

QString dupRecArt(Dataset &product)
{
    QVariantMap values;
    for (int i = 0; i < product.fieldCount(); ++i)
        values.insert(product.field(i).name(), product.field(i).value());
    product.append();
    for (int i = 0; i < product.fieldCount(); ++i)
        product.field(i).setValue(values.value(product.field(i).name()));
    Field &code = product.field(QStringLiteral("ARTICULO"));
    const QString source = values.value(QStringLiteral("ARTICULO")).toString();
    // An empty source code stays empty. Otherwise " (Bis)" is added and cut to the column. With a
    // 20-character column, a 16-character code grows to 22 and keeps its first 20.
    if (!source.isEmpty())
    {
        const QString copy = source + QStringLiteral(" (Bis)");
        code.setValue(code.size() > 0 ? copy.left(code.size()) : copy); // the column holds no more
    }
    product.post();
    return code.asString();
}

InvoiceDeletion puedeBorrarFactura(const Dataset &header)
{
    const auto f = [&header](const char *name) -> const Field & { return header.field(QString::fromLatin1(name)); };
    // Free deletion covers anything that is not FV, has no number, belongs to a series with no
    // counter column, or is series P.
    if (f("TIPO").asString() != QLatin1String("FV") || f("NUMERO").isNull() ||
        counterColumn(QStringLiteral("FV"), f("SERIE").asString()).isEmpty() ||
        f("SERIE").asString() == QLatin1String("P"))
        return InvoiceDeletion::Allowed; // proformas and unnumbered drafts go freely
    // Either the flag or a collection date counts as collected.
    if (f("COBRADO").asInteger() == 1 || !f("F_COBRO").isNull())
        return InvoiceDeletion::Collected;
    // A REMESA of 0 counts as no remittance.
    if (!f("REMESA").isNull() && f("REMESA").asInteger() != 0)
        return InvoiceDeletion::InRemittance;
    const QString column = counterColumn(QStringLiteral("FV"), f("SERIE").asString());
    // Reads the series' counter. If the counter is 57, invoice 57 may go, but 56 is refused.
    const int last = fb::queryValue(datos().db(), QStringLiteral("SELECT %1 FROM EMPRESA").arg(column)).toInt();
    return f("NUMERO").asInteger() == last ? InvoiceDeletion::Allowed : InvoiceDeletion::NotLastOfSeries;
}

QString motivoNoBorrar(InvoiceDeletion why, const QString &numdocu)
{
    // Each refusal maps to a text entry formatted with numdocu; Allowed yields an empty string.
    switch (why) {
    case InvoiceDeletion::NotLastOfSeries:
        return txt(3310).arg(numdocu);
    case InvoiceDeletion::Collected:
        return txt(3311).arg(numdocu);
    case InvoiceDeletion::InRemittance:
        return txt(3312).arg(numdocu);
    case InvoiceDeletion::Allowed:
        break;
    }
    return {};
}

bool nuevaRectificativa(int invoiceId)
{
    TDatos &d = datos();
    auto original = workingSet(QStringLiteral("SELECT * FROM VENTAS WHERE ID = ") + QString::number(invoiceId), false);
    // Only an existing FV invoice can be rectified.
    if (original->isEmpty() || original->field(QStringLiteral("TIPO")).asString() != QLatin1String("FV"))
        return false;
    auto originalLines = workingSet(QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = ") +
                                        QString::number(invoiceId) + QStringLiteral(" ORDER BY ORDEN"),
                                    false);
    // nuevaFac leaves ZCab inserting with today's defaults and ZLin empty. Columns in keep
    // therefore hold those defaults or stay blank, and every other column comes from the original.
    nuevaFac();
    Dataset &h = d.ZCab;
    static const QStringList keep = {QStringLiteral("ID"),     QStringLiteral("TIPO"),   QStringLiteral("SERIE"),
                                     QStringLiteral("NUMERO"), QStringLiteral("NUMDOCU"), QStringLiteral("FECHA"),
                                     QStringLiteral("F_VENCIMIENTO"), QStringLiteral("F_COBRO"),
                                     QStringLiteral("COBRADO"), QStringLiteral("REMESA"), QStringLiteral("PDF"),
                                     QStringLiteral("PASA_A"),  QStringLiteral("PROFORMA"),
                                     QStringLiteral("RECTIFICATIVA"), QStringLiteral("IDFAC_ORIGEN"),
                                     QStringLiteral("NUMDOCU_ORIGEN"), QStringLiteral("MOTIVO")};
    for (int i = 0; i < h.fieldCount(); ++i) {
        Field &f = h.field(i);
        if (keep.contains(f.name()))
            continue;
        if (const Field *from = original->findField(f.name()))
            f.setValue(from->value());
    }
    h.field(QStringLiteral("SERIE")).setValue(QStringLiteral("R"));
    h.field(QStringLiteral("RECTIFICATIVA")).setValue(1);
    h.field(QStringLiteral("IDFAC_ORIGEN")).setValue(invoiceId);
    h.field(QStringLiteral("NUMDOCU_ORIGEN")).setValue(original->field(QStringLiteral("NUMDOCU")).value());
    h.post();
    Dataset &lines = d.ZLin;
    const int newId = h.field(QStringLiteral("ID")).asInteger();
    for (originalLines->first(); !originalLines->eof(); originalLines->next()) {
        lines.append();
        // ID is not copied; ORIGEN is replaced by the new header's key.
        copyRow(*originalLines, lines, {QStringLiteral("ID"), QStringLiteral("ORIGEN")});
        lines.field(QStringLiteral("ORIGEN")).setValue(newId);
        // The whole invoice reversed; the user keeps only what is to be corrected.
        Field &units = lines.field(QStringLiteral("UNIDADES"));
        // Units are negated when present, else the price, else the total. For example, 3 units at
        // 10 become -3 units at 10.
        if (units.asFloat() != 0)
            units.setValue(-units.asFloat());
        else if (!lines.field(QStringLiteral("PVP")).isNull())
            lines.field(QStringLiteral("PVP")).setValue(-lines.field(QStringLiteral("PVP")).asFloat());
        else
            lines.field(QStringLiteral("TOTAL")).setValue(-lines.field(QStringLiteral("TOTAL")).asFloat());
        lines.post();
    }
    // Recomputes the rectifying invoice's totals from ZCab and ZLin; nothing is saved.
    calculo();
    return true;
}

void borraDocumento(Dataset &header, Dataset &lines)
{
    if (!header.isActive() || header.isEmpty())
        return;
    const InvoiceDeletion why = puedeBorrarFactura(header);
    const QString numdocu = header.field(QStringLiteral("NUMDOCU")).asString();
    // Refused before anything is changed.
    if (why != InvoiceDeletion::Allowed)
        throw DocumentRefused(why, motivoNoBorrar(why, numdocu));
    fb::Connection &connection = datos().db();
    const int id = header.field(QStringLiteral("ID")).asInteger();
    const QString tipo = header.field(QStringLiteral("TIPO")).asString();
    const QString serie = header.field(QStringLiteral("SERIE")).asString();
    const int numero = header.field(QStringLiteral("NUMERO")).asInteger();
    // Read before remove, while the current record still holds these values.
    const bool givesBack = tipo == QLatin1String("FV") && serie != QLatin1String("P") && numero > 0 &&
                           !counterColumn(tipo, serie).isEmpty();
    header.remove();
    try {
        // The callback runs inside the save. It deletes the lines by ORIGEN, then tries to give
        // the number back. If returnNumber fails, it throws and the whole save is undone.
        grabaDatosCache({&header}, [&] {
            fb::execute(connection, QStringLiteral("DELETE FROM LIN_VEN WHERE ORIGEN = ?"), {id});
            // The number goes back only if nobody drew after it; otherwise nothing is deleted.
            if (givesBack && !returnNumber(connection, tipo, serie, numero)) {
                throw DocumentRefused(InvoiceDeletion::NotLastOfSeries, txt(3314).arg(serie, numdocu));
            }
        });
    } catch (...) {
        // Puts the removed header back in the cache so the dataset matches the database again.
        header.cancelUpdates();
        throw;
    }
    if (givesBack)
        datos().reloadEmpresa();
    header.commitUpdates();
    // Pending line changes are dropped, then the lines set is reopened on -1 so it is empty.
    lines.cancelUpdates();
    reopen(lines, QStringLiteral("SELECT * FROM LIN_VEN WHERE ORIGEN = -1 ORDER BY ORDEN"));
}

QString descripcionDeTexto(const QString &text)
{
    if (text.size() <= 1)
        return {};
    // Text longer than 25 characters is cut; shorter text is kept whole and still gets "...". A
    // 30-character text with one newline gives its first 25 characters, the newline read as a
    // blank, plus "...".
    QString flat = text.left(25);
    for (QChar &c : flat)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return flat + QStringLiteral("...");
}

} // namespace quorvel
