/*
 * Normalises the written form of tax ids: compaction, then an optional "ES" prefix strip.
 */
#include "TaxIdText.h"

namespace quorvel {

QString compactId(const QString &id)
{
    QString out;
    out.reserve(id.size());
    for (QChar c : id)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char('/'))
            out += c.toUpper();
    return out;
}

QString spanishTaxIdKey(const QString &id)
{
    const QString n = compactId(id);
    // Only an 11-character result loses "ES": "ES B-12345678" gives "B12345678", while "ES1234"
    // stays as it is.
    if (n.size() == 11 && n.startsWith(QLatin1String("ES")))
        return n.mid(2);
    return n;
}

} // namespace quorvel
