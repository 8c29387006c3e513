#include "Catalog.h"

#include "data/Dataset.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/Statement.h"
#include "base/Messages.h"
#include "base/Texts.h"

#include <algorithm>

namespace quorvel {

bool buscaCol(TDatos &d, const QString &tabla, const QString &campo)
{
    if (tabla.isEmpty() || !d.ZCol.isActive())
        return false;
    return d.ZCol.locate(QStringLiteral("TABLA;CAMPO"), QVariantList{tabla, campo});
}

bool buscaCol(const QString &tabla, const QString &campo) { return buscaCol(datos(), tabla, campo); }

bool buscaGrid(TDatos &d, const QString &formulario, const QString &grid)
{
    if (!d.ZGrid.isActive())
        d.ZGrid.open();
    if (!d.ZGrid.locate(QStringLiteral("FORMULARIO;GRID"), QVariantList{formulario, grid}))
        return false;
    const int gridId = d.ZGrid.field(QStringLiteral("ID")).asInteger();

    Dataset &columns = d.ZColGrid;
    columns.close();
    columns.setParam(QStringLiteral("GRID"), gridId);
    columns.setParam(QStringLiteral("USUARIO"), d.currentUserId());
    columns.open();
    if (columns.isEmpty()) {
        creaColumnasUSR(d, d.ZGrid.field(QStringLiteral("IDTABLA")).asInteger(), d.currentUserId());
        columns.refresh();
    }

    Dataset &filters = d.ZFiltro;
    filters.close();
    // Each user keeps a filter of their own; the grid's shared row (no user) serves until then.
    filters.setSql(QStringLiteral("SELECT * FROM FILTRO WHERE GRID = :GRID AND (USUARIO = :USUARIO OR USUARIO IS NULL) "
                                  "ORDER BY CASE WHEN USUARIO IS NULL THEN 1 ELSE 0 END, POR_DEFECTO DESC, ID"));
    filters.setParam(QStringLiteral("GRID"), gridId);
    filters.setParam(QStringLiteral("USUARIO"), d.currentUserId());
    filters.open();
    return true;
}

bool buscaGrid(const QString &formulario, const QString &grid) { return buscaGrid(datos(), formulario, grid); }

void creaColumnasUSR(TDatos &d, int idTabla, int usuario)
{
    fb::execute(d.db(),
                QStringLiteral("DELETE FROM USR_COLUMNS WHERE USUARIO = ? AND ID IN "
                               "(SELECT ID FROM CAMPOS WHERE IDTABLA = ?)"),
                {usuario, idTabla});

    QList<QPair<int, QVariant>> visible; // catalogue id, width
    {
        fb::Statement st(d.db(), QStringLiteral("SELECT * FROM CAMPOS WHERE VISIBLE = 1 AND IDTABLA = ?"));
        st.bind(0, idTabla);
        st.execute();
        while (st.fetch())
            visible.append({st.value(QStringLiteral("ID")).toInt(), st.value(QStringLiteral("ANCHO"))});
    }

    Dataset &set = d.ZUsrCol;
    if (!set.isActive())
        set.open();
    for (const auto &[id, width] : std::as_const(visible)) {
        set.append();
        set.field(QStringLiteral("ID")).setValue(id);
        set.field(QStringLiteral("USUARIO")).setValue(usuario);
        set.field(QStringLiteral("POSICION")).setValue(0);
        set.field(QStringLiteral("VISIBLE")).setValue(1);
        set.field(QStringLiteral("ANCHO")).setValue(width);
        set.post();
    }
    // The set the grids save into must hold the rows just made, or the first save of a new set
    // would find nothing to write until the next start.
    if (d.ZColUsrGrid.isActive())
        d.ZColUsrGrid.refresh();
}

void creaColumnasUSR(int idTabla, int usuario) { creaColumnasUSR(datos(), idTabla, usuario); }

bool buscaUsrCol(TDatos &d, int idCampo)
{
    if (!d.ZColUsrGrid.isActive())
        return false;
    return d.ZColUsrGrid.locate(QStringLiteral("ID;USUARIO"), QVariantList{idCampo, d.currentUserId()});
}

bool buscaUsrCol(int idCampo) { return buscaUsrCol(datos(), idCampo); }

QStringList buscaColumnLista(TDatos &d, int idCampo)
{
    QStringList values;
    if (!d.ZCol.isActive() || !d.ZCol.locate(QStringLiteral("ID"), idCampo))
        return values;
    const QString lista = d.ZCol.field(QStringLiteral("LISTA")).asString().trimmed();
    if (lista.isEmpty())
        return values;
    QString orden = d.ZCol.field(QStringLiteral("ORDEN")).asString().trimmed();
    if (orden.isEmpty())
        orden = QStringLiteral("DESCRIPCION");
    // The names come from the catalogue, yet they become statement text: only bare names pass.
    if (!isPlainIdentifier(lista) || !isPlainIdentifier(orden))
        throw DatasetError(txt(3015).arg(lista, orden, QString::number(idCampo)));

    Dataset &list = d.ZLista;
    list.close();
    list.setSql(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(lista, orden));
    list.open();
    const Field &column = list.field(orden);
    list.disableControls();
    for (list.first(); !list.eof(); list.next())
        values.append(column.asString());
    list.enableControls();
    list.close();
    return values;
}

QStringList buscaColumnLista(int idCampo) { return buscaColumnLista(datos(), idCampo); }

QString esObligatorio(const Dataset &dataset, const QString &fieldName)
{
    const Field *f = dataset.findField(fieldName);
    return f && f->required() ? QStringLiteral("*") : QString();
}

namespace {

// Any failure of a save the user asked for, other than a quiet refusal, in words.
void reportSaveFailure(const std::exception &e)
{
    if (const auto *d = dynamic_cast<const DatasetError *>(&e))
        mensaje(d->message());
    else if (const auto *db = dynamic_cast<const fb::DbError *>(&e))
        mensaje(txt(32) + QStringLiteral("\n\n") + db->message());
    else
        mensaje(txt(32) + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
}

} // namespace

bool grabaDatos(Dataset *dataset)
{
    if (!dataset)
        return true;
    if (dataset->isEditing()) {
        if (!dataset->modified()) {
            dataset->cancel();
        } else if (!Confirm(txt(146))) {
            dataset->cancel();
        } else {
            try {
                dataset->post();
            } catch (const Abort &) {
                // Refused or reported already; the edit stays open.
            } catch (const std::exception &e) {
                reportSaveFailure(e);
            }
        }
    }
    return !dataset->isEditing();
}

namespace {

bool hasPending(const Dataset *ds)
{
    return ds && ds->isActive() && (ds->updatesPending() || (ds->isEditing() && ds->modified()));
}

} // namespace

bool grabaDatos2(const QList<Dataset *> &datasets)
{
    if (std::none_of(datasets.begin(), datasets.end(), hasPending))
        return true;
    if (Confirm(txt(146))) {
        try {
            grabaDatosCache(datasets);
        } catch (const Abort &) {
            return false;
        } catch (const std::exception &) {
            return false; // reported by the save
        }
    } else {
        cancelaDatosCache(datasets);
    }
    return std::none_of(datasets.begin(), datasets.end(), hasPending);
}

SaveNumbering &saveNumbering()
{
    static SaveNumbering numbering;
    return numbering;
}

namespace {

// Datasets whose last commit lost its reply while the answer could not be found out yet.
QList<Dataset *> &unsettledDatasets()
{
    static QList<Dataset *> list;
    return list;
}

// Writes the datasets' logs: the numbered ones last, each right after its numbers are drawn.
void applyAll(const QList<Dataset *> &datasets, const std::function<void()> &before)
{
    if (before)
        before();
    const SaveNumbering &numbering = saveNumbering();
    QList<Dataset *> last;
    for (Dataset *ds : datasets) {
        if (!hasPending(ds))
            continue;
        if (numbering.numbers && numbering.numbers(*ds))
            last.append(ds);
        else
            ds->applyUpdates();
    }
    for (Dataset *ds : last) {
        ds->checkBrowseMode();
        if (numbering.draw)
            numbering.draw(*ds);
        ds->applyUpdates();
        if (numbering.written)
            numbering.written(*ds);
    }
}

void rollbackQuietly(fb::Connection &connection)
{
    try {
        connection.rollback();
    } catch (const fb::DbError &) {
        // A transaction the engine cannot roll back is gone with its attachment all the same.
    }
}

bool tryReconnect(fb::Connection &connection, QString &why)
{
    try {
        connection.reconnect();
        return true;
    } catch (const fb::DbError &e) {
        why = e.message();
        return false;
    }
}

// Whether the logs of the datasets reached the database; unknown counts as not stored (a row
// written twice would at worst be refused as a duplicate, never lost).
bool logsStored(const QList<Dataset *> &datasets)
{
    for (Dataset *ds : datasets) {
        if (!ds || !ds->isActive() || !ds->updatesPending())
            continue;
        if (const std::optional<bool> stored = ds->pendingLogStored())
            return *stored;
    }
    return false;
}

// A commit whose reply was lost earlier: once connected again, the database tells.
void settleUnsettled(fb::Connection &connection)
{
    if (!connection.commitOutcomeUnknown())
        return;
    QString why;
    if (!connection.isOpen() && !tryReconnect(connection, why)) {
        mensaje(txt(3302).arg(why));
        throw Abort();
    }
    const bool stored = logsStored(unsettledDatasets());
    unsettledDatasets().clear();
    connection.settleLostCommit(stored);
    if (stored)
        Aviso(txt(3301));
}

} // namespace

void reconnectLost(Dataset &dataset, const fb::DbError &, Dataset::ErrorAction &action)
{
    action = Dataset::ErrorAction::Abort;
    fb::Connection *connection = dataset.connection();
    if (!connection)
        return;
    const bool known = !connection->isOpen();
    QString why;
    if (!tryReconnect(*connection, why)) {
        mensaje(txt(3302).arg(why));
        return;
    }
    if (known) {
        action = Dataset::ErrorAction::Retry;
        return;
    }
    mensaje(txt(3300));
}

bool grabaDatosCache(const QList<Dataset *> &datasets, const std::function<void()> &before)
{
    fb::Connection *connection = nullptr;
    for (Dataset *ds : datasets)
        if (ds && ds->connection())
            connection = ds->connection();
    if (!connection)
        return true;
    // Each dataset forgets its log when the transaction commits (Dataset::applyUpdates).
    if (connection->inTransaction()) {
        // The caller owns the transaction: it commits or rolls back and reports.
        applyAll(datasets, before);
        return true;
    }

    settleUnsettled(*connection);
    // Rows still being edited are posted first: a rule that refuses one speaks to the user
    // before any transaction holds a row another workstation may need.
    for (Dataset *ds : datasets)
        if (ds && ds->isActive())
            ds->checkBrowseMode();
    const bool hadPending = std::any_of(datasets.begin(), datasets.end(), hasPending);
    if (!before && !hadPending)
        return true;
    QString why;
    if (!connection->isOpen() && !tryReconnect(*connection, why)) {
        mensaje(txt(3302).arg(why));
        throw fb::DbError(why, fb::kNoConnection);
    }

    try {
        connection->startTransaction();
        applyAll(datasets, before);
        connection->commit();
    } catch (const fb::DbError &e) {
        if (!e.isConnectionLost()) {
            rollbackQuietly(*connection);
            mensaje(txt(32));
            throw;
        }
        const bool outcomeUnknown = connection->commitOutcomeUnknown();
        // The logs are forgotten only once the engine has committed: with none left, the
        // connection was lost after the commit (reading back what follows it).
        const bool committed =
            !outcomeUnknown && hadPending && std::none_of(datasets.begin(), datasets.end(), hasPending);
        if (!outcomeUnknown && !committed)
            rollbackQuietly(*connection); // the server kept nothing of it
        if (!tryReconnect(*connection, why)) {
            if (committed) {
                Aviso(txt(4019).arg(why));
                return true;
            }
            if (outcomeUnknown) {
                unsettledDatasets() = datasets;
                mensaje(txt(3303));
            } else {
                mensaje(txt(3302).arg(why));
            }
            throw;
        }
        // Nothing is said before the database has told whether the changes are there.
        const bool stored = committed || logsStored(datasets);
        if (outcomeUnknown)
            connection->settleLostCommit(stored);
        if (!stored) {
            mensaje(txt(3300));
            throw;
        }
        Aviso(txt(3301));
    } catch (const Abort &) {
        rollbackQuietly(*connection); // refused with its own message
        throw;
    } catch (const DatasetError &e) {
        rollbackQuietly(*connection);
        mensaje(txt(32) + QStringLiteral("\n\n") + e.message());
        throw;
    } catch (...) {
        rollbackQuietly(*connection);
        mensaje(txt(32));
        throw;
    }
    return true;
}

void cancelaDatosCache(const QList<Dataset *> &datasets)
{
    for (Dataset *ds : datasets)
        if (ds)
            ds->cancelUpdates();
}

} // namespace quorvel
