#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvel {

class Dataset;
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

// [A-Za-z_][A-Za-z0-9_$]*: the names that may be put into a statement's text.
bool isPlainIdentifier(const QString &name);

// "*" when the dataset has that field and it is required, else "".
QString esObligatorio(const Dataset &dataset, const QString &fieldName);

// Save-or-cancel prompt for one dataset being edited: with changes, asks «text 146» (yes saves,
// no cancels); without, cancels. True when nothing is left being edited (false when the save
// failed and the edit is still open).
bool grabaDatos(Dataset *dataset);

// The same for datasets with cached updates: nothing pending is true at once; otherwise asks
// «text 146» and saves (grabaDatosCache) or discards (cancelaDatosCache) them all. True when no
// dataset is left being edited.
bool grabaDatos2(const QList<Dataset *> &datasets);

// Applies every dataset's pending updates in one transaction on their connection. A failure
// rolls everything back, shows «text 32» and is raised again; the updates stay pending.
bool grabaDatosCache(const QList<Dataset *> &datasets);

// Discards every dataset's pending updates.
void cancelaDatosCache(const QList<Dataset *> &datasets);

} // namespace quorvel
