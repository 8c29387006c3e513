// Every registered invoice of the demo company tells one story: the parts it prints add up to the
// total it prints, and its registration record and its QR code (read back with zbarimg from the
// rendered page) carry that same total.
#include "base/Decimal.h"
#include "data/fb/Statement.h"
#include "reports/ReportPaint.h"
#include "reports/TInformes.h"
#include "support/TestDb.h"
#include "verifactu/VerifactuQr.h"
#include "verifactu/VerifactuStore.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace quorvel;
using namespace quorvel::reports;

namespace {

// "1.234,56 €" / "-12,85 €" as printed.
Decimal printed(const QString &text)
{
    // Worked trace of the conversion: "1.234,56 €" loses the euro sign, then the thousands dot,
    // giving "1234,56 ", and the comma becomes the decimal point, giving "1234.56"; "-12,85 €"
    // gives "-12.85". The second trim removes the blank that stood before the euro sign.
    QString t = text.trimmed();
    t.remove(QStringLiteral("€"));
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    try {
        return Decimal::fromString(t.trimmed());
    } catch (const std::invalid_argument &) {
        // Printed as something else than an amount: no sum made with it can come out right.
        qWarning().noquote() << "not an amount:" << text;
        // Returning a value instead of letting the exception escape keeps the test going, so every
        // other invoice is still checked and reported in the same run.
        return Decimal::fromString(QStringLiteral("0.001"));
    }
}

// Walks the pages in order and returns the first primitive with that object name, or nullptr. The
// pointer points into pages, so it is only usable while that PageList lives unchanged. pageIndex
// is written only when something is found.
const Primitive *byName(const PageList &pages, const QString &name, int *pageIndex = nullptr)
{
    for (int i = 0; i < pages.pages.size(); ++i)
        for (const Primitive &p : pages.pages[i].items)
            if (p.objectName == name) {
                if (pageIndex)
                    *pageIndex = i;
                return &p;
            }
    // Every caller treats nullptr as a fault or as an empty column.
    return nullptr;
}

// The amounts of a printed column, one per non-blank line.
QList<Decimal> column(const PageList &pages, const QString &name)
{
    // Blank lines are skipped, so the count here matches the count of non-blank labels the totals
    // check pairs against. An absent primitive yields an empty list, which the totals check
    // reports as "no totals printed".
    QList<Decimal> out;
    if (const Primitive *p = byName(pages, name))
        for (const QString &line : p->lines)
            if (!line.trimmed().isEmpty())
                out.append(printed(line));
    return out;
}

// Adds the values in order; an empty list gives a default-constructed Decimal.
Decimal sum(const QList<Decimal> &values)
{
    Decimal s;
    for (const Decimal &v : values)
        s += v;
    return s;
}

// The record's ImporteTotal and the sum of its breakdown (bases, quotas and surcharges).
struct RecordFigures
{
    // Set from the last ImporteTotal element met; stays default-constructed when the record has
    // none.
    Decimal importeTotal;
    // Grows by every base, VAT quota and surcharge element, wherever it appears in the record; the
    // test expects it to equal importeTotal.
    Decimal breakdown;
};

// Visits every start element in document order. readElementText consumes the element through its
// end tag. If the XML is malformed, atEnd turns true at the error and the figures read so far are
// returned.
RecordFigures recordFigures(const QString &xml)
{
    RecordFigures r;
    QXmlStreamReader in(xml);
    while (!in.atEnd()) {
        if (in.readNext() != QXmlStreamReader::StartElement)
            continue;
        // name() is the local name, so "sf:ImporteTotal" matches "ImporteTotal" whatever the
        // prefix.
        const QStringView name = in.name();
        if (name == QLatin1String("ImporteTotal"))
            r.importeTotal = Decimal::fromString(in.readElementText());
        else if (name == QLatin1String("BaseImponibleOimporteNoSujeto") || name == QLatin1String("CuotaRepercutida") ||
                 name == QLatin1String("CuotaRecargoEquivalencia"))
            r.breakdown += Decimal::fromString(in.readElementText());
    }
    return r;
}

// zbarimg over many pictures at once: numserie → importe of every QR code it read.
QMap<QString, QString> readQrCodes(const QStringList &files)
{
    QMap<QString, QString> out;
    // The first group stops at the next '&', the second takes the digits, sign and point after
    // "importe=". A line like "...numserie=A+1%2F2&fecha=...&importe=1234.50" gives "A+1%2F2" and
    // "1234.50", and the key is decoded below to "A 1/2".
    static const QRegularExpression re(QStringLiteral("numserie=([^&]*)&.*importe=([-0-9.]+)"));
    // At most 50 pictures go to each zbarimg run, which keeps every command line bounded however
    // many invoices there are.
    for (qsizetype i = 0; i < files.size(); i += 50) {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"),
                   QStringList{QStringLiteral("-q"), QStringLiteral("--raw")} + files.mid(i, 50));
        // If a batch does not finish within two minutes, the codes read so far are returned.
        // Invoices of that batch and later ones then show up as "QR not read back".
        if (!zbar.waitForFinished(120000))
            return out;
        // With -q and --raw, zbarimg writes only each decoded content, one per line. Lines that do
        // not match the pattern are ignored.
        for (const QString &line : QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto m = re.match(line);
            // '+' is turned into a blank before percent-decoding because blanks in the number are
            // encoded as '+', so the key matches NUMDOCU as stored. A repeated number keeps the
            // last importe read.
            if (m.hasMatch())
                out.insert(
                    QUrl::fromPercentEncoding(m.captured(1).replace(QLatin1Char('+'), QLatin1Char(' ')).toUtf8()),
                    m.captured(2));
        }
    }
    return out;
}

} // namespace

// Runs one end-to-end test over the demo database. Faults are collected instead of stopping at the
// first one, so a single failed comparison lists every invoice that disagrees.
class TstInvoiceFigures : public QObject
{
    Q_OBJECT

private slots:
    void demoInvoicesAgreeEverywhere()
    {
        // The database must already carry registration records, because the query below joins
        // them.
        TestDb db(TestDb::WithRegistrationRecords);
        QVERIFY(db.isValid());
        fb::Connection &c = db.connection();
        // Without Verifactu mode no QR is expected on the page, so the test stops here.
        QVERIFY(verifactu::modoVerifactu(c));
        QTemporaryDir work;
        TInformes informes(c, QStringLiteral(QUORVEL_BINARY_DIR "/Data/Reports"));
        // The provider captures c and work by reference, so it is reset before the method returns
        // and both go out of scope.
        TInformes::setVerifactuUrlProvider(
            [&](int id) { return verifactu::urlQrFactura(c, id, work.filePath(QStringLiteral("none.ini"))); });

        struct Invoice
        {
            int id;
            QString numdocu;
            // Amounts read from the invoice row itself, kept apart from the figures read out of
            // its record.
            Decimal total, irpf;
            RecordFigures record;
        };
        QList<Invoice> invoices;
        {
            // Only invoices with an ALTA record are loaded, in id order. An invoice without one is
            // caught by the count just below instead of being silently left out.
            fb::Statement st(c, QStringLiteral("SELECT V.ID, V.NUMDOCU, V.TOTAL, V.IMPIRPF, R.XML FROM VENTAS V "
                                               "JOIN VF_REGISTRO R ON R.VENTA = V.ID AND R.TIPO = 'ALTA' "
                                               "ORDER BY V.ID"));
            st.execute();
            while (st.fetch())
                invoices.append({st.value(0).toInt(), st.value(1).toString().trimmed(),
                                 Decimal::fromVariant(st.value(2)), Decimal::fromVariant(st.value(3)),
                                 recordFigures(st.value(4).toString())});
        }
        // Counts numbered FV invoices of series A, B and R that have no record at all. It must be
        // zero, because the join above would otherwise skip them without notice.
        const int withoutRecord =
            fb::queryValue(c, QStringLiteral("SELECT COUNT(*) FROM VENTAS V WHERE V.TIPO = 'FV' AND V.NUMERO > 0 "
                                             "AND V.SERIE IN ('A', 'B', 'R') AND NOT EXISTS (SELECT 1 FROM "
                                             "VF_REGISTRO R WHERE R.VENTA = V.ID)"))
                .toInt();
        QCOMPARE(withoutRecord, 0);
        // Guards against an empty or wrong demo database passing unnoticed; the failure message
        // prints the count found.
        QVERIFY2(invoices.size() > 500, qPrintable(QString::number(invoices.size())));

        QStringList faults;
        QStringList pictures;
        QMap<QString, Decimal> expectedQr;
        for (const Invoice &inv : std::as_const(invoices)) {
            QString error;
            // A page that cannot be rendered is a fault for that invoice, and the rest go on.
            const auto pages = informes.documentPages(inv.id, QStringLiteral("FV"), nullptr, &error);
            if (!pages) {
                faults << inv.numdocu + QStringLiteral(": ") + error;
                continue;
            }
            // The totals block: the optional lines come before and after the three that are always there.
            const Primitive *labels = byName(*pages, QStringLiteral("TotalesEtiquetas"));
            const QList<Decimal> amounts = column(*pages, QStringLiteral("TotalesImportes"));
            const Primitive *total = byName(*pages, QStringLiteral("Total"));
            if (!labels || !total || amounts.isEmpty()) {
                faults << inv.numdocu + QStringLiteral(": no totals printed");
                continue;
            }
            QStringList names;
            for (const QString &l : labels->lines)
                if (!l.trimmed().isEmpty())
                    names << l.trimmed();
            // Labels and amounts are matched by position, so unequal counts would classify every
            // line wrongly.
            if (names.size() != amounts.size()) {
                faults << inv.numdocu + QStringLiteral(": totals labels and amounts do not pair");
                continue;
            }
            // When the label is missing, baseAt is -1: no line counts as a charge, base comes out
            // default-constructed, and vat is the first amount.
            const int baseAt = int(names.indexOf(QStringLiteral("Base imponible")));
            Decimal charges, surcharge, withholding;
            // Lines above "Base imponible" that are not discounts count as charges that the slot
            // bases leave out. Withholding is printed negative and is flipped here. Worked
            // example: base 100, VAT 21 and withholding printed "-15,00" give withholding 15 and a
            // printed total of 106; the parts give 100 + 21 + 0 - 15 = 106, and the record must
            // say 121.
            for (int i = 0; i < names.size(); ++i) {
                if (i < baseAt && !names[i].startsWith(QLatin1String("Descuento")))
                    charges += amounts[i];
                if (names[i] == QLatin1String("Recargo de equivalencia"))
                    surcharge = amounts[i];
                if (names[i].startsWith(QStringLiteral("Retención")))
                    withholding = -amounts[i];
            }
            const Decimal base = amounts.value(baseAt);
            // VAT is taken as the amount right after the base.
            const Decimal vat = amounts.value(baseAt + 1);
            const Decimal printedTotal = printed(total->lines.join(QString()));
            // The record and the QR are compared with the total with the withholding added back.
            const Decimal beforeWithholding = printedTotal + withholding;
            // Appends a fault only when the condition fails, tagged with the invoice number.
            const auto check = [&](bool ok, const QString &what) {
                if (!ok)
                    faults << inv.numdocu + QStringLiteral(": ") + what;
            };
            check(sum(column(*pages, QStringLiteral("Bases"))) + charges == base,
                  QStringLiteral("slot bases + charges != taxable base ") + base.toString());
            check(sum(column(*pages, QStringLiteral("CuotasIva"))) == vat, QStringLiteral("slot VAT != VAT"));
            check(sum(column(*pages, QStringLiteral("CuotasRe"))) == surcharge,
                  QStringLiteral("slot surcharges != surcharge"));
            check(base + vat + surcharge - withholding == printedTotal,
                  QStringLiteral("printed parts %1 != printed total %2")
                      .arg((base + vat + surcharge - withholding).toString(), printedTotal.toString()));
            check(printedTotal == inv.total, QStringLiteral("printed total != stored total"));
            check(inv.record.importeTotal == beforeWithholding,
                  QStringLiteral("record ImporteTotal %1 != printed total before withholding %2")
                      .arg(inv.record.importeTotal.toString(), beforeWithholding.toString()));
            // Checks the record on its own terms: its breakdown must add up to its own
            // ImporteTotal.
            check(inv.record.breakdown == inv.record.importeTotal, QStringLiteral("record breakdown != ImporteTotal"));

            // The QR as printed, cut out of the rendered page with a margin of blank around it.
            int qrPage = -1;
            const Primitive *qr = byName(*pages, QStringLiteral("VerifactuQR"), &qrPage);
            if (!qr) {
                faults << inv.numdocu + QStringLiteral(": no QR printed");
                continue;
            }
            // The QR rect is in millimetres, so it is scaled by dpi / 25.4, about 7.874 px per mm.
            // A 40 mm code with 3 mm of blank on each side becomes 46 mm, about 362 px square.
            constexpr double dpi = 200;
            const QImage page = renderPage(pages->pages[qrPage], dpi);
            const double px = dpi / 25.4;
            const QRectF around = qr->rect.adjusted(-3, -3, 3, 3);
            // Each file is named after the invoice id, so pictures never overwrite each other.
            const QString file = work.filePath(QStringLiteral("%1.png").arg(inv.id));
            page.copy(QRect(qRound(around.x() * px), qRound(around.y() * px), qRound(around.width() * px),
                            qRound(around.height() * px)))
                .save(file);
            pictures << file;
            // Keyed by NUMDOCU to meet the numserie decoded from the QR.
            expectedQr.insert(inv.numdocu, beforeWithholding);
        }
        // Cleared before work and c are destroyed, since the provider holds references to both.
        TInformes::setVerifactuUrlProvider({});

        // All pictures are read at the end, in batches, instead of starting one process per
        // invoice.
        const QMap<QString, QString> read = readQrCodes(pictures);
        for (auto it = expectedQr.cbegin(); it != expectedQr.cend(); ++it) {
            if (!read.contains(it.key()))
                faults << it.key() + QStringLiteral(": QR not read back");
            else if (Decimal::fromString(read.value(it.key())) != it.value())
                faults << it.key() +
                              QStringLiteral(": QR importe %1 != %2").arg(read.value(it.key()), it.value().toString());
        }
        // Comparing with an empty list prints every collected fault when the test fails.
        QCOMPARE(faults, QStringList());
    }
};

QTEST_MAIN(TstInvoiceFigures)
#include "tst_invoicefigures.moc"
