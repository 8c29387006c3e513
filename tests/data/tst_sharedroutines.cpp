// The search comparison and the named date periods shared by lists, filters and dialogs.
#include "data/SharedRoutines.h"

#include <QtTest>

using quorvel::CompareStrings;

// Runs CompareStrings and ponFechas over data rows, plus one plain test showing that period kinds
// outside the rows leave both dates untouched.
class TstSharedRoutines : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the search text, the value searched, whether case is ignored and a mode. The
    // row names show mode 0 as begins-with, 1 as equals and 2 as contains. Mode 3 matches nothing,
    // even when text and value are equal.
    void compareStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ignoreCase");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("match");
        QTest::newRow("begins, other case, case ignored") << "gar" << "García Pérez" << true << 0 << true;
        QTest::newRow("begins, other case, case kept") << "gar" << "García Pérez" << false << 0 << false;
        QTest::newRow("begins, same case") << "Gar" << "García Pérez" << false << 0 << true;
        // Ignoring case does not ignore accents. "Garcia" still fails against "García" with case
        // ignored.
        QTest::newRow("begins, accent differs") << "Garcia" << "García Pérez" << true << 0 << false;
        QTest::newRow("begins, longer than value") << "García Pérez S.L." << "García" << true << 0 << false;
        QTest::newRow("equals, case ignored") << "ACME" << "acme" << true << 1 << true;
        QTest::newRow("equals, prefix only") << "acm" << "acme" << true << 1 << false;
        QTest::newRow("contains upper in lower, case ignored") << "P" << "tapas" << true << 2 << true;
        QTest::newRow("contains upper in lower, case kept") << "P" << "tapas" << false << 2 << false;
        // Case folding reaches letters beyond ASCII. "ÑA" is found inside "españa" once case is
        // ignored.
        QTest::newRow("contains ñ upper-cased") << "ÑA" << "españa" << true << 2 << true;
        QTest::newRow("unknown mode") << "a" << "a" << true << 3 << false;
    }

    void compareStrings()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QFETCH(bool, ignoreCase);
        QFETCH(int, mode);
        QFETCH(bool, match);
        QCOMPARE(CompareStrings(text, value, ignoreCase, mode), match);
    }

    // Each row fixes its own today, so results never depend on the clock. Only the week rows
    // expect an end of 23:59:59.999. Today, month, previous month and year all end at midnight of
    // their last day.
    void periods_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDateTime>("desde");
        QTest::addColumn<QDateTime>("hasta");
        const QTime z(0, 0);
        QTest::newRow("today") << QDate(2026, 3, 11) << 1 << QDateTime(QDate(2026, 3, 11), z)
                               << QDateTime(QDate(2026, 3, 11), z);
        // Weeks run Monday to Sunday. A Sunday is the last day of its own week, not the first of
        // the next one.
        QTest::newRow("week seen from a Sunday") << QDate(2026, 3, 15) << 2 << QDateTime(QDate(2026, 3, 9), z)
                                                 << QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59, 999));
        // Thursday 1 January 2026 gives Monday 29 December 2025 to Sunday 4 January 2026, so the
        // week crosses into the previous year.
        QTest::newRow("week across the new year") << QDate(2026, 1, 1) << 2 << QDateTime(QDate(2025, 12, 29), z)
                                                   << QDateTime(QDate(2026, 1, 4), QTime(23, 59, 59, 999));
        // The end is the real last day of the month: 29 February in the leap year 2028.
        QTest::newRow("month, leap February") << QDate(2028, 2, 10) << 3 << QDateTime(QDate(2028, 2, 1), z)
                                              << QDateTime(QDate(2028, 2, 29), z);
        // From January, the previous month is December of the year before: 1 to 31 December 2025.
        QTest::newRow("previous month in January") << QDate(2026, 1, 20) << 4 << QDateTime(QDate(2025, 12, 1), z)
                                                   << QDateTime(QDate(2025, 12, 31), z);
        QTest::newRow("year") << QDate(2026, 7, 4) << 5 << QDateTime(QDate(2026, 1, 1), z)
                              << QDateTime(QDate(2026, 12, 31), z);
    }

    void periods()
    {
        QFETCH(QDate, today);
        QFETCH(int, kind);
        QFETCH(QDateTime, desde);
        QFETCH(QDateTime, hasta);
        // Both start out null; ponFechas writes its results through these references.
        QDateTime d, h;
        quorvel::ponFechas(d, h, kind, today);
        QCOMPARE(d, desde);
        QCOMPARE(h, hasta);
    }

    void unknownPeriodLeavesDatesAlone()
    {
        // Non-null starting values with distinct times, so any write by ponFechas would show in
        // the comparison.
        QDateTime d(QDate(2020, 5, 5), QTime(1, 2)), h(QDate(2021, 6, 6), QTime(3, 4));
        const QDateTime d0 = d, h0 = h;
        // Kinds 0 and 9 fall on either side of the 1 to 5 used by the data rows.
        quorvel::ponFechas(d, h, 0, QDate(2026, 1, 1));
        quorvel::ponFechas(d, h, 9, QDate(2026, 1, 1));
        QCOMPARE(d, d0);
        QCOMPARE(h, h0);
    }
};

QTEST_GUILESS_MAIN(TstSharedRoutines)
#include "tst_sharedroutines.moc"
