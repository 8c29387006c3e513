#pragma once

#include "reports/ReportPages.h"

#include <QImage>
#include <QString>
#include <functional>

class QPainter;
class QIODevice;

namespace quorvel::reports {

// The one paint path: preview, printer and PDF all draw pages through this. The painter's
// device gives the scale (its logical resolution); fonts follow the same resolution.
void paintPage(QPainter &painter, const Page &page);

// A page as a picture at the given resolution (the preview's zoom).
QImage renderPage(const Page &page, double dpi);

// Writes the pages as a PDF (fonts embedded). False with the reason on failure; the device is
// left for the caller to discard.
bool writePdf(const PageList &pages, QIODevice &device, QString *error, const QString &title = {});
// Same, to a file written whole or not at all.
bool writePdf(const PageList &pages, const QString &fileName, QString *error, const QString &title = {});

// Tests only: called before each page is painted into a PDF; what it throws aborts the writing.
std::function<void(int page)> &pdfPageHookForTests();

} // namespace quorvel::reports
