// quorvel-cli: headless jobs over a company database.
#include "banking/BankIds.h"
#include "banking/RemittanceFile.h"
#include "core/CommercialCore.h"
#include "core/DemoDocuments.h"
#include "core/DemoGrowth.h"
#include "base/Money.h"
#include "data/DatabaseCreator.h"
#include "data/DemoData.h"
#include "data/TDatos.h"
#include "data/fb/Connection.h"
#include "reports/ReportsCli.h"
#include "base/Globals.h"
#include "base/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int usage()
{
    err() << "Uso:\n"
             "  quorvel-cli createdb [--demo] PATH\n"
             "  quorvel-cli grow-invoices PATH COUNT\n"
             "  quorvel-cli iban PAIS CUENTA\n"
             "  quorvel-cli creditor-id NIF PAIS [SUFIJO]\n"
             "  quorvel-cli bic ENTIDAD\n"
             "  quorvel-cli sepa --db PATH --remesa ID --out FICHERO [--format norma1914|pain008]\n";
    err().flush();
    return 2;
}

fb::ConnectionParams embedded(const QString &path)
{
    fb::ConnectionParams p;
    p.database = QFileInfo(path).absoluteFilePath();
    const QByteArray pass = qgetenv("QUORVEL_DB_PASSWORD");
    if (!pass.isEmpty())
        p.password = QString::fromUtf8(pass);
    return p;
}

// Makes the demo documents the way the program would: the data module opened on the new database
// as at start-up, the commercial operations installed, and what would be a message box written to
// the error output (a question is answered no).
void makeDemoDocuments(const fb::ConnectionParams &params, const quorvel::demo::Dice &stream,
                       const quorvel::ProgressFn &progress)
{
    using namespace quorvel;
    const MessageHook previous = setMessageHook([](MessageKind, const QString &title, const QString &text) {
        const QString line = title.isEmpty() ? text : title + QStringLiteral(": ") + text;
        err() << QString(line).replace(QLatin1Char('\r'), QLatin1Char(' ')) << "\n";
        err().flush();
        return int(QMessageBox::No);
    });
    struct Restore
    {
        MessageHook hook;
        ~Restore() { setMessageHook(hook); }
    } restore{previous};

    // The module reads its interface texts from the program folder, as the program does.
    const QString here = QDir::currentPath();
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
    TDatos datos(where);
    QString failure;
    if (!datos.crea([&failure](const QString &, const QString &message) { failure = message; }))
        throw fb::DbError(failure);
    globals().codeWidth = codeWidthFrom(datos.empresa(QStringLiteral("DIGITOS")));
    globals().roundingFactor = roundingFactorFrom(datos.empresa(QStringLiteral("DECIMALES_B")));
    installCommercialHooks();
    quorvel::makeDemoDocuments(stream, progress);
}

int createdb(const QStringList &args)
{
    bool demo = false;
    QString path;
    for (const QString &a : args) {
        if (a == QLatin1String("--demo"))
            demo = true;
        else if (path.isEmpty())
            path = a;
        else
            return usage();
    }
    if (path.isEmpty())
        return usage();
    QString last;
    const quorvel::ProgressFn progress = [&](const QString &step, int, int) {
        if (step != last) {
            err() << step << "\n";
            err().flush();
            last = step;
        }
    };
    const fb::ConnectionParams params = embedded(path);
    quorvel::demo::Dice stream(0);
    quorvel::createDatabase(params, demo, progress, &stream);
    if (demo) {
        try {
            makeDemoDocuments(params, stream, progress);
        } catch (...) {
            // A half-made demo is no use, and it would stop the next attempt.
            QFile::remove(params.database);
            throw;
        }
    }
    out() << "Base de datos creada: " << QFileInfo(path).absoluteFilePath() << "\n";
    return 0;
}

int growInvoices(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    bool ok = false;
    const int count = args[1].toInt(&ok);
    if (!ok || count < 0)
        return usage();
    fb::Connection c;
    c.open(embedded(args[0]));
    quorvel::growInvoices(c, count);
    return 0;
}

// Prints one result per line; an empty result is an empty line.
int printLine(const QString &value)
{
    out() << value << "\n";
    return 0;
}

int iban(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    return printLine(quorvel::Generar_IBAN(args[0], args[1]));
}

int creditorId(const QStringList &args)
{
    if (args.size() < 2 || args.size() > 3)
        return usage();
    // Cleaned first, as the direct-debit file does with the company's tax id.
    return printLine(quorvel::DC_MOD_97_10(quorvel::AjustaCIF(args[0]), args[1], args.value(2)));
}

int bic(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    return printLine(quorvel::GetBic(args[0]));
}

int sepa(const QStringList &args)
{
    QString db, outFile, format = QStringLiteral("norma1914");
    int remittance = 0;
    bool haveRemittance = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (i + 1 >= args.size())
            return usage();
        const QString value = args[++i];
        if (a == QLatin1String("--db"))
            db = value;
        else if (a == QLatin1String("--out"))
            outFile = value;
        else if (a == QLatin1String("--format"))
            format = value;
        else if (a == QLatin1String("--remesa"))
            remittance = value.toInt(&haveRemittance);
        else
            return usage();
    }
    if (db.isEmpty() || outFile.isEmpty() || !haveRemittance
        || (format != QLatin1String("norma1914") && format != QLatin1String("pain008")))
        return usage();

    quorvel::RemittanceFileOptions options;
    options.format = format == QLatin1String("pain008") ? quorvel::SepaFormat::Pain008 : quorvel::SepaFormat::Norma1914;
    options.onMessage = [](const QString &text) {
        err() << QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).trimmed() << "\n";
        err().flush();
    };
    fb::Connection c;
    c.open(embedded(db));
    const quorvel::RemittanceFileResult r = quorvel::writeRemittanceFile(c, remittance, outFile, options);
    out() << "Fichero generado: " << QFileInfo(outFile).absoluteFilePath() << " (" << r.debits << " adeudos, "
          << quorvel::sepaAmount(r.totalCents) << " EUR)\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "pdf") == 0)
        return quorvel::reports::pdfCommand(argc, argv);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    try {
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
    } catch (const fb::DbError &e) {
        err() << "Error: " << e.message() << "\n";
        return 1;
    } catch (const std::exception &e) {
        err() << "Error: " << e.what() << "\n";
        return 1;
    }
    return usage();
}
