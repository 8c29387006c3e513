#pragma once

#include "reports/ReportPages.h"
#include "reports/ReportTemplate.h"

#include <QFont>
#include <QPair>
#include <QStringList>
#include <QVector>

class QTextDocument;

namespace quorvel::reports {

// Text measured the way it is painted: fonts without hinting, laid out at a fixed resolution.
// Pagination measures with these and painting draws with them, so a line breaks where it was
// measured to break.

inline constexpr double kTextPadX = 0.6; // mm inside a text box
inline constexpr double kTextPadY = 0.3;

QFont reportFont(const FontStyle &setup);

struct LaidText
{
    QStringList lines;
    double lineHeight = 0; // mm
};
LaidText layoutText(const QString &text, const FontStyle &font, double widthMm, bool wrap);

// Millimetres and pixels of the measuring resolution.
double mmToPx(double mm);
double pxToMm(double px);

// A rich text laid out at the measuring resolution, as pagination sees it.
void layOutRichText(QTextDocument &doc, const Primitive &p);

// The laid-out lines of a rich text as (top, bottom) in mm from the text's top.
QVector<QPair<double, double>> richTextLines(const Primitive &p);

} // namespace quorvel::reports
