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

namespace demo {
class Dice;
}

// Creates a new database file from the scripts; refuses to overwrite an existing file. Without
// demo the company record is empty (no name, tax id or address). With demo set, fills it with the demo company's parties, products, bank accounts and follow-up
// (fillDemoData); its documents are made afterwards through the commercial core
// (core/DemoDocuments.h) from the random stream put into *stream when one is given.
void createDatabase(const fb::ConnectionParams &params, bool demo, const ProgressFn &progress = {},
                    demo::Dice *stream = nullptr);

} // namespace quorvel
