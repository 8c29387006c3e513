#include "ListPictures.h"

#include "base/Icons.h"

namespace quorvel {

QPixmap pendingPicture()
{
    static const QPixmap pm = themeIcon(QStringLiteral("flag-red"), {QStringLiteral("emblem-important")}).pixmap(16, 16);
    return pm;
}

QPixmap pdfPicture()
{
    static const QPixmap pm = themeIcon(QStringLiteral("application-pdf")).pixmap(16, 16);
    return pm;
}

} // namespace quorvel

namespace quorvel {

QPixmap verifactuStatePicture(int state)
{
    static const QPixmap pictures[] = {
        QPixmap(),
        themeIcon(QStringLiteral("chronometer"), {QStringLiteral("appointment-soon"), QStringLiteral("clock")})
            .pixmap(16, 16),
        themeIcon(QStringLiteral("emblem-ok-symbolic"), {QStringLiteral("dialog-ok-apply"), QStringLiteral("dialog-ok")})
            .pixmap(16, 16),
        themeIcon(QStringLiteral("dialog-warning")).pixmap(16, 16),
        themeIcon(QStringLiteral("dialog-error"), {QStringLiteral("emblem-error")}).pixmap(16, 16),
        themeIcon(QStringLiteral("edit-delete-remove"), {QStringLiteral("process-stop"), QStringLiteral("edit-delete")})
            .pixmap(16, 16),
    };
    return state >= 0 && state < int(std::size(pictures)) ? pictures[state] : QPixmap();
}

} // namespace quorvel
