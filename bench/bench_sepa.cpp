// sepa-write: how long the direct-debit writers take for a remittance of 100,000 debits, against
// writing the very same bytes to a file with one buffered write (the physical floor of the job).
// Both formats: the Norma 19.14 flat file and the pain.008 XML message.
//
// Usage: bench_sepa [DATABASE]   (the database is not used: the debits are made in memory)
//
// Best of nine runs on each side, alternating. A problem is printed and the exit status is 1.
#include "banking/BankIds.h"
#include "banking/NormaSepaWriter.h"
#include "banking/RemittanceFile.h"
#include "banking/SepaXmlWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <exception>
#include <limits>
#include <unistd.h>

using namespace quorvel;

namespace {

constexpr int kDebits = 100000;
constexpr int kRuns = 9;
constexpr double kTarget = 3;

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// A remittance as the remittance window builds it: varied names, Spanish and foreign accounts,
// repeated customers (same mandate), concepts with accented letters and the euro sign.
SepaRemittance makeRemittance()
{
    SepaRemittance r;
    r.taxId = QStringLiteral("B28765436");
    r.suffix = QStringLiteral("000");
    r.name = QStringLiteral("Comercial Quorvel Demo S.L.");
    r.address = {QStringLiteral("Calle Mayor, 12"), QStringLiteral("28013"), QStringLiteral("Madrid"),
                 QStringLiteral("Madrid"),          QStringLiteral("ES"),    {}};
    r.iban = QStringLiteral("ES9121000418450200051332");
    r.collectionDate = QDate(2025, 3, 20);
    const QStringList banks = {QStringLiteral("0049"), QStringLiteral("2100"), QStringLiteral("0182"),
                               QStringLiteral("1465"), QStringLiteral("1234")};
    const QStringList names = {QStringLiteral("Peña Hermanos S.L."), QStringLiteral("Íñigo Muñoz Pérez"),
                               QStringLiteral("Construcciones García y Cía, S.A."), QStringLiteral("Bar Çiudad")};
    r.debits.reserve(kDebits);
    for (int i = 0; i < kDebits; ++i) {
        SepaDebit d;
        const int customer = i % 997;
        d.reference = QStringLiteral("20250301") + QStringLiteral("4217") +
                      QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'));
        d.mandate = EnDeCrypt(QStringLiteral("B%1").arg(10000000 + customer));
        d.amount = 10 + (i % 50000) * 0.37;
        d.name = names.at(customer % names.size()) + QLatin1Char(' ') + QString::number(customer);
        d.iban = customer % 13 == 0
                     ? QStringLiteral("PT50000201231234567890154")
                     : Generar_IBAN(QStringLiteral("ES"),
                                    banks.at(customer % banks.size()) +
                                        QStringLiteral("00015%1").arg(customer, 11, 10, QLatin1Char('0')));
        d.address = {QStringLiteral("Calle Ñandú, %1").arg(customer),
                     QStringLiteral("08001"),
                     QStringLiteral("Barcelona"),
                     QStringLiteral("Barcelona"),
                     customer % 13 == 0 ? QStringLiteral("PT") : QStringLiteral("ES"),
                     {}};
        d.remittanceInfo = r.name + QStringLiteral(" - Factura A-%1 : %2 €").arg(i + 1).arg(d.amount, 0, 'f', 2);
        r.debits.append(d);
    }
    return r;
}

// Both formats through the same call the remittance window and the CLI use.
void writeFlat(const SepaRemittance &r, const QString &path)
{
    RemittanceFileOptions options;
    options.format = SepaFormat::Norma1914;
    writeRemittanceFile(r, path, options);
}

void writeXml(const SepaRemittance &r, const QString &path)
{
    RemittanceFileOptions options;
    options.format = SepaFormat::Pain008;
    writeRemittanceFile(r, path, options);
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// Times the writer against one write of the bytes it produced; prints the figure line.
template <typename Writer> void measure(const char *name, const SepaRemittance &r, const QString &dir, Writer writer)
{
    const QString ours = dir + QStringLiteral("/ours.out");
    const QString reference = dir + QStringLiteral("/reference.out");
    double best = std::numeric_limits<double>::max();
    double bestReference = std::numeric_limits<double>::max();
    qint64 bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        QFile::remove(ours);
        // Both sides start from a quiet disk: write-back of earlier files (the benchmark database
        // copied just before, the previous run) would land on whichever side runs into it.
        ::sync();
        QElapsedTimer t;
        t.start();
        writer(r, ours);
        best = std::min(best, msSince(t));

        QFile produced(ours);
        if (!produced.open(QIODevice::ReadOnly))
            throw std::runtime_error("the file written cannot be read back");
        const QByteArray content = produced.readAll();
        bytes = content.size();
        QFile::remove(reference);
        ::sync();
        t.restart();
        QFile f(reference);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            throw std::runtime_error("the reference file cannot be written");
        f.close();
        bestReference = std::min(bestReference, msSince(t));
    }
    out() << "# " << name << ": " << kDebits << " debits, " << bytes << " bytes; ours " << QString::number(best, 'f', 1)
          << " ms, one buffered write " << QString::number(bestReference, 'f', 1) << " ms\n";
    out() << "BENCH " << name << ' ' << QString::number(best, 'f', 1)
          << " ms ratio=" << QString::number(best / std::max(bestReference, 0.001), 'f', 2) << " target=" << kTarget
          << '\n';
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        const SepaRemittance r = makeRemittance();
        measure("sepa-write-norma1914", r, dir.path(), writeFlat);
        measure("sepa-write-pain008", r, dir.path(), writeXml);
    } catch (const std::exception &e) {
        out() << "bench_sepa: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
