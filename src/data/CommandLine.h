#pragma once

#include "data/fb/Connection.h"

#include <QTextStream>

namespace quorvel::cli {

// What every command-line job shares: one stream each for the standard output and the error
// output (so their lines come out in the order they were written), and the settings that open a
// company database file on the embedded engine, with the password QUORVEL_DB_PASSWORD gives
// (the stock one without it).
QTextStream &out();
QTextStream &err();
fb::ConnectionParams embedded(const QString &path);

} // namespace quorvel::cli
