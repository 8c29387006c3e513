#pragma once

#include "reports/ReportData.h"
#include "reports/ReportPages.h"
#include "reports/ReportTemplate.h"

#include <QFont>
#include <QHash>
#include <QVariant>
#include <functional>
#include <optional>

class QPainter;

namespace quorvel::reports {

// The two ways the program reaches into a running report: before each band is printed, and for
// a name the report cannot resolve itself.
struct ReportHooks
{
    std::function<void(const Band &band)> beforeBand;
    std::function<std::optional<QVariant>(const QString &name)> unresolvedName;
};

// Text measured the way it is painted: fonts without hinting, laid out at a fixed resolution.
QFont reportFont(const FontStyle &setup);
struct LaidText
{
    QStringList lines;
    double lineHeight = 0; // mm
};
LaidText layoutText(const QString &text, const FontStyle &font, double widthMm, bool wrap);

// Paints a rich text laid out exactly as it was measured (so a text split across pages shows
// each of its lines on one page only), kx and ky being the painter's units per mm.
void paintRichText(QPainter &painter, const Primitive &p, double kx, double ky);

// The text of an RTF document, paragraphs kept (letters of the merge table are RTF).
QString rtfToPlainText(const QString &rtf);

// Pagination: template and data in, pages of drawing primitives out. It touches nothing but
// its arguments; the master source's cursor is left on its last row.
PageList paginate(const ReportTemplate &report, DataSources &sources, const ReportHooks &hooks = {},
                  const QHash<QString, QVariant> &variables = {});

} // namespace quorvel::reports
