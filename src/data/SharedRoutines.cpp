/*
 * Helpers shared by screens: a locale-aware text match for list searches, named date ranges,
 * opening a target with the desktop's handler, and reopening a dataset on a one-parameter query.
 * The functions keep no state and do not call each other.
 */
#include "SharedRoutines.h"

#include "data/Dataset.h"

#include <QCollator>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

namespace quorvel {

bool CompareStrings(const QString &text, const QString &value, bool ignoreCase, int mode)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    switch (mode) {
    case 0:
        // Mode 0 compares text with the prefix of value that has text's length, so text "ab"
        // matches value "Abc" when ignoreCase is set.
        return collator.compare(text, value.left(text.size())) == 0;
    case 1:
        return collator.compare(text, value) == 0;
    case 2:
        if (ignoreCase) {
            const QLocale locale = QLocale::system();
            // Case-insensitive containment upper-cases both strings with the system locale instead
            // of using the collator.
            return locale.toUpper(value).contains(locale.toUpper(text));
        }
        return value.contains(text);
    default:
        return false;
    }
}

void ponFechas(QDateTime &desde, QDateTime &hasta, int kind, const QDate &today)
{
    const QTime midnight(0, 0);
    switch (kind) {
    case 1:
        desde = QDateTime(today, midnight);
        hasta = QDateTime(today, midnight);
        break;
    case 2: {
        // dayOfWeek runs from 1 (Monday) to 7, so a Wednesday (3) steps back two days to its
        // Monday.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        desde = QDateTime(monday, midnight);
        hasta = QDateTime(monday.addDays(6), QTime(23, 59, 59, 999));
        break;
    }
    case 3:
        desde = QDateTime(QDate(today.year(), today.month(), 1), midnight);
        // The month, last month and year ranges end at midnight starting their last day, not at
        // 23:59:59.999 as the week does.
        hasta = QDateTime(QDate(today.year(), today.month(), today.daysInMonth()), midnight);
        break;
    case 4: {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        desde = QDateTime(first, midnight);
        hasta = QDateTime(QDate(first.year(), first.month(), first.daysInMonth()), midnight);
        break;
    }
    case 5:
        desde = QDateTime(QDate(today.year(), 1, 1), midnight);
        hasta = QDateTime(QDate(today.year(), 12, 31), midnight);
        break;
    default:
        break;
    }
}

void abrepagina(const QString &target)
{
    const QString t = target.trimmed();
    if (t.isEmpty())
        return;
    QUrl url;
    // The checks run in order: an existing path wins, then a bare mail address (an '@' with no
    // colon), then text already carrying a scheme; anything else is taken as a web host.
    if (QFileInfo::exists(t))
        url = QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
    else if (t.contains(QLatin1Char('@')) && !t.contains(QLatin1Char(':')))
        url = QUrl(QStringLiteral("mailto:") + t);
    else if (t.contains(QLatin1String("://")) || t.startsWith(QLatin1String("mailto:")))
        url = QUrl(t);
    else
        url = QUrl(QStringLiteral("http://") + t);
    QDesktopServices::openUrl(url);
}

bool reopenWith(Dataset &dataset, const QString &sql, const QString &param, const QVariant &value)
{
    // Closing first lets the query text and the parameter change before the new open.
    dataset.close();
    if (dataset.sqlText() != sql)
        dataset.setSql(sql);
    dataset.setParam(param, value);
    dataset.open();
    return !dataset.isEmpty();
}

} // namespace quorvel
