#pragma once

#include "core/TaxIds.h"

class QLabel;

namespace quorvel {

// The marker beside a box holding a tax id (validText 4308) or an IBAN (4312): a coloured sign
// and the reason, also as its tool tip; its "state" property says empty, valid, unchecked or wrong.
void showVerdict(QLabel *marker, const IdVerdict &v, int validText);

} // namespace quorvel
