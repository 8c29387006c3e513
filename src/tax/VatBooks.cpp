/*
 * Turns the sales (VENTAS) or expense (GASTOS) documents dated in a quarter or a year into VAT
 * book lines. Each document gives one line per non-empty tax slot, with its totals on the first
 * line only. Sales are filtered by the same condition the quarterly VAT figures use
 * (kVatSalesCondition). A separate helper builds the book's file name.
 */
#include "VatBooks.h"

#include "Modelo303.h"
#include "base/Decimal.h"
#include "data/fb/Statement.h"

#include <QRegularExpression>
#include <stdexcept>

namespace quorvel {

namespace {

qint64 cents(const QVariant &stored)
{
    // Rounds the stored amount to cents, multiplies by 100 and reads the result back as a whole
    // number, so 12.30 becomes 1230.
    return (Decimal::fromVariant(stored).roundedCents() * Decimal(100)).toString().toLongLong();
}

} // namespace

QList<VatBookLine> vatBook(fb::Connection &connection, char book, int year, int quarter)
{
    if (quarter < 0 || quarter > 4 || (book != 'E' && book != 'R'))
        throw std::invalid_argument("vatBook: book E or R, quarter 0 to 4");
    // Quarter q starts in month 3q − 2 and runs three months less a day, so quarter 2 is April 1
    // to June 30. Quarter 0 runs January 1 to December 31.
    const QDate from(year, quarter == 0 ? 1 : 3 * quarter - 2, 1);
    const QDate to = from.addMonths(quarter == 0 ? 12 : 3).addDays(-1);
    const bool sales = book == 'E';
    // Sales keep the discounted base of each slot (BASED), expenses the base (BASE).
    QStringList slotList;
    for (int n = 1; n <= 4; ++n)
        slotList << QStringLiteral("%1%2, IVA%2, IMPIVA%2, RE%2, IMPRE%2").arg(sales ? QLatin1String("BASED") : QLatin1String("BASE")).arg(n);
    // Both queries return the same columns in the same order. The expense query selects empty
    // literals for series and country so that the indexes read below fit either book.
    const QString sql =
        sales ? QStringLiteral("SELECT ID, FECHA, SERIE, NUMDOCU, CIF, PAIS, COALESCE(NOMBREFISCAL, NOMBRE), TOTAL, IRPF, "
                               "IMPIRPF, %1 FROM VENTAS WHERE FECHA BETWEEN ? AND ? AND %2 ORDER BY FECHA, ID")
                    .arg(slotList.join(QStringLiteral(", ")), QLatin1String(kVatSalesCondition))
              : QStringLiteral("SELECT ID, FECHA, '', REFERENCIA, CIF, '', COALESCE(NOMBREFISCAL, NOMBRE), TOTAL, IRPF, "
                               "IMPIRPF, %1 FROM GASTOS WHERE FECHA BETWEEN ? AND ? ORDER BY FECHA, ID")
                    .arg(slotList.join(QStringLiteral(", ")));
    fb::Statement st(connection, sql);
    st.bind(0, from);
    st.bind(1, to);
    st.execute();
    QList<VatBookLine> lines;
    while (st.fetch()) {
        VatBookLine doc;
        doc.book = book;
        doc.id = st.value(0).toInt();
        doc.fecha = st.value(1).toDate();
        doc.serie = st.value(2).toString().trimmed();
        doc.numero = st.value(3).toString().trimmed();
        doc.rectifying = doc.serie == QLatin1String("R");
        doc.nif = st.value(4).toString().trimmed();
        doc.country = st.value(5).toString().trimmed().toUpper();
        doc.nombre = st.value(6).toString().trimmed();
        doc.totalCents = cents(st.value(7));
        doc.irpfRate = st.value(8).toDouble();
        doc.irpfCents = cents(st.value(9));
        bool first = true;
        for (int n = 0; n < 4; ++n) {
            // Slot n (counted from 0) starts at column 10 + 5n, in the order base, rate, quota,
            // surcharge rate, surcharge quota. The third slot therefore reads columns 20 to 24.
            const int at = 10 + n * 5;
            const qint64 base = cents(st.value(at)), quota = cents(st.value(at + 2)), re = cents(st.value(at + 4));
            if (base == 0 && quota == 0 && re == 0)
                continue;
            VatBookLine line = doc;
            line.firstOfDocument = first;
            if (!first) // the document's totals once
                line.totalCents = line.irpfCents = 0, line.irpfRate = 0;
            line.baseCents = base;
            line.vatRate = st.value(at + 1).toDouble();
            line.vatCents = quota;
            // The surcharge rate is kept only when a surcharge quota was charged, so a rate stored
            // on an empty surcharge shows as 0.
            line.surchargeRate = re ? st.value(at + 3).toDouble() : 0;
            line.surchargeCents = re;
            lines.append(line);
            first = false;
        }
        if (first) // a document without any base still has its line in the book
            lines.append(doc);
    }
    return lines;
}

QString vatBookFileName(int year, const QString &nif, char book)
{
    // Only digits and A–Z survive, so "b-12345678" becomes "B12345678".
    QString id = nif.toUpper();
    id.remove(QRegularExpression(QStringLiteral("[^0-9A-Z]")));
    return QStringLiteral("%1%2%3.xlsx").arg(year).arg(id).arg(QLatin1Char(book));
}

} // namespace quorvel
