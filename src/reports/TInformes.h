#pragma once

#include "reports/ReportData.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPages.h"
#include "reports/ReportTemplate.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace fb {
class Connection;
}

namespace quorvel {

// The report host: the data sources every template reaches by name, the requests windows make
// (list and document reports, design, mail merge, treasury summaries, document PDFs) and the two
// hooks through which the program feeds a running report. One instance for the run.
class TInformes
{
public:
    TInformes(fb::Connection &connection, const QString &reportsFolder);
    ~TInformes();
    TInformes(const TInformes &) = delete;
    TInformes &operator=(const TInformes &) = delete;

    static TInformes *instance();

    static QString templateExtension() { return QStringLiteral(".qrt"); }
    QString templatePath(const QString &baseName) const;
    const QString &reportsFolder() const { return m_folder; }

    // What a kind's query reads, as separate lines, and the source name it is published under.
    // A selection is a comma-separated list of identifiers (codes for products); anything that is
    // not one is refused (std::invalid_argument).
    static QStringList kindSql(int kind, const QString &selection, const QString &condition, const QString &order,
                               const QString &view);
    static QString kindSourceName(int kind, const QString &view);
    static QString sampleSql(int kind, const QString &view); // the designer's sample; empty: none

    // Opening the preview and the designer is the window layer's business.
    using PreviewFn = std::function<void(const reports::PageList &pages, const QString &title,
                                         std::function<reports::PageList()> rerun)>;
    using DesignFn = std::function<void(const QString &templateFile, TInformes &host)>;
    using PeriodFn = std::function<bool(bool tasks, QDate *from, QDate *to, int *state)>;
    static void setPreviewHandler(PreviewFn fn);
    static void setDesignHandler(DesignFn fn);
    static void setPeriodDialog(PeriodFn fn);
    // The VeriFactu QR contents of an invoice (by ID); empty when it has none.
    static void setVerifactuUrlProvider(std::function<QString(int invoiceId)> fn);

    void configuraInformes();
    // List and document reports. Returns the pages (also shown when a preview handler is set);
    // nullopt when the template is missing or the request was cancelled.
    std::optional<reports::PageList> muestraInforme(const QString &templateName, const QString &selection, int kind,
                                                    const QString &condition, const QString &order,
                                                    const QString &view);
    void disenaInforme(const QString &templateName, const QString &view, int kind);
    std::optional<reports::PageList> muestraMerge(bool soloActual);
    std::optional<reports::PageList> muestraTesoreria(const QString &year, const QString &months, int type);
    // The remittance with its debits (template lrm1): the remittance as frxDBRemesa, its invoices
    // as frxDBFacRemesa.
    std::optional<reports::PageList> muestraRemesa(int remittanceId);

    // One letter per party the 347 of the year declares ("c347"), with its address and its yearly
    // and quarterly figures, for the party to confirm before the return is filed. Not previewed:
    // the caller writes the pages where the user wants them. nullopt when the template is missing.
    std::optional<reports::PageList> cartas347(int year);

    // A sale's document ("FV" invoice, "PV" quote) rendered into a PDF file. The template follows
    // the series. False with the reason when it could not be made; the file is then not written.
    struct DocumentInfo
    {
        QString numdocu;
        QDate fecha;
        int owner = 0; // the customer
        QString templateName;
        int pages = 0;
    };
    bool renderDocument(int id, const QString &kind, const QString &fileName, DocumentInfo *info, QString *error);
    // The same document as pages (preview, tests).
    std::optional<reports::PageList> documentPages(int id, const QString &kind, DocumentInfo *info, QString *error);

    // Lays a template out over the sources as they are now (the designer's live preview).
    reports::PageList run(const reports::ReportTemplate &report);

    reports::DataSources &sources() { return m_sources; }
    fb::Connection &connection() { return m_connection; }
    // Loads a query into a named source and marks it as part of the current request.
    reports::TableSource &reload(const QString &sourceName, const QString &sql, const QVariantList &params = {});
    void beginRequest();

    // The mail-merge table (filled by the merge window).
    reports::TableSource &mergeTable();
    int mergeCurrentRow = 0;

    QString titulo; // process-wide report title
    QString limites;

    // Hooks.
    void beforeBand(const reports::Band &band);
    std::optional<QVariant> getValue(const QString &name);

private:
    reports::ReportHooks hooks();
    std::optional<reports::PageList> loadAndRun(const QString &templateName);
    void reloadEmpresa();
    // The declared parties of the 347 as "frxDB347": sales (TIPO 1) before purchases (TIPO 2), by
    // tax id; with the address of each party's record when asked.
    void fill347(int year, bool withAddress);
    const reports::ReportTemplate &cachedTemplate(const QString &path);

    fb::Connection &m_connection;
    QString m_folder;
    reports::DataSources m_sources;
    QSet<QString> m_request; // sources this request reloaded (upper case)
    bool m_groupFooter = false;
    QHash<QString, QString> m_summary;
    struct CachedTemplate
    {
        reports::ReportTemplate report;
        QDateTime modified;
        qint64 size = 0;
    };
    QHash<QString, CachedTemplate> m_templates;
};

} // namespace quorvel
