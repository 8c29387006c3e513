#include "CommercialCore.h"

#include "core/Documents.h"
#include "core/Numbering.h"
#include "core/Totals.h"
#include "data/Catalog.h"
#include "data/Dataset.h"
#include "data/RecordRules.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "data/DatasetErrors.h"
#include "base/Texts.h"

#include <memory>

namespace quorvel {

namespace {

// The save's numbering: every pending header of the dataset without a number draws one from its
// series counter, in the save's transaction, just before the header is written. A save that does
// not commit puts the numbered rows back as they were before it, as the rollback does with the
// counters: without edit and post, whose rules would read the database the save has just lost.
void numberPendingDocuments(Dataset &header)
{
    fb::Connection &connection = *header.connection();
    const QList<Bookmark> rows = header.pendingRows();
    if (rows.isEmpty())
        return;
    const Bookmark here = header.bookmark();
    using Numbered = QList<QPair<Bookmark, QVariantList>>;
    const auto numbered = std::make_shared<Numbered>();
    connection.atTransactionEnd([&header, alive = header.aliveToken(), numbered](bool committed) {
        if (alive.expired() || numbered->isEmpty())
            return;
        if (committed) {
            if (TDatos *d = TDatos::instance())
                d->reloadEmpresa();
            return;
        }
        if (header.isEditing())
            header.cancel(); // the numbering's own edit, cut short
        for (const auto &[row, before] : std::as_const(*numbered))
            if (header.bookmarkValid(row))
                header.restoreRow(row, before);
    });
    for (const Bookmark &row : rows) {
        if (!header.gotoBookmark(row))
            continue;
        Field &numero = header.field(QStringLiteral("NUMERO"));
        if (!numero.isNull() && numero.asInteger() != 0)
            continue;
        const QString tipo = header.field(QStringLiteral("TIPO")).asString();
        const QString serie = header.field(QStringLiteral("SERIE")).asString();
        const int n = drawNumber(connection, tipo, serie);
        if (n == 0)
            throw DatasetError(txt(3305).arg(serie));
        numbered->append({row, header.rowValues(row)});
        header.edit();
        numero.setValue(n);
        header.field(QStringLiteral("NUMDOCU")).setValue(componeNumDocu(serie, n));
        header.post();
    }
    if (!here.isNull() && header.bookmarkValid(here))
        header.gotoBookmark(here);
}

} // namespace

void installCommercialHooks()
{
    CommercialHooks &h = commercialHooks();
    // Numbers are drawn by the save itself (saveNumbering below), never when a header is posted
    // to the cache.
    h.nextCab = nextCab;
    h.hasCounter = [](const QString &tipo, const QString &serie) { return !counterColumn(tipo, serie).isEmpty(); };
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
    SaveNumbering &numbering = saveNumbering();
    numbering.numbers = [](const Dataset &ds) {
        return ds.updateTable().compare(QLatin1String("VENTAS"), Qt::CaseInsensitive) == 0 &&
               ds.findField(QStringLiteral("NUMERO")) && ds.findField(QStringLiteral("TIPO")) &&
               ds.findField(QStringLiteral("SERIE"));
    };
    numbering.draw = numberPendingDocuments;
}

void grabaDocumento(Dataset &header, Dataset &lines)
{
    lines.checkBrowseMode();
    header.checkBrowseMode();
    grabaDatosCache({&header, &lines});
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
