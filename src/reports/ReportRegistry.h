#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace fb {
class Connection;
}

namespace quorvel::reports {

// What the list windows use to light up their report tree and their PDF button. The report host
// registers itself when it is created; the document layer registers PDF generation.

// One row of the report catalogue (INFORMES); `name` is the translated title.
struct CatalogueEntry
{
    int id = 0;
    int parent = 0;
    int icon = 0;
    int order = 0;
    int kind = 0; // GRUPO
    QString name;
    QString templateName; // empty for the root row
    QString orderBy;
    QString view; // TABLA
};

// True once the report host exists (the tree and the buttons may be enabled).
bool reportsAvailable();
// The reports of one kind plus the root row, in display order.
QList<CatalogueEntry> reportCatalogue(fb::Connection &connection, int kind);
// Prints (shows) or designs the entry's report over a selection (comma-separated identifiers)
// or, with none, a filter condition, in that order (empty: the entry's own). False when its
// template is missing.
bool printReport(const CatalogueEntry &entry, const QString &selection, const QString &condition,
                 const QString &order = {});
void designReport(const CatalogueEntry &entry);

// PDF generation of sales documents ("FV", "PV"): the failures as text, empty when all went well.
// progress is told how many are done out of how many before each document; false stops the run
// (the documents made are kept).
using PdfProgress = std::function<bool(int done, int total)>;
using PdfGenerator = std::function<QString(const QString &ids, const QString &kind, const PdfProgress &progress)>;
void setPdfGenerator(PdfGenerator generator);
bool pdfGenerationAvailable();
QString generatePdfs(const QString &ids, const QString &kind, const PdfProgress &progress = {});

} // namespace quorvel::reports
