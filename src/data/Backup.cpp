/*
 * Makes and restores database backups through the engine's service calls. Each result is written
 * under a hidden scratch name beside its target and gets its final name only at the end.
 * TableLines reads the verbose lines the service call passes back. From them it works out a
 * permille for the caller's progress callback and records the rows per table, which verification
 * later compares with COUNT(*) on a scratch restore. When a service call returns false, the
 * partial file is removed and a result with completed false is returned. The automatic-backup
 * helpers name files by the database's base name and a timestamp, list them newest first and
 * delete the older ones.
 */
#include "Backup.h"

#include "data/fb/Service.h"
#include "data/fb/Statement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quorvel {

namespace {

// Canonical paths resolve links but exist only for existing files; otherwise the cleaned absolute
// paths are compared, so a target not yet written still matches the database by path.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// E.g. beside /data/copy.fbk with suffix .part this gives /data/.copy.fbk.0a1b2c3d.part (eight
// random hex digits). Staying in the target's folder keeps the later link or rename on one
// filesystem.
QString scratchName(const QString &beside, const QString &suffix)
{
    const QFileInfo f(beside);
    return QStringLiteral("%1/.%2.%3%4")
        .arg(f.absolutePath(), f.fileName())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(suffix);
}

// The engine's verbose lines name each table, then the rows it wrote or restored.
class TableLines
{
public:
    // A count of 0 is raised to 1 so the permille division never divides by zero; the first table
    // seen then already reaches `to`.
    TableLines(int tables, const BackupProgress &progress, const QString &step, int from, int to)
        : m_tables(qMax(1, tables)), m_progress(progress), m_step(step), m_from(from), m_to(to)
    {
    }

    bool line(const QString &text)
    {
        // Built once and shared by every call.
        static const QRegularExpression table(QStringLiteral("(?:writing|restoring) data for table (\\S+)"));
        static const QRegularExpression rows(QStringLiteral("^\\D*?(\\d+) records? (?:written|restored)"));
        if (const auto m = table.match(text); m.hasMatch()) {
            m_current = m.captured(1).trimmed();
            ++m_seen;
        } else if (const auto m = rows.match(text); m.hasMatch() && !m_current.isEmpty()) {
            // A large table is counted every so many rows, then once more with its total.
            m_rows[m_current] = m.captured(1).toLongLong();
        }
        if (!m_progress)
            return true;
        // With from 0, to 500 and 20 tables, the 5th table line gives 0 + 500 × 5 / 20 = 125;
        // capping m_seen at m_tables keeps a count above the estimate from passing `to`.
        const int permille = m_from + (m_to - m_from) * qMin(m_seen, m_tables) / m_tables;
        // The callback's answer goes back to the service call, which stops on false.
        return m_progress(m_step, permille);
    }

    const QMap<QString, qint64> &rows() const { return m_rows; }

private:
    int m_tables;
    BackupProgress m_progress;
    QString m_step;
    int m_from, m_to;
    QString m_current;
    int m_seen = 0;
    QMap<QString, qint64> m_rows;
};

int tableCount(fb::Connection &c)
{
    // Counts user tables only: non-system relations that are not views, with a null system flag
    // taken as 0.
    return fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                            "AND RDB$VIEW_BLR IS NULL"))
        .toInt();
}

// Gives `from` the name `to` only if no file has it: link() refuses an existing name.
void takeName(const QString &from, const QString &to, bool overwrite)
{
    if (overwrite) {
        // With overwrite, rename replaces any existing target in one step.
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            throw BackupError(QStringLiteral("No se puede dar al fichero el nombre «%1»: %2")
                                  .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    // Without overwrite, a file that appeared after the caller's earlier check makes link fail
    // with EEXIST rather than be replaced; on success the scratch name is removed, leaving the
    // file under one name.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const int e = errno;
        throw BackupError(e == EEXIST ? QStringLiteral("El fichero «%1» ya existe; no se sobrescribe.").arg(to)
                                      : QStringLiteral("No se puede dar al fichero el nombre «%1»: %2")
                                            .arg(to, QString::fromLocal8Bit(std::strerror(e))));
    }
    QFile::remove(from);
}

// An empty host is treated as the embedded engine, whose files are local paths this process
// checks, removes and renames.
bool embedded(const fb::ConnectionParams &p) { return p.host.trimmed().isEmpty(); }

} // namespace

BackupResult backupDatabase(const fb::ConnectionParams &params, const QString &target, bool verify, bool overwrite,
                            const BackupProgress &progress)
{
    BackupResult result;
    if (target.trimmed().isEmpty())
        throw BackupError(QStringLiteral("Falta el nombre del fichero de la copia de seguridad."));
    // The absolute path is used for every check, for the scratch name and for the result.
    const QString file = QFileInfo(target).absoluteFilePath();
    if (sameFile(file, params.database))
        throw BackupError(QStringLiteral("La copia no puede escribirse sobre la propia base de datos."));
    // Refused before the long copy; takeName checks again when the copy is named.
    if (!overwrite && QFileInfo::exists(file))
        throw BackupError(QStringLiteral("El fichero «%1» ya existe; no se sobrescribe.").arg(file));
    // A server resolves the path on its own host, so the local folder is checked only for the
    // embedded engine.
    if (embedded(params) && !QFileInfo(QFileInfo(file).absolutePath()).isWritable())
        throw BackupError(QStringLiteral("No se puede escribir en la carpeta «%1».").arg(QFileInfo(file).absolutePath()));

    int tables = 0;
    {
        // Opened just to count the tables, and closed at the end of the block, before the service
        // call starts.
        fb::Connection c;
        c.open(params);
        tables = tableCount(c);
    }
    const QString part = scratchName(file, QStringLiteral(".part"));
    // Without verification the copy spans 0–1000; with it, 0–500, leaving 500–950 for the check.
    TableLines lines(tables, progress, QStringLiteral("Copiando los datos"), 0, verify ? 500 : 1000);
    try {
        if (!fb::serviceBackup(params, part, [&](const QString &l) { return lines.line(l); })) {
            QFile::remove(part);
            return result;
        }
    } catch (const fb::DbError &e) {
        QFile::remove(part);
        throw BackupError(QStringLiteral("La copia de seguridad ha fallado: %1").arg(e.message()));
    }
    // Holds the last row count the engine printed for each table.
    result.tableRows = lines.rows();

    if (verify) {
        // Restored into a scratch database beside the copy, then every table counted.
        const QString scratch = scratchName(file, QStringLiteral(".verify.fdb"));
        TableLines restored(tables, progress, QStringLiteral("Comprobando la copia"), 500, 950);
        QString problem;
        try {
            // The data is what is checked: its indexes are not built.
            if (!fb::serviceRestore(params, part, scratch, [&](const QString &l) { return restored.line(l); }, false)) {
                QFile::remove(scratch);
                QFile::remove(part);
                return result;
            }
            fb::ConnectionParams check = params;
            check.database = scratch;
            fb::Connection c;
            c.open(check);
            // Stops at the first mismatch. Double quotes inside a name are doubled so that the
            // quoted identifier keeps the name exactly.
            for (auto it = result.tableRows.constBegin(); it != result.tableRows.constEnd() && problem.isEmpty(); ++it) {
                const qint64 n =
                    fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QString(it.key()).replace(QLatin1Char('"'), QStringLiteral("\"\""))))
                        .toLongLong();
                if (n != it.value())
                    problem = QStringLiteral("la tabla %1 tiene %2 filas en la copia restaurada y %3 en la copia")
                                  .arg(it.key())
                                  .arg(n)
                                  .arg(it.value());
            }
            // The number of tables with a row count in the backup must equal the count taken
            // before it started.
            if (problem.isEmpty() && int(result.tableRows.size()) != tables)
                problem = QStringLiteral("la copia tiene %1 tablas con datos de las %2 de la base de datos")
                              .arg(result.tableRows.size())
                              .arg(tables);
            // The scratch database is dropped once counted.
            c.dropDatabase();
        } catch (const fb::DbError &e) {
            problem = e.message();
        }
        // The file is also removed when a failure came before the drop.
        if (embedded(params))
            QFile::remove(scratch);
        if (!problem.isEmpty()) {
            // A copy that fails verification is never given its final name.
            QFile::remove(part);
            throw BackupError(QStringLiteral("La copia de seguridad no se ha podido comprobar: %1").arg(problem));
        }
        result.verified = true;
    }
    try {
        takeName(part, file, overwrite);
    } catch (...) {
        // No scratch copy remains when naming fails.
        QFile::remove(part);
        throw;
    }
    if (progress)
        progress(QStringLiteral("Copia terminada"), 1000);
    result.completed = true;
    result.file = file;
    return result;
}

RestoreResult restoreDatabase(const fb::ConnectionParams &server, const QString &backupFile, const QString &newDatabase,
                              const BackupProgress &progress)
{
    RestoreResult result;
    if (newDatabase.trimmed().isEmpty())
        throw BackupError(QStringLiteral("Falta el nombre de la base de datos nueva."));
    const QString target = QFileInfo(newDatabase).absoluteFilePath();
    if (embedded(server) && !QFileInfo::exists(backupFile))
        throw BackupError(QStringLiteral("No existe la copia «%1».").arg(backupFile));
    // isSymLink also catches a dangling link, which exists reports as absent.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        throw BackupError(QStringLiteral("El fichero «%1» ya existe; la copia se restaura siempre en un fichero "
                                         "nuevo.")
                              .arg(target));
    // Made under a name of its own and renamed when complete (the embedded engine's files are
    // ours to rename; a server's are restored under their final name).
    const QString part = embedded(server) ? scratchName(target, QStringLiteral(".part.fdb")) : target;
    // The table count is unknown here, so progress jumps to 950 at the first table line and stays
    // there.
    TableLines lines(0, progress, QStringLiteral("Restaurando los datos"), 0, 950);
    try {
        if (!fb::serviceRestore(server, backupFile, part, [&](const QString &l) { return lines.line(l); })) {
            // With a server, part is the target name itself and is left alone here.
            if (embedded(server))
                QFile::remove(part);
            return result;
        }
    } catch (const fb::DbError &e) {
        if (embedded(server))
            QFile::remove(part);
        throw BackupError(QStringLiteral("No se ha podido restaurar la copia: %1").arg(e.message()));
    }
    // The new database must open (and the engine is done with it before it is renamed).
    try {
        fb::ConnectionParams check = server;
        check.database = part;
        fb::Connection c;
        c.open(check);
        // Row counts are kept only once the restored database has opened.
        result.tableRows = lines.rows();
        c.close();
    } catch (const fb::DbError &e) {
        if (embedded(server))
            QFile::remove(part);
        throw BackupError(QStringLiteral("La base de datos restaurada no se puede abrir: %1").arg(e.message()));
    }
    if (embedded(server)) {
        try {
            // Overwrite is off, so a file created at the target meanwhile is not replaced.
            takeName(part, target, false);
        } catch (...) {
            QFile::remove(part);
            throw;
        }
    }
    if (progress)
        progress(QStringLiteral("Restauración terminada"), 1000);
    result.completed = true;
    result.database = target;
    return result;
}

namespace {

QRegularExpression automaticPattern(const QString &database)
{
    // The base name is escaped so its dots and other pattern characters match literally; the stamp
    // must be eight digits, a dash and six digits.
    return QRegularExpression(QStringLiteral("^%1-(\\d{8}-\\d{6})\\.fbk$")
                                  .arg(QRegularExpression::escape(QFileInfo(database).completeBaseName())));
}

} // namespace

QStringList automaticBackups(const QString &folder, const QString &database)
{
    const QRegularExpression pattern = automaticPattern(database);
    QStringList names;
    // Listed in name order; names sharing the base name sort by their stamp.
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (pattern.match(name).hasMatch())
            names.append(QDir(folder).filePath(name));
    std::reverse(names.begin(), names.end()); // the stamp sorts by time
    return names;
}

QString automaticBackupName(const QString &folder, const QString &database)
{
    // Uses the stamp form automaticPattern expects. Two calls in the same second give the same
    // name.
    return QDir(folder).filePath(QStringLiteral("%1-%2.fbk")
                                     .arg(QFileInfo(database).completeBaseName(),
                                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

QStringList pruneAutomaticBackups(const QString &folder, const QString &database, int keep)
{
    QStringList removed;
    const QStringList all = automaticBackups(folder, database);
    // A negative keep counts as 0, deleting every automatic backup; files that cannot be removed
    // stay and are not reported.
    for (int i = qMax(0, keep); i < all.size(); ++i)
        if (QFile::remove(all[i]))
            removed.append(all[i]);
    return removed;
}

} // namespace quorvel
