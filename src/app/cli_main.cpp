// quorvel-cli: headless jobs over a company database.
#include "data/DatabaseCreator.h"
#include "data/DemoData.h"
#include "data/fb/Connection.h"

#include <QCoreApplication>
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
             "  quorvel-cli grow-invoices PATH COUNT\n";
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
    quorvel::createDatabase(embedded(path), demo, [&](const QString &step, int, int) {
        if (step != last) {
            err() << step << "\n";
            err().flush();
            last = step;
        }
    });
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

} // namespace

int main(int argc, char **argv)
{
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
    } catch (const fb::DbError &e) {
        err() << "Error: " << e.message() << "\n";
        return 1;
    } catch (const std::exception &e) {
        err() << "Error: " << e.what() << "\n";
        return 1;
    }
    return usage();
}
