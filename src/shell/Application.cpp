#include "Application.h"

#include "base/Messages.h"
#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/fb/DbError.h"

namespace quorvel {

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Abort &) {
        return false;
    } catch (const fb::DbError &e) {
        MostrarError(e.message(), QString::number(e.gdsCode()) + QLatin1Char('\r') + e.message());
    } catch (const std::exception &e) {
        MostrarError(txt(95), QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace quorvel
