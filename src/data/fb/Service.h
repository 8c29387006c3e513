#pragma once

#include "Connection.h"

#include <QString>
#include <functional>

namespace fb {

// Firebird's backup and restore services, run by the engine that holds the database (this
// process's embedded engine, or the server named in the parameters), so a backup is taken while
// other workstations keep working. The service's verbose lines reach `line` as they come; a
// false return stops reading and detaches (the caller discards what was written).
using ServiceLine = std::function<bool(const QString &line)>;

// Backs the database of `params` up into `backupFile` (a path on the same host as the database).
// Returns false when stopped by `line`; throws DbError when the service fails.
bool serviceBackup(const ConnectionParams &params, const QString &backupFile, const ServiceLine &line);

// Restores `backupFile` into a new database `newDatabase` on the host of `params` (never over an
// existing file). Without `indexes` they are left inactive (a scratch copy that is only counted).
// Returns false when stopped by `line`; throws DbError when the service fails.
bool serviceRestore(const ConnectionParams &params, const QString &backupFile, const QString &newDatabase,
                    const ServiceLine &line, bool indexes = true);

} // namespace fb
