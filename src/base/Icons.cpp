/*
 * Looks up icons in the system freedesktop theme, tries the fallback names in order, and draws a
 * lettered square when none exists. useIconTheme configures Qt once. themeIcon calls it before
 * each lookup and caches every result, drawn ones included, by name together with its fallbacks.
 */
#include "Icons.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace quorvel {

void useIconTheme()
{
    // The flag turns repeat calls, including the one from each themeIcon call, into no-ops.
    static bool done = false;
    if (done)
        return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths << QStringLiteral("/usr/share/icons");
    QIcon::setThemeSearchPaths(paths);
    // The first theme found installed wins; when neither is installed, Qt's own theme name stays.
    for (const char *theme : {"breeze", "Adwaita"}) {
        if (QDir(QStringLiteral("/usr/share/icons/") + QLatin1String(theme)).exists()) {
            QIcon::setThemeName(QLatin1String(theme));
            break;
        }
    }
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

namespace {

QIcon drawnIcon(const QString &name)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x3d, 0x6f, 0xa8));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 28, 28), 5, 5);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, name.left(1).toUpper());
    return QIcon(pm);
}

} // namespace

QIcon themeIcon(const QString &name, const QStringList &fallbacks)
{
    useIconTheme();
    static QHash<QString, QIcon> cache;
    // The fallbacks are part of the key, so the same name asked with different fallbacks is looked
    // up and cached separately.
    const QString key = name + QLatin1Char('|') + fallbacks.join(QLatin1Char(','));
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QIcon icon;
    if (QIcon::hasThemeIcon(name)) {
        icon = QIcon::fromTheme(name);
    } else {
        for (const QString &f : fallbacks) {
            if (QIcon::hasThemeIcon(f)) {
                icon = QIcon::fromTheme(f);
                break;
            }
        }
    }
    if (icon.isNull())
        icon = drawnIcon(name);
    cache.insert(key, icon);
    return icon;
}

} // namespace quorvel
