/*
 * Connects the list windows to the report host and to a replaceable PDF generator. reportCatalogue
 * reads INFORMES rows into CatalogueEntry values. printReport and designReport hand an entry to
 * the TInformes instance when one exists. The PDF generator lives in one function-local
 * std::function that setPdfGenerator overwrites and generatePdfs calls.
 */
#include "reports/ReportRegistry.h"

#include "base/Texts.h"
#include "data/fb/Statement.h"
#include "reports/TInformes.h"

#include <QFileInfo>

namespace quorvel::reports {

namespace {
// A function-local static is built on first use and shared by every call, so setPdfGenerator,
// pdfGenerationAvailable and generatePdfs all see the same object.
PdfGenerator &generator()
{
    static PdfGenerator g;
    return g;
}
} // namespace

bool reportsAvailable() { return TInformes::instance() != nullptr; }

QList<CatalogueEntry> reportCatalogue(fb::Connection &connection, int kind)
{
    QList<CatalogueEntry> out;
    // ID 1 is the root row and is taken whatever its GRUPO; ORDER BY ORDEN gives the display
    // order.
    fb::Statement st(connection, QStringLiteral("SELECT * FROM INFORMES WHERE GRUPO = ? OR ID = 1 ORDER BY ORDEN"));
    st.bind(0, kind);
    st.execute();
    while (st.fetch()) {
        CatalogueEntry e;
        e.id = st.value(QStringLiteral("ID")).toInt();
        e.parent = st.value(QStringLiteral("PADRE")).toInt();
        e.icon = st.value(QStringLiteral("ICONO")).toInt();
        e.order = st.value(QStringLiteral("ORDEN")).toInt();
        e.kind = st.value(QStringLiteral("GRUPO")).toInt();
        // The NOMBRE column is passed through buscaTraduccion before it is stored as the entry's
        // name.
        e.name = buscaTraduccion(st.value(QStringLiteral("NOMBRE")).toString());
        e.templateName = st.value(QStringLiteral("INFORME")).toString();
        e.orderBy = st.value(QStringLiteral("ORDER_BY")).toString();
        e.view = st.value(QStringLiteral("TABLA")).toString();
        out.append(e);
    }
    return out;
}

bool printReport(const CatalogueEntry &entry, const QString &selection, const QString &condition,
                 const QString &order)
{
    TInformes *host = TInformes::instance();
    // False when there is no host, for an entry with no template name such as the root row, or
    // when the host's templatePath for it names no existing file.
    if (!host || entry.templateName.isEmpty() || !QFileInfo::exists(host->templatePath(entry.templateName)))
        return false;
    // An empty order falls back to the entry's own ORDER_BY column.
    host->muestraInforme(entry.templateName, selection, entry.kind, condition,
                         order.isEmpty() ? entry.orderBy : order, entry.view);
    return true;
}

void designReport(const CatalogueEntry &entry)
{
    if (TInformes *host = TInformes::instance(); host && !entry.templateName.isEmpty())
        host->disenaInforme(entry.templateName, entry.view, entry.kind);
}

void setPdfGenerator(PdfGenerator g) { generator() = std::move(g); }

bool pdfGenerationAvailable() { return bool(generator()); }

QString generatePdfs(const QString &ids, const QString &kind, const PdfProgress &progress)
{
    // An unset generator gives an empty string, the same result as a run with no failures;
    // pdfGenerationAvailable tells the two apart.
    return generator() ? generator()(ids, kind, progress) : QString();
}

} // namespace quorvel::reports
