/*
 * Turns a database failure into the code the failure report uses, and builds the failure for a
 * keyed write that found no row.
 */
#include "DatasetErrors.h"

namespace quorvel {

namespace {

// Engine codes (ibase.h) of the failures the report tells apart.
constexpr long kLockConflict = 335544345;          // isc_lock_conflict
constexpr long kDeadlock = 335544336;              // isc_deadlock
constexpr long kLockTimeout = 335544510;           // isc_lock_timeout
constexpr long kConcurrentTransaction = 335544878; // isc_concurrent_transaction
constexpr long kUniqueKeyViolation = 335544665;    // isc_unique_key_violation
constexpr long kNoDuplicates = 335544349;          // isc_no_dup
constexpr int kSqlDuplicate = -803;

} // namespace

long mapFailureCode(const fb::DbError &error)
{
    // Changed is tested first, so the failure from changedByAnotherUser keeps its own code.
    if (error.hasCode(failure::Changed))
        return failure::Changed;
    // Any of these codes in the error means Locked, and they are checked before the duplicate
    // codes.
    for (long code : {kLockConflict, fb::kUpdateConflict, kDeadlock, kLockTimeout, kConcurrentTransaction})
        if (error.hasCode(code))
            return failure::Locked;
    if (error.hasCode(kUniqueKeyViolation) || error.hasCode(kNoDuplicates) || error.sqlCode() == kSqlDuplicate)
        return failure::Duplicate;
    return error.gdsCode();
}

fb::DbError changedByAnotherUser() { return fb::DbError(txt(3012), failure::Changed); }

} // namespace quorvel
