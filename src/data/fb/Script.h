#pragma once

#include "Connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace fb {

// Splits an SQL script into statements: ";" ends a statement unless "SET TERM" chose another
// terminator; comments and literals are respected. SET TERM lines themselves are not returned.
QStringList splitScript(const QString &script);

// Runs a script: definitions each in a committed transaction of their own (a table must exist
// before rows go into it), consecutive data statements together in one transaction.
// progress, when given, is called after each statement with (done, total).
void runScript(Connection &connection, const QString &script,
               const std::function<void(int, int)> &progress = {});

} // namespace fb
