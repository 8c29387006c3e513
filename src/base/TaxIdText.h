#pragma once

#include <QString>

namespace quorvel {

// The written form of tax ids, with no judgement of whether they are right: what the checks of
// the party windows and the tax returns both start from.

// The id in capitals without blanks, dots, dashes and slashes.
QString compactId(const QString &id);

// The key under which two spellings of one Spanish tax id meet: compacted, and without the "ES"
// a VAT number puts in front ("ES B-12345678" and "b12345678" are one party).
QString spanishTaxIdKey(const QString &id);

} // namespace quorvel
