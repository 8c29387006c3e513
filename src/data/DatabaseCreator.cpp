/*
 * Creates a company database. It makes the file, runs each schema script from the resources in
 * turn, and can then fill in the demo company, reporting progress with each script's name.
 */
#include "DatabaseCreator.h"

#include "data/DemoData.h"
#include "data/fb/Script.h"
#include "data/fb/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvel {

QStringList schemaScripts()
{
    // Scripts run in file-name order, so their names set the order; each name gets its full
    // resource path.
    QStringList names = QDir(QStringLiteral(":/sql")).entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString &n : names)
        n.prepend(QStringLiteral(":/sql/"));
    return names;
}

void createDatabase(const fb::ConnectionParams &params, bool demo, const ProgressFn &progress, demo::Dice *stream)
{
    // With no host the file is local: an existing file is refused and its folder is created first.
    // With a host neither step is taken.
    if (params.host.trimmed().isEmpty()) {
        if (QFileInfo::exists(params.database))
            throw fb::DbError(QStringLiteral("El fichero %1 ya existe; no se sobrescribe").arg(params.database));
        QDir().mkpath(QFileInfo(params.database).absolutePath());
    }
    fb::Connection connection;
    connection.create(params);
    for (const QString &script : schemaScripts()) {
        QFile file(script);
        if (!file.open(QIODevice::ReadOnly))
            throw fb::DbError(QStringLiteral("No se puede leer %1").arg(script));
        const QString text = QString::fromUtf8(file.readAll());
        const QString step = QFileInfo(script).fileName();
        // The script's file name is the progress step, with the counts that runScript reports.
        fb::runScript(connection, text, [&](int done, int total) {
            if (progress)
                progress(step, done, total);
        });
    }
    // SYNC_ID_COUNTERS runs once after the schema and once more after the demo rows are inserted.
    fb::Statement sync(connection, QStringLiteral("EXECUTE PROCEDURE SYNC_ID_COUNTERS"));
    sync.execute();
    if (demo) {
        // The demo company's own name, tax id and address; a new company starts without them.
        fb::execute(connection, QStringLiteral("UPDATE EMPRESA SET NOMBRE = 'Comercial Quorvel Demo S.L.', "
                                               "DOMICILIO = 'Calle Mayor, 12', POBLACION = 'Madrid', "
                                               "CDPOSTAL = '28013', CIF = 'B28765436', PROVINCIA = 28"));
        const demo::Dice rest = fillDemoData(connection, progress);
        // The dice state left after the demo data is handed back, so later documents continue the
        // same random stream.
        if (stream)
            *stream = rest;
        fb::Statement again(connection, QStringLiteral("EXECUTE PROCEDURE SYNC_ID_COUNTERS"));
        again.execute();
    }
    connection.close();
}

} // namespace quorvel
