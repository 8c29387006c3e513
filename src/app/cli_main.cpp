// quorvel-cli: headless jobs over a company database.
//
// Exit codes: 0 done; 1 the job failed (a file, the database, the remittance's data); 2 the
// command line is wrong (an unknown command or option, a missing or malformed value). Every
// failure says on the error output what is wrong, with the path or value and the reason.
#include "banking/BankIds.h"
#include "banking/RemittanceFile.h"
#include "banking/Remittances.h"
#include "browse/VatBookExport.h"
#include "base/Globals.h"
#include "base/Messages.h"
#include "base/Money.h"
#include "base/Texts.h"
#include "core/CommercialCore.h"
#include "core/DemoDocuments.h"
#include "core/DemoGrowth.h"
#include "data/Backup.h"
#include "data/CommandLine.h"
#include "data/DatabaseCreator.h"
#include "data/DatasetErrors.h"
#include "data/DemoData.h"
#include "data/TDatos.h"
#include "data/fb/Connection.h"
#include "documents/FacturaeFile.h"
#include "reports/ReportsCli.h"
#include "shell/StartupFailure.h"
#include "tax/Modelo347File.h"
#include "verifactu/FacturaeXml.h"
#include "verifactu/VerifactuCli.h"
#include "verifactu/VerifactuStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quorvel::cli::embedded;
using quorvel::cli::err;
using quorvel::cli::out;

// Printed on the error output with status 2 when no command or an unknown one is given, and on the
// standard output with status 0 for help.
const char *const kUsage = "Uso:\n"
                           "  quorvel-cli createdb [--demo] RUTA\n"
                           "  quorvel-cli grow-invoices RUTA CANTIDAD\n"
                           "  quorvel-cli iban PAIS CUENTA\n"
                           "  quorvel-cli creditor-id NIF PAIS [SUFIJO]\n"
                           "  quorvel-cli bic ENTIDAD\n"
                           "  quorvel-cli sepa --db RUTA --remesa ID --out FICHERO\n"
                           "                   [--format norma1914|pain008|pain008v8] [--overwrite]\n"
                           "  quorvel-cli modelo347 --db RUTA --year AÑO --out FICHERO [--overwrite]\n"
                           "  quorvel-cli vat-books --db RUTA --year AÑO --dir CARPETA [--quarter 1-4]\n"
                           "  quorvel-cli verifactu export --db RUTA --out CARPETA\n"
                           "  quorvel-cli verifactu verify --db RUTA\n"
                           "  quorvel-cli verifactu send --db RUTA [--endpoint URL] [--settings FICHERO]\n"
                           "  quorvel-cli facturae --db RUTA --invoice NUMDOCU --out FICHERO.xsig\n"
                           "                   [--cert FICHERO.p12 --password-file FICHERO] [--overwrite]\n"
                           "  quorvel-cli pdf --db RUTA (--invoice NUMDOCU | --quote NUMDOCU | --all-invoices) --out "
                           "FICHERO|CARPETA [--overwrite]\n"
                           "  quorvel-cli backup --db RUTA --out FICHERO [--no-verify] [--overwrite]\n"
                           "  quorvel-cli restore --from FICHERO --db RUTA_NUEVA\n"
                           "  quorvel-cli --help\n";

// A failure of the command line (code 2) or of the job (code 1), with its message.
struct Failure
{
    // 2 for a wrong command line, 1 for a failed job; main returns it as the exit status.
    int code;
    QString message;
};

// Both throw instead of returning, so a check at any depth ends the command; main catches the
// Failure and prints its message.
[[noreturn]] void misuse(const QString &message) { throw Failure{2, message}; }
[[noreturn]] void failure(const QString &message) { throw Failure{1, message}; }

// Relative paths are resolved against the current folder; messages show this full path.
QString absolute(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

// Callers pass errno straight from the failing call, before another call can change it; the text
// comes in the locale's encoding.
QString systemError(int error) { return QString::fromLocal8Bit(strerror(error)); }

// ---- interruption -------------------------------------------------------------------------------
// A file being made is removed when the run is interrupted: Ctrl-C or SIGTERM leave nothing
// behind. The name is kept where the signal handler can reach it without allocating.

char g_unfinished[4096];

// Uses only unlink and _exit, which may be called from a handler; _exit skips static destructors
// and gives 128 plus the signal, so SIGINT (2) ends with status 130.
void onSignal(int sig)
{
    if (g_unfinished[0] != '\0')
        ::unlink(g_unfinished);
    ::_exit(128 + sig);
}

void installInterruptHandlers()
{
    // Zero-initialised, so no flags are set on the handler.
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    // An empty mask blocks no other signal while the handler runs.
    sigemptyset(&sa.sa_mask);
    // SIGHUP is included so closing the terminal also removes the unfinished file.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

// Marks a file as unfinished (removed on interruption) or, with an empty name, none.
void setUnfinished(const QString &path)
{
    // The three signals are held off while the name is copied, so the handler never reads a
    // half-copied name; the old mask is put back afterwards.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    const QByteArray name = QFile::encodeName(path);
    // The copy includes the terminating zero; an empty path copies only that zero, which clears
    // the mark, and a name too long for the buffer clears it too, so an interruption then removes
    // nothing.
    if (size_t(name.size()) < sizeof g_unfinished)
        memcpy(g_unfinished, name.constData(), size_t(name.size()) + 1);
    else
        g_unfinished[0] = '\0';
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

// ---- checks -------------------------------------------------------------------------------------

// The folder a new file goes into: it exists (or is made) and can be written.
void checkWritableFolder(const QString &command, const QString &file, bool create)
{
    // The folder comes from the absolute path, so a bare "out.txt" means the current folder.
    const QString folder = QFileInfo(absolute(file)).absolutePath();
    const QFileInfo info(folder);
    if (!info.exists()) {
        // Only createdb and restore pass create; output files need a folder that already exists.
        if (!create)
            failure(QStringLiteral("%1: la carpeta «%2» no existe").arg(command, folder));
        // mkpath also makes any missing parent folders.
        if (!QDir().mkpath(folder))
            failure(QStringLiteral("%1: no se puede crear la carpeta «%2»").arg(command, folder));
    } else if (!info.isDir()) {
        failure(QStringLiteral("%1: «%2» no es una carpeta").arg(command, folder));
    }
    // Making a file in a folder needs both write and search permission on it; errno from access
    // gives the reason.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        failure(
            QStringLiteral("%1: no se puede escribir en la carpeta «%2»: %3").arg(command, folder, systemError(errno)));
}

// An existing database file given on the command line.
void checkDatabaseFile(const QString &command, const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo follows links, so a link to a database file passes both checks.
    if (!info.exists())
        failure(QStringLiteral("%1: no existe la base de datos «%2»").arg(command, absolute(path)));
    if (!info.isFile())
        failure(QStringLiteral("%1: «%2» no es un fichero de base de datos (es una carpeta u otro tipo de fichero)")
                    .arg(command, absolute(path)));
}

// Opens a company database, saying in words why it cannot be opened.
void openDatabase(fb::Connection &c, const QString &command, const QString &path)
{
    // Checked first so a missing file gets a plain message rather than an engine error.
    checkDatabaseFile(command, path);
    const fb::ConnectionParams params = embedded(path);
    try {
        c.open(params);
    } catch (const fb::DbError &e) {
        // The engine's error is turned into a title and a reason in words; the engine's own text
        // follows in parentheses.
        const quorvel::OpenFailure why = quorvel::classifyOpenFailure(params.database, params.host, e);
        failure(QStringLiteral("%1: %2\n%3\n(%4)")
                    .arg(command, quorvel::openFailureTitle(params.database),
                         quorvel::openFailureReason(why, params.host), e.message().trimmed()));
    }
}

// A text made only of ASCII letters, digits and the given separators; the first character that
// is not, or a null character when all are.
QChar firstForeign(const QString &text, QStringView separators)
{
    // Any character outside ASCII letters and digits, such as "ñ", is returned unless it is one of
    // the separators.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!plain && !separators.contains(c))
            return c;
    }
    // Callers test isNull() to see that every character passed.
    return QChar();
}

QString country(const QString &command, const QString &text, bool emptyIsSpain)
{
    // Trimmed and uppercased, so " es" becomes "ES".
    const QString code = text.trimmed().toUpper();
    // Only iban lets an empty country mean Spain; creditor-id passes false and so requires one.
    if (code.isEmpty() && emptyIsSpain)
        return QStringLiteral("ES");
    // Only the shape is checked: any two letters A–Z pass.
    const bool letters = code.size() == 2 && code[0] >= u'A' && code[0] <= u'Z' && code[1] >= u'A' && code[1] <= u'Z';
    if (!letters)
        misuse(QStringLiteral("%1: el país «%2» no es un código ISO 3166 de dos letras (por ejemplo ES)")
                   .arg(command, text.left(40)));
    return code;
}

// ---- commands -----------------------------------------------------------------------------------

// Makes the demo documents the way the program would: the data module opened on the new database
// as at start-up, the commercial operations installed, and what would be a message box written to
// the error output (a question is answered no).
void makeDemoDocuments(const fb::ConnectionParams &params, const quorvel::demo::Dice &stream,
                       const quorvel::ProgressFn &progress)
{
    using namespace quorvel;
    // Every question the module asks is answered No; the hook that was installed is kept to be put
    // back.
    const MessageHook previous = setMessageHook([](MessageKind, const QString &title, const QString &text) {
        // Carriage returns become spaces so a message spans no more lines than it needs.
        const QString line = title.isEmpty() ? text : title + QStringLiteral(": ") + text;
        err() << QString(line).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
        err().flush();
        return int(QMessageBox::No);
    });
    // The destructor puts the previous hook back on every way out, exceptions included.
    struct Restore
    {
        MessageHook hook;
        ~Restore() { setMessageHook(hook); }
    } restore{previous};

    // The module reads its interface texts from the program folder, as the program does.
    const QString here = QDir::currentPath();
    // Back restores the working folder when the function ends; being declared later, it is
    // destroyed before Restore.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    struct Back
    {
        QString folder;
        ~Back() { QDir::setCurrent(folder); }
    } back{here};

    TDatos::Location where;
    where.host = params.host;
    where.database = params.database;
    where.password = params.password;
    // crea reports a failure through the callback; the message is kept and thrown as a database
    // error, which main prints with the command's name.
    TDatos datos(where);
    QString failure;
    if (!datos.crea([&failure](const QString &, const QString &message) { failure = message; }))
        throw fb::DbError(failure);
    // Code width and rounding come from the company settings before the hooks are installed and
    // any document is made.
    globals().codeWidth = codeWidthFrom(datos.empresa(QStringLiteral("DIGITOS")));
    globals().roundingFactor = roundingFactorFrom(datos.empresa(QStringLiteral("DECIMALES_B")));
    installCommercialHooks();
    // For each remittance the demo makes, its invoices are added to it, and every mandate request
    // is answered with the signing date given.
    quorvel::makeDemoDocuments(
        stream,
        [&datos](int remittance, const QList<int> &invoices, const QDate &signedOn) {
            addInvoicesToRemittance(datos.db(), remittance, invoices,
                                    [signedOn](const MandateRequest &) { return std::optional<QDate>(signedOn); });
        },
        progress);
}

int createdb(const QStringList &args)
{
    const QString command = QStringLiteral("createdb");
    bool demo = false;
    QString path;
    // Arguments may come in any order: --demo anywhere, and exactly one path.
    for (const QString &a : args) {
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (a.startsWith(QLatin1Char('-')))
            misuse(QStringLiteral("createdb: opción desconocida «%1»; la única opción es --demo").arg(a));
        else if (path.isEmpty())
            path = a;
        else
            misuse(QStringLiteral("createdb: sobra «%1»; se espera una sola ruta").arg(a));
    }
    // A path of only spaces counts as missing.
    if (path.trimmed().isEmpty())
        misuse(QStringLiteral("createdb: falta la ruta del fichero de base de datos que se va a crear"));
    const QString target = absolute(path);
    struct stat st;
    // lstat also sees a dangling link, so even that blocks creation.
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0)
        failure(QStringLiteral("createdb: el fichero «%1» ya existe; no se sobrescribe (muévalo a otra carpeta o "
                               "elija otra ruta)")
                    .arg(target));
    // Missing folders on the way to the target are made.
    checkWritableFolder(command, target, true);

    QString last;
    // A step is printed only when it changes; the counts are ignored.
    const quorvel::ProgressFn progress = [&](const QString &step, int, int) {
        if (step != last) {
            err() << step << "\n";
            err().flush();
            last = step;
        }
    };
    // Made under a name of its own beside the target and given the target's name only when
    // complete: an interrupted or failed run leaves nothing, and no half-made database.
    const QString part = QStringLiteral("%1/.%2.%3.part")
                             .arg(QFileInfo(target).absolutePath(), QFileInfo(target).fileName())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    // For "/data/empresa.fdb" the part is a hidden file such as
    // "/data/.empresa.fdb.0a1b2c3d.part", with eight random hexadecimal digits.
    fb::ConnectionParams params = embedded(part);
    // Marked before creation starts, so an interruption at any point during it removes the part.
    setUnfinished(part);
    try {
        // One stream object is passed to both database creation and the demo documents, so both
        // draw from it in turn.
        quorvel::demo::Dice stream(0);
        quorvel::createDatabase(params, demo, progress, &stream);
        if (demo)
            makeDemoDocuments(params, stream, progress);
        fb::Connection::shutdownEngine(); // the file is closed before it takes its name
        // link() refuses a name that appeared meanwhile, where rename() would replace it.
        if (::link(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
            failure(QStringLiteral("createdb: no se puede dar al fichero el nombre «%1»: %2")
                        .arg(target, systemError(errno)));
    } catch (...) {
        // On any exception the part is removed and the mark cleared before rethrowing, and main
        // reports the error.
        QFile::remove(part);
        setUnfinished(QString());
        throw;
    }
    // After link the part and the target are two names of one file; removing the part leaves the
    // target in place.
    QFile::remove(part);
    setUnfinished(QString());
    out() << "Base de datos creada: " << target << "\n";
    return 0;
}

int growInvoices(const QStringList &args)
{
    // Exactly two positional arguments: the path and the count.
    if (args.size() != 2)
        misuse(QStringLiteral("grow-invoices: se esperan dos argumentos, la ruta de la base de datos y la cantidad "
                              "de facturas (se han dado %1)")
                   .arg(args.size()));
    bool ok = false;
    const int count = args[1].toInt(&ok);
    // Zero is accepted; text, negative numbers and values out of int range are rejected.
    if (!ok || count < 0)
        misuse(QStringLiteral("grow-invoices: la cantidad «%1» no es un número entero de 0 en adelante")
                   .arg(args[1].left(40)));
    fb::Connection c;
    openDatabase(c, QStringLiteral("grow-invoices"), args[0]);
    // Nothing is printed on success; errors reach main as exceptions.
    quorvel::growInvoices(c, count);
    return 0;
}

int iban(const QStringList &args)
{
    if (args.size() != 2)
        misuse(
            QStringLiteral("iban: se esperan dos argumentos, el país y la cuenta (se han dado %1)").arg(args.size()));
    const QString cc = country(QStringLiteral("iban"), args[0], true);
    const QString account = args[1];
    // When the account is wrong, the most specific message is chosen: length first, then empty,
    // then the first character not allowed.
    if (account.trimmed().isEmpty() || firstForeign(account, u" -").isNull() == false || account.size() > 64) {
        if (account.size() > 64)
            misuse(
                QStringLiteral("iban: la cuenta tiene %1 caracteres; un IBAN tiene como mucho 34").arg(account.size()));
        if (account.trimmed().isEmpty())
            misuse(QStringLiteral("iban: la cuenta está vacía"));
        misuse(QStringLiteral("iban: la cuenta «%1» contiene «%2»; solo se admiten letras sin acento, cifras, "
                              "blancos y guiones")
                   .arg(account, firstForeign(account, u" -")));
    }
    // Spaces and hyphens are dropped and letters uppercased: "es91 2100-0418" becomes
    // "ES9121000418".
    QString kept;
    for (const QChar c : account)
        if (c != u' ' && c != u'-')
            kept += c.toUpper();
    if (kept.isEmpty())
        misuse(QStringLiteral("iban: la cuenta «%1» no tiene cifras").arg(account));
    // Text starting with two letters and two digits, longer than four characters, is treated as an
    // IBAN already typed and only checked.
    const bool typedIban =
        kept.size() > 4 && kept[0].isLetter() && kept[1].isLetter() && kept[2].isDigit() && kept[3].isDigit();
    // Any other Spanish account must be the 20 digits of bank, branch, check and number.
    if (!typedIban && cc == QLatin1String("ES") &&
        (kept.size() != 20 || !std::all_of(kept.begin(), kept.end(), [](QChar c) { return c.isDigit(); })))
        misuse(QStringLiteral("iban: la cuenta española «%1» debe tener 20 cifras (entidad, oficina, control y "
                              "número); tiene %2 caracteres")
                   .arg(account)
                   .arg(kept.size()));
    const QString result = quorvel::Generar_IBAN(cc, kept);
    // The result is validated again, so a typed IBAN with wrong check digits fails here with
    // status 1.
    if (result.isEmpty() || result.size() > 34 || !quorvel::isValidIban(result))
        failure(typedIban
                    ? QStringLiteral("iban: «%1» no es un IBAN válido: sus dígitos de control no cuadran").arg(account)
                    : QStringLiteral("iban: con la cuenta «%1» y el país %2 no se puede formar un IBAN válido "
                                     "(como mucho 34 caracteres)")
                          .arg(account, cc));
    out() << result << "\n";
    return 0;
}

int creditorId(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3)
        misuse(QStringLiteral("creditor-id: se esperan el NIF, el país y, si se quiere, el sufijo (se han dado %1 "
                              "argumentos)")
                   .arg(args.size()));
    const QString taxText = args[0];
    // Spaces, hyphens, dots and slashes are allowed besides ASCII letters and digits.
    if (!firstForeign(taxText, u" -./").isNull())
        misuse(QStringLiteral("creditor-id: el NIF «%1» contiene «%2»; solo se admiten letras sin acento y cifras")
                   .arg(taxText.left(40), firstForeign(taxText, u" -./")));
    const QString taxId = quorvel::AjustaCIF(taxText);
    // An empty or "0" result from AjustaCIF is taken as no NIF.
    if (taxText.trimmed().isEmpty() || taxId.isEmpty() || taxId == QLatin1String("0"))
        misuse(QStringLiteral("creditor-id: falta el NIF/CIF"));
    const QString cc = country(QStringLiteral("creditor-id"), args[1], false);
    // Empty when only two arguments are given; validated only when a third is present.
    const QString suffix = args.value(2).trimmed();
    if (args.size() == 3 && !quorvel::isValidCreditorSuffix(suffix))
        misuse(QStringLiteral("creditor-id: el sufijo «%1» no es válido; deben ser tres cifras, de 000 a 999 "
                              "(por ejemplo 001)")
                   .arg(args.value(2).left(40)));
    try {
        // A ConversionError from DC_MOD_97_10 is reported as a NIF too long, with status 2.
        out() << quorvel::DC_MOD_97_10(taxId, cc, suffix) << "\n";
    } catch (const quorvel::ConversionError &) {
        misuse(QStringLiteral("creditor-id: el NIF «%1» es demasiado largo para un identificador de acreedor")
                   .arg(taxText.left(40)));
    }
    return 0;
}

int bic(const QStringList &args)
{
    if (args.size() != 1)
        misuse(QStringLiteral("bic: se espera un argumento, el código de entidad de cuatro cifras (se han dado %1)")
                   .arg(args.size()));
    const QString code = args[0].trimmed();
    // Exactly four ASCII digits after trimming, such as "0049".
    if (code.size() != 4 || !std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        misuse(QStringLiteral("bic: el código de entidad «%1» no tiene cuatro cifras (por ejemplo 0049)")
                   .arg(args[0].left(40)));
    const QString found = quorvel::GetBic(code);
    // An entity missing from the table is a failure of the job (status 1), not of the command
    // line.
    if (found.isEmpty())
        failure(QStringLiteral("bic: la entidad %1 no está en la tabla de BIC").arg(code));
    out() << found << "\n";
    return 0;
}

// Whether two paths name the same file (also through links).
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    // stat follows links; if either path does not exist the answer is false.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // The same device and inode mean one file, even through hard or symbolic links.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Options written "--name value", each at most once, and flags written "--name".
struct Options
{
    // Keys keep their dashes, for example "--db".
    QHash<QString, QString> values;
    QSet<QString> flags;
};

Options parseOptions(const QString &command, const QStringList &args, const QStringList &valued,
                     const QStringList &flags)
{
    // Joins names as "a, b y c"; a single name stands alone.
    const auto listed = [](const QStringList &names) {
        return names.size() < 2
                   ? names.join(QString())
                   : names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + names.last();
    };
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // A flag given twice is simply kept once.
        if (flags.contains(a)) {
            o.flags.insert(a);
            continue;
        }
        // A word starting with a dash is an unknown option; anything else is a value with no
        // option before it.
        if (!valued.contains(a))
            misuse(a.startsWith(QLatin1Char('-'))
                       ? QStringLiteral("%1: opción desconocida «%2»; las opciones son %3")
                             .arg(command, a.left(40), listed(valued + flags))
                       : QStringLiteral("%1: sobra «%2»; cada valor va detrás de su opción (%3)")
                             .arg(command, a.left(40), valued.join(QStringLiteral(", "))));
        if (o.values.contains(a))
            misuse(QStringLiteral("%1: la opción %2 se ha dado dos veces").arg(command, a));
        // An option given as the last word has no value.
        if (i + 1 >= args.size())
            misuse(QStringLiteral("%1: falta el valor de %2").arg(command, a));
        // The next word is always taken as the value, even one starting with a dash: "--out --db"
        // makes "--db" the output file.
        o.values.insert(a, args[++i]);
    }
    return o;
}

// The file a job writes from the database: never the database itself, and no other file unless
// asked to replace it. Answers the file's absolute path.
QString checkOutputFile(const QString &command, const QString &db, const QString &outFile, bool overwrite)
{
    checkDatabaseFile(command, db);
    const QString target = absolute(outFile);
    const QFileInfo outInfo(target);
    // Three ways to recognise the database: same inode, same canonical path, or the same absolute
    // path.
    if (sameFile(db, target) || outInfo.canonicalFilePath() == QFileInfo(db).canonicalFilePath() ||
        target == absolute(db))
        failure(QStringLiteral("%1: el fichero de salida «%2» es la propia base de datos; no se escribe en él")
                    .arg(command, target));
    struct stat st;
    // lstat reports a link itself, so S_ISREG fails for a link and it is not replaced even with
    // --overwrite, while isDir follows the link.
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0) {
        if (outInfo.isDir())
            failure(QStringLiteral("%1: «%2» es una carpeta; dé el nombre del fichero que se va a generar")
                        .arg(command, target));
        if (!overwrite)
            failure(QStringLiteral("%1: el fichero «%2» ya existe; no se sustituye (use --overwrite para "
                                   "sustituirlo)")
                        .arg(command, target));
        if (!S_ISREG(st.st_mode))
            failure(QStringLiteral("%1: «%2» no es un fichero normal; no se sustituye").arg(command, target));
    }
    // The folder must already exist here: output commands never create it.
    checkWritableFolder(command, target, false);
    return target;
}

int sepa(const QStringList &args)
{
    const QString command = QStringLiteral("sepa");
    // The format is optional and defaults to norma1914.
    const Options o = parseOptions(command, args, {"--db", "--remesa", "--out", "--format"}, {"--overwrite"});
    const QString db = o.values.value(QStringLiteral("--db"));
    const QString outFile = o.values.value(QStringLiteral("--out"));
    const QString format = o.values.value(QStringLiteral("--format"), QStringLiteral("norma1914"));
    const QString remittanceText = o.values.value(QStringLiteral("--remesa"));
    const bool overwrite = o.flags.contains(QStringLiteral("--overwrite"));
    if (db.isEmpty())
        misuse(QStringLiteral("sepa: falta --db RUTA, la base de datos de la empresa"));
    if (remittanceText.isEmpty())
        misuse(QStringLiteral("sepa: falta --remesa ID, el número de la remesa"));
    if (outFile.isEmpty())
        misuse(QStringLiteral("sepa: falta --out FICHERO, el fichero que se va a generar"));
    bool numeric = false;
    const int remittance = remittanceText.trimmed().toInt(&numeric);
    // Zero and negative numbers are rejected, like text.
    if (!numeric || remittance <= 0)
        misuse(QStringLiteral("sepa: el número de remesa «%1» no es un número entero positivo")
                   .arg(remittanceText.left(40)));
    quorvel::RemittanceFileOptions options;
    if (format == QLatin1String("norma1914"))
        options.format = quorvel::SepaFormat::Norma1914;
    else if (format == QLatin1String("pain008"))
        options.format = quorvel::SepaFormat::Pain008;
    else if (format == QLatin1String("pain008v8"))
        options.format = quorvel::SepaFormat::Pain008v8;
    else
        misuse(
            QStringLiteral("sepa: formato desconocido «%1»; use norma1914, pain008 o pain008v8").arg(format.left(40)));

    // The output file is checked before the database is opened, so nothing is opened for an output
    // that would be refused.
    const QString target = checkOutputFile(command, db, outFile, overwrite);

    options.onMessage = [](const QString &text) {
        // Windows line ends become plain ones and the text is trimmed, one message per line on the
        // error output.
        err() << QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed() << "\n";
        err().flush();
    };
    fb::Connection c;
    openDatabase(c, command, db);
    quorvel::RemittanceFileResult r;
    // Each error the writer can raise becomes a failure with status 1; failure throws, so r is
    // used only after success.
    try {
        r = quorvel::writeRemittanceFile(c, remittance, target, options);
    } catch (const quorvel::SepaFileError &e) {
        failure(QStringLiteral("sepa: %1\nNo se ha generado ningún fichero.").arg(e.message()));
    } catch (const fb::DbError &e) {
        failure(QStringLiteral("sepa: error de la base de datos «%1»: %2").arg(absolute(db), e.message()));
    } catch (const std::runtime_error &e) {
        failure(QStringLiteral("sepa: %1 (base de datos «%2»). No se ha generado ningún fichero.")
                    .arg(QString::fromUtf8(e.what()), absolute(db)));
    }
    out() << "Fichero generado: " << target << " (" << r.debits << " adeudos, " << quorvel::sepaAmount(r.totalCents)
          << " EUR)\n";
    return 0;
}

int modelo347(const QStringList &args)
{
    const QString command = QStringLiteral("modelo347");
    const Options o = parseOptions(command, args, {"--db", "--year", "--out"}, {"--overwrite"});
    const QString db = o.values.value(QStringLiteral("--db"));
    const QString outFile = o.values.value(QStringLiteral("--out"));
    const QString yearText = o.values.value(QStringLiteral("--year"));
    const bool overwrite = o.flags.contains(QStringLiteral("--overwrite"));
    if (db.isEmpty())
        misuse(QStringLiteral("modelo347: falta --db RUTA, la base de datos de la empresa"));
    if (yearText.isEmpty())
        misuse(QStringLiteral("modelo347: falta --year AÑO, el ejercicio que se declara"));
    if (outFile.isEmpty())
        misuse(QStringLiteral("modelo347: falta --out FICHERO, el fichero que se va a generar"));
    bool numeric = false;
    const int year = yearText.trimmed().toInt(&numeric);
    // Years from 1990 to 9999 are accepted.
    if (!numeric || year < 1990 || year > 9999)
        misuse(QStringLiteral("modelo347: el ejercicio «%1» no es un año de cuatro cifras").arg(yearText.left(40)));
    const QString target = checkOutputFile(command, db, outFile, overwrite);

    fb::Connection c;
    openDatabase(c, command, db);
    quorvel::Modelo347Result r;
    try {
        r = quorvel::writeModelo347File(c, year, target);
    } catch (const fb::DbError &e) {
        failure(QStringLiteral("modelo347: error de la base de datos «%1»: %2").arg(absolute(db), e.message()));
    } catch (const std::invalid_argument &) {
        failure(QStringLiteral("modelo347: la empresa no tiene un NIF español de nueve caracteres; póngalo en los "
                               "datos de la empresa. No se ha generado ningún fichero."));
    } catch (const std::runtime_error &e) {
        failure(QStringLiteral("modelo347: %1. No se ha generado ningún fichero.").arg(QString::fromUtf8(e.what())));
    }
    // Parties that cannot be declared are warned about on the error output; the file is still made
    // without them.
    for (const quorvel::Party347 &p : r.notDeclarable)
        err() << "Aviso: " << quorvel::notDeclarableWarning(p) << "\n";
    out() << "Fichero generado: " << target << " (" << r.declared.size() << " declarados, "
          << quorvel::centsText(r.totalCents()) << " EUR)\n";
    return 0;
}

// Steps of a backup or restore on the error stream, once each.
quorvel::BackupProgress stepsToStderr()
{
    // The lambda is copied into the progress function; the shared string keeps a single last step
    // across the copies.
    auto last = std::make_shared<QString>();
    return [last](const QString &step, int) {
        if (step != *last) {
            err() << step << "\n";
            err().flush();
            *last = step;
        }
        // Always answers true.
        return true;
    };
}

int backup(const QStringList &args)
{
    const QString command = QStringLiteral("backup");
    const Options o = parseOptions(command, args, {"--db", "--out"}, {"--no-verify", "--overwrite"});
    const QString db = o.values.value(QStringLiteral("--db"));
    const QString outFile = o.values.value(QStringLiteral("--out"));
    if (db.isEmpty())
        misuse(QStringLiteral("backup: falta --db RUTA, la base de datos que se copia"));
    if (outFile.isEmpty())
        misuse(QStringLiteral("backup: falta --out FICHERO, la copia que se va a escribir"));
    const QString target = checkOutputFile(command, db, outFile, o.flags.contains(QStringLiteral("--overwrite")));
    fb::Connection c;
    // Opened only to report a database that cannot be opened in clear words and to get its
    // parameters; it is closed before the backup, which receives only those parameters.
    openDatabase(c, command, db); // says clearly when the database cannot be opened
    const fb::ConnectionParams params = c.params();
    c.close();
    try {
        // The copy is checked unless --no-verify is given; --overwrite is passed on as well.
        const quorvel::BackupResult r = quorvel::backupDatabase(params, target, !o.flags.contains(QStringLiteral("--no-verify")),
                                                                o.flags.contains(QStringLiteral("--overwrite")), stepsToStderr());
        qint64 rows = 0;
        // Rows of every table are added up for the summary line.
        for (qint64 n : r.tableRows)
            rows += n;
        fb::Connection::shutdownEngine(); // the service's threads end before the program does
        out() << "Copia de seguridad: " << r.file << " (" << r.tableRows.size() << " tablas, " << rows << " filas"
              << (r.verified ? ", comprobada" : "") << ")\n";
    } catch (const quorvel::BackupError &e) {
        failure(QStringLiteral("backup: %1").arg(e.message()));
    }
    return 0;
}

int restore(const QStringList &args)
{
    const QString command = QStringLiteral("restore");
    // restore takes no flags.
    const Options o = parseOptions(command, args, {"--from", "--db"}, {});
    const QString from = o.values.value(QStringLiteral("--from"));
    const QString db = o.values.value(QStringLiteral("--db"));
    if (from.isEmpty())
        misuse(QStringLiteral("restore: falta --from FICHERO, la copia que se restaura"));
    if (db.isEmpty())
        misuse(QStringLiteral("restore: falta --db RUTA_NUEVA, la base de datos nueva (nunca una que ya exista)"));
    const QString target = absolute(db);
    // The folder of the new database is made if it is missing.
    checkWritableFolder(command, target, true);
    try {
        const quorvel::RestoreResult r =
            quorvel::restoreDatabase(embedded(target), absolute(from), target, stepsToStderr());
        fb::Connection::shutdownEngine(); // the service's threads end before the program does
        out() << "Base de datos restaurada: " << r.database << "\n";
    } catch (const quorvel::BackupError &e) {
        failure(QStringLiteral("restore: %1").arg(e.message()));
    }
    return 0;
}

// The VAT books of a quarter or of the year, both of them, into a folder.
int vatBooks(const QStringList &args)
{
    const QString command = QStringLiteral("vat-books");
    const Options o = parseOptions(command, args, {"--db", "--year", "--dir", "--quarter"}, {});
    const QString db = o.values.value(QStringLiteral("--db"));
    const QString dir = o.values.value(QStringLiteral("--dir"));
    const QString yearText = o.values.value(QStringLiteral("--year"));
    // A quarter of 0, also the default, means the whole year; 1 to 4 pick a quarter.
    const QString quarterText = o.values.value(QStringLiteral("--quarter"), QStringLiteral("0"));
    if (db.isEmpty())
        misuse(QStringLiteral("vat-books: falta --db RUTA, la base de datos de la empresa"));
    if (yearText.isEmpty())
        misuse(QStringLiteral("vat-books: falta --year AÑO, el ejercicio de los libros"));
    if (dir.isEmpty())
        misuse(QStringLiteral("vat-books: falta --dir CARPETA, dónde se guardan los libros"));
    bool numeric = false;
    const int year = yearText.trimmed().toInt(&numeric);
    if (!numeric || year < 1990 || year > 9999)
        misuse(QStringLiteral("vat-books: el ejercicio «%1» no es un año de cuatro cifras").arg(yearText.left(40)));
    const int quarter = quarterText.trimmed().toInt(&numeric);
    if (!numeric || quarter < 0 || quarter > 4)
        misuse(QStringLiteral("vat-books: el trimestre «%1» no es 1, 2, 3 o 4").arg(quarterText.left(40)));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir))
        failure(QStringLiteral("vat-books: no se puede crear la carpeta «%1»").arg(absolute(dir)));
    fb::Connection c;
    openDatabase(c, command, db);
    QStringList written;
    try {
        written = quorvel::writeVatBooks(c, year, quarter, dir);
    } catch (const fb::DbError &e) {
        failure(QStringLiteral("vat-books: error de la base de datos «%1»: %2").arg(absolute(db), e.message()));
    } catch (const std::runtime_error &e) {
        failure(QStringLiteral("vat-books: no se ha podido escribir %1").arg(QString::fromUtf8(e.what())));
    }
    // One line per file written, as the writer answers them.
    for (const QString &f : std::as_const(written))
        out() << "Libro generado: " << f << "\n";
    return 0;
}

// The electronic invoice of an issued invoice, signed with the certificate given; without one an
// unsigned .xml, which the public administrations' entry point refuses (said on the error output).
int facturae(const QStringList &args)
{
    const QString command = QStringLiteral("facturae");
    const Options o =
        parseOptions(command, args, {"--db", "--invoice", "--out", "--cert", "--password-file"}, {"--overwrite"});
    const QString db = o.values.value(QStringLiteral("--db"));
    const QString numdocu = o.values.value(QStringLiteral("--invoice")).trimmed();
    QString outFile = o.values.value(QStringLiteral("--out"));
    const QString cert = o.values.value(QStringLiteral("--cert"));
    const QString passwordFile = o.values.value(QStringLiteral("--password-file"));
    const bool overwrite = o.flags.contains(QStringLiteral("--overwrite"));
    if (db.isEmpty())
        misuse(QStringLiteral("facturae: falta --db RUTA, la base de datos de la empresa"));
    if (numdocu.isEmpty())
        misuse(QStringLiteral("facturae: falta --invoice NUMDOCU, el número de la factura"));
    if (outFile.isEmpty())
        misuse(QStringLiteral("facturae: falta --out FICHERO, el fichero que se va a generar"));
    // A password file makes sense only with a certificate.
    if (!passwordFile.isEmpty() && cert.isEmpty())
        misuse(QStringLiteral("facturae: --password-file va con --cert FICHERO.p12, el certificado de la empresa"));
    // An unsigned file is no .xsig: it gets the plain XML extension.
    if (cert.isEmpty() && outFile.endsWith(QLatin1String(".xsig"), Qt::CaseInsensitive))
        outFile = outFile.left(outFile.size() - 5) + QStringLiteral(".xml");
    // Checked after the extension change, so "factura.xsig" without --cert is checked and written
    // as "factura.xml".
    const QString target = checkOutputFile(command, db, outFile, overwrite);

    quorvel::verifactu::CertificadoFirma firma;
    if (!cert.isEmpty()) {
        firma.fichero = absolute(cert);
        if (!passwordFile.isEmpty()) {
            QFile f(passwordFile);
            if (!f.open(QIODevice::ReadOnly))
                failure(QStringLiteral("facturae: no se puede leer el fichero de la contraseña «%1»")
                            .arg(absolute(passwordFile)));
            firma.clave = f.readAll();
            // Trailing line ends are removed, so a file holding "clave\n" gives "clave".
            while (firma.clave.endsWith('\n') || firma.clave.endsWith('\r'))
                firma.clave.chop(1);
        }
    }
    // The copy kept with the invoice goes to the documents folder the program uses.
    quorvel::ProcessValues &g = quorvel::globals();
    // The startup settings are read only when no program folder is known yet.
    if (g.settings.programFolder.isEmpty())
        g.settings = quorvel::readStartupSettings(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    fb::Connection c;
    openDatabase(c, command, db);
    const int id = quorvel::verifactu::facturaPorNumero(c, numdocu);
    // An id of 0 means no issued invoice has that number.
    if (id == 0)
        failure(QStringLiteral("facturae: %1").arg(quorvel::txt(4706).arg(numdocu)));
    quorvel::FacturaeGuardada r;
    try {
        r = quorvel::guardaFacturae(c, id, target, cert.isEmpty() ? nullptr : &firma);
    } catch (const quorvel::DatasetError &e) {
        // The password bytes are overwritten with zeros before failure throws, and also on the way
        // out after success.
        firma.clave.fill('\0');
        failure(QStringLiteral("facturae: %1").arg(e.message()));
    }
    firma.clave.fill('\0');
    // An unsigned file is still written; text 4701 warns about it on the error output.
    if (!r.firmada)
        err() << "Aviso: " << quorvel::txt(4701) << "\n";
    out() << "Fichero generado: " << r.fichero << (r.firmada ? " (firmado)" : " (sin firmar)") << "\n";
    return 0;
}

// Each command name maps to its handler; an unknown one prints the usage and gives status 2.
int run(const QString &command, const QStringList &args)
{
    if (command == QLatin1String("backup"))
        return backup(args);
    if (command == QLatin1String("restore"))
        return restore(args);
    if (command == QLatin1String("createdb"))
        return createdb(args);
    if (command == QLatin1String("grow-invoices"))
        return growInvoices(args);
    if (command == QLatin1String("iban"))
        return iban(args);
    if (command == QLatin1String("creditor-id"))
        return creditorId(args);
    if (command == QLatin1String("bic"))
        return bic(args);
    if (command == QLatin1String("sepa"))
        return sepa(args);
    if (command == QLatin1String("modelo347"))
        return modelo347(args);
    if (command == QLatin1String("vat-books"))
        return vatBooks(args);
    // The verifactu subcommands read their own arguments and choose their own status.
    if (command == QLatin1String("verifactu"))
        return quorvel::verifactu::verifactuCli(args);
    if (command == QLatin1String("facturae"))
        return facturae(args);
    err() << "Orden desconocida: «" << command << "».\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // First of all: an interruption at any moment ends the run (removing what it was making).
    installInterruptHandlers();
    // pdf is handed the raw arguments before any application object is made.
    if (argc > 1 && qstrcmp(argv[1], "pdf") == 0)
        return quorvel::reports::pdfCommand(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        err() << kUsage;
        return 2;
    }
    const QString command = args.takeFirst();
    // --help after any command also prints the usage and ends with status 0.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help") ||
        args.contains(QLatin1String("--help"))) {
        out() << kUsage;
        return 0;
    }
    // Every job that saves invoices (the demo company, its growth) makes their registration
    // records as the program does.
    quorvel::verifactu::installVerifactuHooks();
    // Stays 1 if an exception is caught that sets no other code.
    int rc = 1;
    try {
        rc = run(command, args);
    } catch (const Failure &f) {
        // A Failure prints its message and returns its own code.
        err() << f.message << "\n";
        rc = f.code;
    } catch (const fb::DbError &e) {
        // Database and other errors end with status 1 and are prefixed with the command's name.
        err() << command << ": error de la base de datos: " << e.message() << "\n";
        rc = 1;
    } catch (const std::exception &e) {
        err() << command << ": " << QString::fromUtf8(e.what()) << "\n";
        rc = 1;
    }
    // Both streams are flushed so no output is lost when main returns.
    out().flush();
    err().flush();
    return rc;
}
