#include "WindowLayout.h"

#include "base/Texts.h"
#include "data/FormsStore.h"
#include "data/TDatos.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <climits>
#include <memory>

namespace quorvel {

namespace {

std::unique_ptr<FormsStore> store()
{
    TDatos *d = TDatos::instance();
    if (!d || !d->isConnected())
        return nullptr;
    return std::make_unique<FormsStore>(d->db(), d->currentUserId());
}

} // namespace

void restoreWindowLayout(QWidget *window)
{
    auto s = store();
    const QString section = FormsStore::sectionFor(window->objectName());
    const auto read = [&](const char *key, int fallback) {
        try {
            return s ? s->readInt(section, QLatin1String(key), fallback) : fallback;
        } catch (const std::exception &) {
            return fallback;
        }
    };
    const int w = read("Width", -1), h = read("Height", -1);
    if (w > 100 && h > 60)
        window->resize(w, h);
    const int x = read("Left", INT_MIN), y = read("Top", INT_MIN);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect wanted(x, y, window->width(), window->height());
    bool onScreen = false;
    for (QScreen *sc : QGuiApplication::screens())
        onScreen = onScreen || sc->availableGeometry().intersects(wanted);
    // The place is the client area's, saved and restored alike: a frame position restored as a
    // client one would move the window up by its title bar at every opening.
    if (x != INT_MIN && y != INT_MIN && onScreen)
        window->setGeometry(x, y, window->width(), window->height());
    else if (screen && window->isWindow())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void saveWindowLayout(QWidget *window)
{
    auto s = store();
    if (!s)
        return;
    const QString section = FormsStore::sectionFor(window->objectName());
    try {
        const QRect client = window->geometry();
        s->writeInt(section, QStringLiteral("Left"), client.x());
        s->writeInt(section, QStringLiteral("Top"), client.y());
        s->writeInt(section, QStringLiteral("Width"), window->width());
        s->writeInt(section, QStringLiteral("Height"), window->height());
    } catch (const std::exception &) {
        // A layout that cannot be kept is not worth troubling the user with.
    }
}

namespace {

// Whether `w` is `window` or lies inside it, following parents across the windows it opened.
bool belongsTo(const QWidget *w, const QWidget *window)
{
    for (; w; w = w->parentWidget())
        if (w == window)
            return true;
    return false;
}

} // namespace

void whenFocusLeaves(QWidget *window, std::function<void()> action)
{
    // Between two windows the focus often passes through nothing: what counts is where it was
    // last and where it lands.
    auto inside = std::make_shared<bool>(false);
    QObject::connect(qApp, &QApplication::focusChanged, window,
                     [window, inside, action = std::move(action)](QWidget *, QWidget *now) {
                         if (!now)
                             return;
                         const bool here = belongsTo(now, window);
                         if (*inside && !here)
                             action();
                         *inside = here;
                     });
}

void FirstShowDialog::setVisible(bool visible)
{
    if (visible && !m_translated) {
        m_translated = true;
        traduce(this, true);
    }
    QDialog::setVisible(visible);
}

void FirstShowDialog::showEvent(QShowEvent *event)
{
    if (!m_restored) {
        m_restored = true;
        restoreWindowLayout(this);
    }
    QDialog::showEvent(event);
}

} // namespace quorvel
