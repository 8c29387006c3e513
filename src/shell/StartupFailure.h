#pragma once

#include "base/Globals.h"
#include "data/fb/DbError.h"

#include <QString>

namespace quorvel {

// Why a company database could not be opened, in the terms a user can act on.
enum class OpenFailure {
    Missing,           // no file at the path
    Empty,             // a file of no bytes (a creation that never finished)
    NotDatabase,       // a file that is not a database, or a damaged one
    NoPermission,      // the file cannot be read and written
    InUse,             // another program holds it through the embedded engine
    ServerUnreachable, // the server named in quorvel.ini does not answer
    WrongPassword,     // the server refused the password
    Other,
};

// Classifies a failure to open databaseFile (on host; empty for the embedded engine) from what
// the file looks like and what the engine said.
OpenFailure classifyOpenFailure(const QString &databaseFile, const QString &host, const fb::DbError &error);

// "No se puede abrir la base de datos PATH." and the reason in words (interface texts).
QString openFailureTitle(const QString &databaseFile);
QString openFailureReason(OpenFailure why, const QString &host);

// The whole message of the start-up error window: what happened, the path, the reason and what
// to do, naming the settings that decide where the database is (config.ini's Datos, quorvel.ini's
// ServerIP, ServerDatos and Password) and how to start afresh. Never suggests deleting the file.
QString openFailureMessage(const StartupSettings &settings, OpenFailure why);

// The detail pane: the engine's own text and code.
QString openFailureDetail(const fb::DbError &error);

} // namespace quorvel
