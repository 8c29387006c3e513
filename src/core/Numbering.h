#pragma once

#include "data/fb/Connection.h"

#include <QString>
#include <QStringList>

namespace quorvel {

// Column of EMPRESA that counts the documents of a kind ("FV", "PV") and series; empty when the
// pair has no counter. Quotes count in PRESUPUESTO whatever their series.
QString counterColumn(const QString &tipo, const QString &serie);
// Every counter column of EMPRESA, quotes first.
QStringList counterColumns();

// The highest number issued under a counter column (0 when none, or not a counter).
int ultimoNumeroEmitido(fb::Connection &connection, const QString &column);

// Sets a counter (the last number issued in its series) by hand, in the connection's open
// transaction or one of its own. Refused with a DatasetError, nothing written, when the value is
// below the highest number already issued in that series: the next invoice would repeat a number.
void fijaContador(fb::Connection &connection, const QString &column, int ultimo);

// The draw itself on a connection: the counter raised in the connection's open transaction, or in
// one of its own when none is open. 0 when the pair has no counter.
int drawNumber(fb::Connection &connection, const QString &tipo, const QString &serie);

// Gives back the last number drawn of a kind and series: the counter goes down by one only if
// it still stands at `numero` (no later draw). Runs in the connection's open transaction; false
// when the counter has moved on or the pair has no counter.
bool returnNumber(fb::Connection &connection, const QString &tipo, const QString &serie, int numero);

// Draws the next number of the counter of the kind and series: the stored counter is raised with
// its row locked, in the connection's open transaction when there is one (the number then comes
// back if that transaction is rolled back) or else in a transaction of its own. The company
// record held in memory is refreshed to the stored value. 0 when the pair has no counter.
int nextCab(const QString &tipo, const QString &serie);

// Series, "-", and the number with at least five digits (A-00042, P-123456).
QString componeNumDocu(const QString &serie, int numero);

// NUMDOCU of the sales document with that ID / of the quote that became that invoice; empty
// when there is none.
QString numeroFacturaV(int id);
QString numeroPresupuestoV(int id);

} // namespace quorvel
