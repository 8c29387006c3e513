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
