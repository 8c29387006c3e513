#pragma once

#include "data/fb/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace quorvel {

// Reports a step of a long job: a short text and, when known, done/total.
using ProgressFn = std::function<void(const QString &step, int done, int total)>;

// The scripts that make a company database, in the order they run (Qt resource paths).
QStringList schemaScripts();

// Creates a new database file from the scripts; refuses to overwrite an existing file.
// With demo set, fills it with the demo company's parties, products and documents.
void createDatabase(const fb::ConnectionParams &params, bool demo, const ProgressFn &progress = {});

} // namespace quorvel
