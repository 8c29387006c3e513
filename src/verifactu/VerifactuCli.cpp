/*
 * Command-line entry for the registration records: the first argument names the command and the
 * rest are flag/value pairs read into Options, then the database named by --db is opened embedded.
 * "export" writes the pending messages to a folder, "verify" checks the record chain and lists
 * invoices that have no record, and "send" delivers pending records using a settings file. Exit
 * codes are 2 for bad usage, 1 when the check or sending did not succeed, and 0 otherwise.
 */
#include "VerifactuCli.h"

#include "data/CommandLine.h"
#include "data/DatasetErrors.h"
#include "data/fb/Connection.h"
#include "verifactu/VerifactuSender.h"
#include "verifactu/VerifactuStore.h"

#include <QFileInfo>
#include <QTextStream>

namespace quorvel::verifactu {

namespace {

using cli::embedded;
using cli::err;
using cli::out;

// Prints the accepted forms to the error stream and returns 2, the bad-usage exit code.
int usage()
{
    err() << "Uso:\n"
             "  quorvel-cli verifactu export --db PATH --out CARPETA\n"
             "  quorvel-cli verifactu verify --db PATH\n"
             "  quorvel-cli verifactu send --db PATH [--endpoint URL] [--settings FICHERO]\n";
    err().flush();
    return 2;
}

struct Options
{
    QString db, outDir, endpoint, settings;
};

// Every flag takes the next argument as its value, so an odd count or an unknown flag rejects the
// whole line; for example "--db x.fdb --out" fails because "--out" has no value.
bool parse(const QStringList &args, Options &o)
{
    for (int i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return false;
        const QString &a = args[i];
        const QString value = args[++i];
        if (a == QLatin1String("--db"))
            o.db = value;
        else if (a == QLatin1String("--out"))
            o.outDir = value;
        else if (a == QLatin1String("--endpoint"))
            o.endpoint = value;
        else if (a == QLatin1String("--settings"))
            o.settings = value;
        else
            return false;
    }
    // Only --db is required here; "export" checks --out itself.
    return !o.db.isEmpty();
}

} // namespace

int verifactuCli(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    const QString command = args.first();
    Options o;
    if (!parse(args.mid(1), o))
        return usage();
    fb::Connection c;
    c.open(embedded(o.db));
    if (command == QLatin1String("export")) {
        if (o.outDir.isEmpty())
            return usage();
        const QStringList files = exportaMensajes(c, o.outDir);
        for (const QString &f : files)
            out() << f << "\n";
        out() << files.size() << " mensajes\n";
        return 0;
    }
    if (command == QLatin1String("verify")) {
        // The invoices without a record are printed even when the chain is broken, but a broken
        // chain decides the exit code first.
        const Verificacion v = verificaCadena(c);
        const QStringList sinRegistro = facturasSinRegistro(c);
        for (const QString &numdocu : sinRegistro)
            out() << "Factura sin registro de facturación: " << numdocu << "\n";
        if (!v.ok()) {
            out() << "Cadena rota en el registro " << v.fallo << ": " << v.motivo << "\n";
            return 1;
        }
        out() << v.registros << " registros comprobados\n";
        // An intact chain still fails the check when any invoice lacks its record.
        return sinRegistro.isEmpty() ? 0 : 1;
    }
    if (command == QLatin1String("send")) {
        // The settings file of the installation, or the one beside the database for a copy
        // being worked on elsewhere.
        QString path = o.settings;
        if (path.isEmpty()) {
            // Falls back to the default path only when no verifactu.ini sits in the database's
            // folder.
            const QString beside = QFileInfo(o.db).absolutePath() + QStringLiteral("/verifactu.ini");
            path = QFileInfo::exists(beside) ? beside : VerifactuSettings::defaultPath();
        }
        VerifactuSettings s = VerifactuSettings::load(path);
        if (!o.endpoint.isEmpty())
            s.endpoint = o.endpoint;
        // Records are made without a producer but never leave: say why rather than "sent 0".
        if (!s.canSend()) {
            ResultadoEnvio refused;
            refused.kind = ResultadoEnvio::NoConfigurado;
            refused.detalle = s.problema;
            // With no problem text and no producer, the settings' own reason is printed; otherwise
            // the refusal is described like a NoConfigurado sending result carrying the problem.
            err() << (s.problema.isEmpty() && !s.tieneProductor() ? s.motivoNoEnvio() : describe(refused)) << "\n";
            return 1;
        }
        const ResultadoEnvio r = enviaPendientes(c, s);
        out() << describe(r) << "\n";
        // Waiting for the agency's allowed time counts as success, as does having nothing pending.
        return r.kind == ResultadoEnvio::Enviado || r.kind == ResultadoEnvio::NadaPendiente ||
                       r.kind == ResultadoEnvio::Esperando
                   ? 0
                   : 1;
    }
    return usage();
}

} // namespace quorvel::verifactu
