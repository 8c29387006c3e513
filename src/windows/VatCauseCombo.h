#pragma once

#include "browse/DbControlCombos.h"
#include "core/VatCauses.h"

namespace quorvel {

// The list of causes of a line or charge without VAT, bound to a field of ds (named "DB" +
// field): each cause by its code and words, storing its code; the first item, emptyText (a text
// id), stores nothing. The causes are read once, when the list is made.
DBCombo *vatCauseCombo(QWidget *parent, Dataset *ds, const char *field, int emptyText);

} // namespace quorvel
