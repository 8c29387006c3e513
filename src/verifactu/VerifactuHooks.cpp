// How saves and the invoice record rules reach the registration records.
#include "VerifactuStore.h"

#include "base/Decimal.h"
#include "base/Messages.h"
#include "base/Texts.h"
#include "data/Catalog.h"
#include "data/Dataset.h"
#include "data/DatasetErrors.h"
#include "data/RecordRules.h"
#include "data/fb/Statement.h"

namespace quorvel::verifactu {

namespace {

// Every stored sales document the save just wrote gets the records it needs, in the save's
// transaction: a failed save leaves neither its number nor its record.
void registerWritten(Dataset &header)
{
    // Does nothing when the dataset has no connection or the database is not in Verifactu mode.
    fb::Connection *c = header.connection();
    if (!c || !modoVerifactu(*c))
        return;
    const QList<Bookmark> rows = header.pendingRows();
    if (rows.isEmpty())
        return;
    // The current row is remembered, each pending row is visited only to read its ID, and the
    // cursor is restored if that row is still valid; registration runs afterwards, over the
    // collected IDs.
    const Bookmark here = header.bookmark();
    QList<int> ids;
    for (const Bookmark &row : rows)
        if (header.gotoBookmark(row))
            ids.append(header.field(QStringLiteral("ID")).asInteger());
    if (!here.isNull() && header.bookmarkValid(here))
        header.gotoBookmark(here);
    for (int id : ids)
        registraFactura(*c, id);
}

// Compares a stored column value with the value being saved. If either side is numeric both go
// through Decimal, so an int 10 and a double 10.0 match, and a value that cannot be read as a
// number counts as changed. Dates compare as dates, and anything else as text trimmed of
// surrounding blanks.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const auto numeric = [](const QVariant &v) {
        switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return true;
        default:
            return false;
        }
    };
    if (numeric(a) || numeric(b)) {
        try {
            return Decimal::fromVariant(a) == Decimal::fromVariant(b);
        } catch (const std::exception &) {
            return false;
        }
    }
    if (a.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDate)
        return a.toDate() == b.toDate();
    return a.toString().trimmed() == b.toString().trimmed();
}

// Shows the message naming the document number, then throws Abort.
[[noreturn]] void refuseFixed(Dataset &header)
{
    mensaje(txt(3900).arg(header.field(QStringLiteral("NUMDOCU")).asString()));
    throw Abort();
}

// False for a missing connection, an inactive dataset, a row being inserted or an ID that is not
// positive; otherwise whether the stored invoice is fixed.
bool storedAndFixed(Dataset &header)
{
    fb::Connection *c = header.connection();
    if (!c || !header.isActive() || header.state() == Dataset::State::Insert)
        return false;
    const int id = header.field(QStringLiteral("ID")).asInteger();
    return id > 0 && facturaFija(*c, id);
}

// Reads the stored values of the fiscal columns the dataset actually has and throws through
// refuseFixed when any of them differs from the edited value; other columns may change freely.
void guardHeader(Dataset &header)
{
    if (!storedAndFixed(header))
        return;
    QStringList columns;
    for (const QString &name : columnasFiscales())
        if (header.findField(name))
            columns.append(name);
    fb::Statement st(*header.connection(),
                     QStringLiteral("SELECT %1 FROM VENTAS WHERE ID = ?").arg(columns.join(QStringLiteral(", "))));
    st.bind(0, header.field(QStringLiteral("ID")).value());
    st.execute();
    // A row that is not found in VENTAS is let through.
    if (!st.fetch())
        return;
    QStringList changed;
    for (int i = 0; i < columns.size(); ++i)
        if (!sameValue(st.value(i), header.field(columns[i]).value()))
            changed.append(columns[i]);
    st.close();
    if (!changed.isEmpty())
        refuseFixed(header);
}

// Lines get no comparison: any line save on a fixed invoice is refused.
void guardLines(Dataset &header)
{
    if (storedAndFixed(header))
        refuseFixed(header);
}

// Returns false only when the invoice is new or has no record, leaving the ordinary deletion to go
// ahead. Every other path returns true: an invoice already annulled or awaiting annulment only
// gets a message, a declined confirmation does nothing, and a failed annulment shows its error.
bool annulInstead(Dataset &header)
{
    fb::Connection *c = header.connection();
    if (!c || header.state() == Dataset::State::Insert)
        return false;
    const int id = header.field(QStringLiteral("ID")).asInteger();
    const EstadoRegistro estado = estadoFactura(*c, id);
    if (estado == EstadoRegistro::SinRegistro)
        return false;
    const QString numdocu = header.field(QStringLiteral("NUMDOCU")).asString();
    if (estado == EstadoRegistro::Anulada || estado == EstadoRegistro::AnulacionPendiente) {
        mensaje(txt(3903).arg(numdocu));
        return true;
    }
    if (!Confirm(txt(3901).arg(numdocu)))
        return true;
    try {
        anulaFactura(*c, id);
    } catch (const DatasetError &e) {
        mensaje(e.message());
        return true;
    }
    Aviso(txt(3902).arg(numdocu));
    return true;
}

} // namespace

// Wires the numbering and commercial hooks to this file's functions; records are made only for
// saves that happen after this call.
void installVerifactuHooks()
{
    saveNumbering().written = registerWritten;
    // The mode is checked on each call, so a database that is not in Verifactu mode gets no
    // record.
    saveNumbering().invoiceWritten = [](fb::Connection &c, int ventaId) {
        if (modoVerifactu(c))
            registraFactura(c, ventaId);
    };
    CommercialHooks &h = commercialHooks();
    h.guardaFacturaFija = guardHeader;
    h.guardaLineasFijas = guardLines;
    h.anulaEnVezDeBorrar = annulInstead;
    h.esFacturaFija = storedAndFixed;
}

} // namespace quorvel::verifactu
