/*
 * Implements the pdf subcommand: it reads the flags, opens the embedded database, and builds a
 * list of jobs covering one invoice, one quote or every FV sale. Each job's target path is checked
 * with refusal and then rendered through TInformes::renderDocument to a PDF. A failing job is
 * reported and skipped, so the rest still run. Exit status is 2 for bad usage, 1 if an exception
 * is caught or any job failed, and 0 otherwise.
 */
#include "reports/ReportsCli.h"

#include "data/CommandLine.h"
#include "data/fb/Connection.h"
#include "data/fb/Statement.h"
#include "reports/TInformes.h"
#include "verifactu/VerifactuQr.h"
#include "verifactu/VerifactuSettings.h"

#include <QScopeGuard>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <sys/stat.h>

namespace quorvel::reports {

namespace {

// Prints the synopsis to the error stream and returns exit status 2, which each argument error in
// pdfCommand hands straight back to the caller.
int usage(QTextStream &err)
{
    err << "Uso:\n  quorvel-cli pdf --db PATH (--invoice NUMDOCU | --quote NUMDOCU | --all-invoices) --out "
           "FICHERO|CARPETA [--overwrite]\n";
    err.flush();
    return 2;
}

// A document number as a file name: the characters a path cannot carry become "_".
QString fileNameFor(const QString &numdocu)
{
    QString n = numdocu.trimmed();
    // Each slash, backslash, colon, whitespace character, '*' and '?' is replaced in place; for
    // example " A/17 3 " trims to "A/17 3" and becomes "A_17_3.pdf".
    for (QChar &c : n)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.isSpace() ||
            c == QLatin1Char('*') || c == QLatin1Char('?'))
            c = QLatin1Char('_');
    // An empty name or one starting with '.' gets a leading '_', so "" gives "_.pdf" and ".x"
    // gives "_.x.pdf", never a nameless or hidden file.
    if (n.isEmpty() || n.startsWith(QLatin1Char('.')))
        n.prepend(QLatin1Char('_'));
    return n + QStringLiteral(".pdf");
}

// Whether two paths name the same file (also through links).
bool sameFile(const QString &a, const QString &b)
{
    // Compares device and inode from stat, which follows links; if either path cannot be stat'ed
    // (for instance a target that does not exist yet) the answer is false.
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Why a PDF may not be written at that path: never over the database, nor over anything that is
// not a plain file, nor over an existing file unless asked to replace it. Empty when it may.
QString refusal(const QString &file, const QString &db, bool overwrite)
{
    const QString target = QFileInfo(file).absoluteFilePath();
    // The plain path comparison catches the database even when stat fails; sameFile catches
    // another spelling of it or a link to it.
    if (target == QFileInfo(db).absoluteFilePath() || sameFile(target, db))
        return QStringLiteral("«%1» es la propia base de datos; no se escribe en él").arg(target);
    struct stat st;
    // lstat does not follow a link, so a symlink at the target counts as not a plain file below; a
    // path that does not exist yet may be written.
    if (::lstat(QFile::encodeName(target).constData(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("«%1» no es un fichero normal; no se sustituye").arg(target);
    if (!overwrite)
        return QStringLiteral("el fichero «%1» ya existe; no se sustituye (use --overwrite para sustituirlo)")
            .arg(target);
    return {};
}

} // namespace

int pdfCommand(int argc, char **argv)
{
    // With no platform chosen and no display variables set, Qt is told to use the offscreen
    // platform so the GUI application below can start without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream &out = cli::out(), &err = cli::err();
    // Skips the program name and the subcommand word; --all-invoices and --overwrite take no
    // value, each other flag takes the next argument, and an unknown flag or a flag missing its
    // value is a usage error.
    const QStringList args = app.arguments().mid(2);
    QString db, outPath, invoice, quote;
    bool all = false, overwrite = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--all-invoices")) {
            all = true;
            continue;
        }
        if (a == QLatin1String("--overwrite")) {
            overwrite = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage(err);
        const QString v = args[++i];
        if (a == QLatin1String("--db"))
            db = v;
        else if (a == QLatin1String("--out"))
            outPath = v;
        else if (a == QLatin1String("--invoice"))
            invoice = v;
        else if (a == QLatin1String("--quote"))
            quote = v;
        else
            return usage(err);
    }
    // Exactly one of the three selectors must be given: --invoice together with --all-invoices
    // sums to 2 and is rejected, and none at all sums to 0.
    if (db.isEmpty() || outPath.isEmpty() || (int(all) + int(!invoice.isEmpty()) + int(!quote.isEmpty())) != 1)
        return usage(err);
    try {
        fb::Connection c;
        c.open(cli::embedded(db));
        // Templates are looked up in Data/Reports next to the executable.
        TInformes informes(c, QCoreApplication::applicationDirPath() + QStringLiteral("/Data/Reports/"));
        // The same documents as the program's: a registered invoice carries its QR code.
        TInformes::setVerifactuUrlProvider([&c](int invoiceId) {
            return verifactu::urlQrFactura(c, invoiceId, verifactu::VerifactuSettings::defaultPath());
        });
        // The provider captures the connection by reference; the guard is declared after c, so it
        // clears the provider on return or exception before c is destroyed.
        const auto noProvider = qScopeGuard([] { TInformes::setVerifactuUrlProvider({}); });
        struct Job
        {
            int id;
            QString kind, numdocu, file;
        };
        QList<Job> jobs;
        // In batch mode the output path is a folder, created if needed; there is one job per FV
        // row in series, date and number order, each file named by fileNameFor.
        if (all) {
            if (!QDir().mkpath(outPath)) {
                err << "Error: no se puede crear la carpeta " << outPath << "\n";
                return 1;
            }
            fb::Statement st(
                c, QStringLiteral("SELECT ID, NUMDOCU FROM VENTAS WHERE TIPO = 'FV' ORDER BY SERIE, FECHA, NUMERO"));
            st.execute();
            while (st.fetch()) {
                const QString n = st.value(1).toString();
                jobs.append({st.value(0).toInt(), QStringLiteral("FV"), n, QDir(outPath).filePath(fileNameFor(n))});
            }
        } else {
            const QString kind = invoice.isEmpty() ? QStringLiteral("PV") : QStringLiteral("FV");
            const QString number = invoice.isEmpty() ? quote : invoice;
            // A single document is looked up by type and number; no row gives an invalid QVariant
            // and ends the command with status 1.
            const QVariant id = fb::queryValue(
                c, QStringLiteral("SELECT FIRST 1 ID FROM VENTAS WHERE TIPO = ? AND NUMDOCU = ?"), {kind, number});
            if (!id.isValid()) {
                err << "Error: no existe " << (kind == QLatin1String("FV") ? "la factura " : "el presupuesto ")
                    << number << "\n";
                return 1;
            }
            // An existing folder gets a file named from the document number; any other path is
            // used as the file itself.
            QString file = outPath;
            if (QFileInfo(outPath).isDir())
                file = QDir(outPath).filePath(fileNameFor(number));
            jobs.append({id.toInt(), kind, number, file});
        }
        int failures = 0;
        // Each job is checked and rendered on its own: a refusal or render error is printed,
        // counted, and the loop moves on.
        for (const Job &j : jobs) {
            // The database path comes from the open connection's parameters, the one file refusal
            // never lets a PDF replace.
            QString error = refusal(j.file, c.params().database, overwrite);
            if (!error.isEmpty()) {
                err << "Error en " << j.numdocu << ": " << error << "\n";
                ++failures;
                continue;
            }
            TInformes::DocumentInfo info;
            if (!informes.renderDocument(j.id, j.kind, j.file, &info, &error)) {
                err << "Error en " << j.numdocu << ": " << error << "\n";
                ++failures;
                continue;
            }
            out << j.file << " (" << info.pages << (info.pages == 1 ? " página" : " páginas") << ")\n";
        }
        out.flush();
        err.flush();
        // Status is 1 if any job failed, even when others were written.
        return failures ? 1 : 0;
    } catch (const fb::DbError &e) {
        err << "Error: " << e.message() << "\n";
        return 1;
    } catch (const std::exception &e) {
        err << "Error: " << e.what() << "\n";
        return 1;
    }
}

} // namespace quorvel::reports
