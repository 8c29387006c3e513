/*
 * reportFailure rethrows a captured exception and chooses the message by its type; attempt runs an
 * operation, sends any exception there and returns whether the operation finished. With an empty
 * heading, a database error goes to MostrarError together with its gds code. A lost connection is
 * not reported as an error; reconnectAfterLoss rebuilds the connection instead.
 */
#include "browse/Attempt.h"

#include "base/Messages.h"
#include "base/Texts.h"
#include "browse/BusyIndicator.h"
#include "data/DatasetErrors.h"
#include "data/TDatos.h"
#include "data/fb/DbError.h"

namespace quorvel {

namespace {

// A lost database connection is made again at once, so the next action works.
void reconnectAfterLoss(const fb::DbError &lost)
{
    TDatos *d = TDatos::instance();
    // Without TDatos there is no connection to rebuild, so the loss is shown like any other
    // database error.
    if (!d) {
        MostrarError(lost.message(), QString::number(lost.gdsCode()) + QLatin1Char('\r') + lost.message());
        return;
    }
    try {
        {
            // The inner scope closes the busy indicator before the success message appears.
            BusyScope shown(txt(4269));
            d->db().reconnect();
        }
        mensaje(txt(3306));
    } catch (const fb::DbError &again) {
        mensaje(txt(3302).arg(again.message()));
    }
}

} // namespace

void reportFailure(std::exception_ptr failure, const QString &heading)
{
    try {
        // The handlers are tried from top to bottom; an Abort is caught and nothing is shown.
        std::rethrow_exception(failure);
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        if (e.isConnectionLost())
            reconnectAfterLoss(e);
        else if (heading.isEmpty())
            MostrarError(e.message(), QString::number(e.gdsCode()) + QLatin1Char('\r') + e.message());
        else
            mensaje(heading + QStringLiteral("\n\n") + e.message());
    } catch (const std::exception &e) {
        MostrarError(heading.isEmpty() ? txt(95) : heading, QString::fromUtf8(e.what()));
    } catch (...) {
        MostrarError(txt(95), QString());
    }
}

// A dataset operation uses txt(32) as its heading, so its database errors are shown under that
// text rather than through MostrarError.
bool attempt(const std::function<void()> &operation) { return attempt(operation, txt(32)); }

bool attempt(const std::function<void()> &operation, const QString &heading)
{
    try {
        operation();
        return true;
    } catch (...) {
        // catch (...) captures every exception, including ones not derived from std::exception, so
        // nothing escapes to the caller.
        reportFailure(std::current_exception(), heading);
    }
    return false;
}

} // namespace quorvel
