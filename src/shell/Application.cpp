#include "Application.h"

#include "base/Messages.h"
#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

namespace quorvel {

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

namespace {

// A lost database connection is made again at once, so the next action works; the action that
// failed is not repeated behind the user's back.
void reportLostConnection(const fb::DbError &e)
{
    TDatos *d = TDatos::instance();
    if (!d) {
        MostrarError(e.message(), QString::number(e.gdsCode()) + QLatin1Char('\r') + e.message());
        return;
    }
    try {
        d->db().reconnect();
        mensaje(txt(3306));
    } catch (const fb::DbError &again) {
        mensaje(txt(3302).arg(again.message()));
    }
}

} // namespace

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Abort &) {
    } catch (const fb::DbError &e) {
        if (e.isConnectionLost())
            reportLostConnection(e);
        else
            MostrarError(e.message(), QString::number(e.gdsCode()) + QLatin1Char('\r') + e.message());
    } catch (const std::exception &e) {
        MostrarError(txt(95), QString::fromUtf8(e.what()));
    }
    // A close handler that failed leaves its window open: what it was saving is still there.
    if (event->type() == QEvent::Close)
        event->ignore();
    return false;
}

} // namespace quorvel
