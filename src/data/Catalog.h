#pragma once

#include "data/Dataset.h"
#include "data/SqlText.h"

#include <QList>
#include <QString>
#include <functional>
#include <QStringList>

namespace fb {
class Connection;
}

namespace quorvel {

class TDatos;

// Routines over the column catalogue (CAMPOS as ZCol, GRIDS as ZGrid, each user's column set in
// USR_COLUMNS) and the save prompts the edit windows share. Each comes in two forms: on a given
// data module, and on the one in use (datos()).

// Positions ZCol on the row of that table and column (exact, case-sensitive); false when there
// is none or tabla is empty.
bool buscaCol(TDatos &d, const QString &tabla, const QString &campo);
bool buscaCol(const QString &tabla, const QString &campo);

// Finds a window's grid in ZGrid and loads the current user's columns into ZColGrid (creating
// the user's column set the first time) and the grid's saved filters into ZFiltro.
bool buscaGrid(TDatos &d, const QString &formulario, const QString &grid);
bool buscaGrid(const QString &formulario, const QString &grid);

// (Re)creates a user's column set for one catalogued table: one shown row per visible
// catalogue column, at position 0 with the catalogue's width.
void creaColumnasUSR(TDatos &d, int idTabla, int usuario);
void creaColumnasUSR(int idTabla, int usuario);

// Positions ZColUsrGrid on the current user's row of a catalogue column.
bool buscaUsrCol(TDatos &d, int idCampo);
bool buscaUsrCol(int idCampo);

// The value list of a catalogue column: column ORDEN (default DESCRIPCION) of every row of the
// table LISTA, in that order; empty when the column has no list or does not exist. A LISTA or
// ORDEN that is not a plain identifier is refused (DatasetError) and never reaches the database.
QStringList buscaColumnLista(TDatos &d, int idCampo);
QStringList buscaColumnLista(int idCampo);

using sql::isPlainIdentifier;

// "*" when the dataset has that field and it is required, else "".
QString esObligatorio(const Dataset &dataset, const QString &fieldName);

// Save-or-cancel prompt for one dataset being edited: with changes, asks «text 146» (yes saves,
// no cancels); without, cancels. True when nothing is left being edited; false when the save
// failed in any way (the edit is then still open and the failure has been reported).
bool grabaDatos(Dataset *dataset);

// The same for datasets with cached updates: nothing pending is true at once; otherwise asks
// «text 146» and saves (grabaDatosCache) or discards (cancelaDatosCache) them all. True when no
// dataset is left being edited or holding changes; false when the save failed (reported, and
// the changes kept).
bool grabaDatos2(const QList<Dataset *> &datasets);

// Applies every dataset's pending updates in one transaction on their connection; `before`, when
// given, runs first inside the same transaction. Datasets whose rows may need a document number
// (see saveNumbering) are written last, just after their numbers are drawn, so a series counter
// stays locked for the shortest time. A failure rolls everything back and only then shows
// «text 32» and is raised again; the updates stay pending and nothing drawn stays in memory.
// Inside a caller's transaction nothing is shown: the caller, who owns the transaction, rolls
// back and reports; the logs are forgotten when that transaction commits.
// A connection lost on the way is made again; when the commit's reply was lost, the database is
// read back to tell whether the changes were stored, and the user is told the truth.
bool grabaDatosCache(const QList<Dataset *> &datasets, const std::function<void()> &before = {});

// How saves number documents; the commercial core fills it in. `numbers` tells the datasets whose
// pending rows may need a number; `draw` gives them their numbers inside the save transaction (it
// undoes in memory, through the connection's end-of-transaction actions, what a save that does
// not commit must not keep).
// `written`, when set, runs right after such a dataset's rows are written, still inside the
// transaction (invoice registration records are made there, under the numbering's lock).
struct SaveNumbering
{
    std::function<bool(const Dataset &)> numbers;
    std::function<void(Dataset &)> draw;
    std::function<void(Dataset &)> written;
    // A sales invoice written by a routine of its own (not through a dataset), in the
    // connection's open transaction: it gets the records a dataset save would give it.
    std::function<void(fb::Connection &, int ventaId)> invoiceWritten;
};
SaveNumbering &saveNumbering();

// Dataset::onConnectionLost of the shared datasets: connects again and says so (or that it could
// not); the operation is given up and the user's edit kept. When the loss was already known and
// told (an earlier attempt could not connect), the operation goes on at once once connected.
void reconnectLost(Dataset &dataset, const fb::DbError &failure, Dataset::ErrorAction &action);

// Discards every dataset's pending updates.
void cancelaDatosCache(const QList<Dataset *> &datasets);

} // namespace quorvel
