#pragma once

// Small helpers shared by the files that make up Dataset; nothing outside the dataset uses them.

#include "data/SqlText.h"

#include <QString>
#include <QVariant>

namespace quorvel::datasetdetail {

// Identifiers come from the engine's own description; quoting keeps odd names working (and lower
// case, which an unquoted name would lose).
inline QString quoted(const QString &name)
{
    if (sql::isPlainIdentifier(name) && name == name.toUpper())
        return name;
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

inline bool isNullValue(const QVariant &v) { return !v.isValid() || v.isNull(); }

inline bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool na = isNullValue(a), nb = isNullValue(b);
    if (na || nb)
        return na == nb;
    return a == b;
}

} // namespace quorvel::datasetdetail
