#pragma once

#include "reports/ReportData.h"
#include "reports/ReportPages.h"
#include "reports/ReportTemplate.h"

#include <QHash>
#include <QVariant>
#include <functional>
#include <optional>

namespace quorvel::reports {

// The two ways the program reaches into a running report: before each band is printed, and for
// a name the report cannot resolve itself.
struct ReportHooks
{
    std::function<void(const Band &band)> beforeBand;
    std::function<std::optional<QVariant>(const QString &name)> unresolvedName;
};

// Pagination: template and data in, pages of drawing primitives out. It touches nothing but
// its arguments; the master source's cursor is left on its last row.
PageList paginate(const ReportTemplate &report, DataSources &sources, const ReportHooks &hooks = {},
                  const QHash<QString, QVariant> &variables = {});

} // namespace quorvel::reports
