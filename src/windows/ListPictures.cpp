/*
 * Builds the small list pictures from theme icons at 16×16. Each picture is made once, on first
 * use, and kept in a function-local static, so later calls return the stored pixmap without asking
 * the icon theme again.
 */
#include "ListPictures.h"

#include "base/Icons.h"

namespace quorvel {

QPixmap pendingPicture()
{
    static const QPixmap pm =
        themeIcon(QStringLiteral("flag-red"), {QStringLiteral("emblem-important")}).pixmap(16, 16);
    return pm;
}

QPixmap pdfPicture()
{
    static const QPixmap pm = themeIcon(QStringLiteral("application-pdf")).pixmap(16, 16);
    return pm;
}

QPixmap documentPicture(const QString &ext)
{
    // Trimmed and upper-cased, so " .docx" and ".Pdf" pass the same tests as ".DOCX" and ".PDF".
    // The dot is part of each compare, so "pdf" without it gets a null pixmap.
    const QString e = ext.trimmed().toUpper();
    if (e == QLatin1String(".PDF"))
        return pdfPicture();
    if (e == QLatin1String(".DOC") || e == QLatin1String(".DOCX") || e == QLatin1String(".RTF")) {
        static const QPixmap pm = themeIcon(QStringLiteral("x-office-document")).pixmap(16, 16);
        return pm;
    }
    if (e == QLatin1String(".XLS") || e == QLatin1String(".XLSX")) {
        static const QPixmap pm = themeIcon(QStringLiteral("x-office-spreadsheet")).pixmap(16, 16);
        return pm;
    }
    if (e == QLatin1String(".TXT")) {
        static const QPixmap pm = themeIcon(QStringLiteral("text-plain")).pixmap(16, 16);
        return pm;
    }
    // Any other extension, an empty one included, gets a null pixmap, which callers can test with
    // isNull.
    return {};
}

} // namespace quorvel

namespace quorvel {

QPixmap verifactuStatePicture(int state)
{
    // Indexed directly by state. Entry 0 is a null pixmap, so state 0 draws nothing. The table
    // holds eight entries, for states 0 to 7.
    static const QPixmap pictures[] = {
        QPixmap(),
        themeIcon(QStringLiteral("chronometer"), {QStringLiteral("appointment-soon"), QStringLiteral("clock")})
            .pixmap(16, 16),
        themeIcon(QStringLiteral("emblem-ok-symbolic"),
                  {QStringLiteral("dialog-ok-apply"), QStringLiteral("dialog-ok")})
            .pixmap(16, 16),
        themeIcon(QStringLiteral("dialog-warning")).pixmap(16, 16),
        themeIcon(QStringLiteral("dialog-error"), {QStringLiteral("emblem-error")}).pixmap(16, 16),
        themeIcon(QStringLiteral("edit-delete-remove"), {QStringLiteral("process-stop"), QStringLiteral("edit-delete")})
            .pixmap(16, 16),
        // An annulment on its way, and one the agency refused.
        themeIcon(QStringLiteral("chronometer"), {QStringLiteral("appointment-soon"), QStringLiteral("clock")})
            .pixmap(16, 16),
        themeIcon(QStringLiteral("dialog-error"), {QStringLiteral("emblem-error")}).pixmap(16, 16),
    };
    // A negative or past-the-end state, such as -1 or 8, gives a null pixmap instead of reading
    // outside the table.
    return state >= 0 && state < int(std::size(pictures)) ? pictures[state] : QPixmap();
}

} // namespace quorvel
