#pragma once

#include "data/fb/Connection.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace quorvel {

// A backup or restore that could not be made, in the user's words.
class BackupError : public std::runtime_error
{
public:
    explicit BackupError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Where a long backup or restore is: the step in words and how far (0–1000). A false return
// cancels: nothing is left behind.
using BackupProgress = std::function<bool(const QString &step, int permille)>;

struct BackupResult
{
    bool completed = false;            // false: cancelled, nothing written
    QString file;                      // the backup written
    QMap<QString, qint64> tableRows;   // rows the backup holds, per table
    bool verified = false;             // restored to a scratch database and counted again
};

// An online backup of the database of `params` into `target`, taken by the engine's backup
// service while other workstations keep working. Written under a temporary name beside the
// target and given its name only when complete (and verified, when asked: restored into a
// scratch database whose every table must hold the rows the backup wrote). Never over the
// database, nor over an existing file unless `overwrite`.
BackupResult backupDatabase(const fb::ConnectionParams &params, const QString &target, bool verify, bool overwrite,
                            const BackupProgress &progress = {});

struct RestoreResult
{
    bool completed = false;
    QString database;
    QMap<QString, qint64> tableRows; // rows restored, per table
};

// Restores `backupFile` into a new database `newDatabase` (on the host of `server`, whose
// database path is ignored); never over an existing file. Made under a temporary name and
// renamed when complete (embedded engine), so an interrupted restore leaves nothing.
RestoreResult restoreDatabase(const fb::ConnectionParams &server, const QString &backupFile,
                              const QString &newDatabase, const BackupProgress &progress = {});

// The automatic backups in `folder` made for `database` ("<name>-YYYYMMDD-HHMMSS.fbk"), newest
// first; and the name of a new one for now.
QStringList automaticBackups(const QString &folder, const QString &database);
QString automaticBackupName(const QString &folder, const QString &database);
// Deletes all but the newest `keep` automatic backups; returns the files deleted.
QStringList pruneAutomaticBackups(const QString &folder, const QString &database, int keep);

} // namespace quorvel
