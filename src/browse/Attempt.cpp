#include "browse/Attempt.h"

#include "base/Messages.h"
#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/fb/DbError.h"

namespace quorvel {

bool attempt(const std::function<void()> &operation)
{
    try {
        operation();
        return true;
    } catch (const Abort &) {
    } catch (const DatasetError &e) {
        mensaje(e.message());
    } catch (const fb::DbError &e) {
        mensaje(txt(32) + QStringLiteral("\n\n") + e.message());
    }
    return false;
}

} // namespace quorvel
