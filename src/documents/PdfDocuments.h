#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace quorvel {

class TInformes;

// The PDF documents of sales documents, kept in the document store and linked from VENTAS.PDF.

struct PdfResult
{
    int documentId = -1; // -1 on failure
    QString error;
    bool ok() const { return documentId > 0; }
};

// creaPDF: renders invoice ("FV") or quote ("PV") `id` to a temporary file, then in one
// transaction creates or updates its DOCUMENTOS row and VENTAS.PDF, then puts the file in place.
// On any failure the rows are as they were, the old file is untouched and the reason returned.
PdfResult creaPDF(TInformes &informes, int id, const QString &kind);

struct GeneraDocResult
{
    QList<int> done; // sale IDs
    struct Failure
    {
        int id;
        QString numdocu;
        QString reason;
    };
    QList<Failure> failed;
    int cancelled = 0; // left undone when asked to stop
    QString summary() const; // the failures, one per line; empty when none
};

// generaDoc: the PDFs of the listed sales ("12,15,18"); a failure leaves that sale as it was and
// the others go on. `step`, when set, runs between documents (done so far, of how many).
// step is told how many are done before each next one; when it answers false the rest are left
// (counted in cancelled) and what was made is kept.
GeneraDocResult generaDoc(TInformes &informes, const QString &ids, const QString &kind,
                          const std::function<bool(int done, int total)> &step = {});

// Whether the PDF stored for a sale still shows what the sale holds now (same rows, same file).
bool storedPdfIsCurrent(TInformes &informes, int id, const QString &kind);
// The path of an up-to-date PDF of the sale for a mail: the stored one when current, otherwise a
// fresh one is made first. Empty with the reason on failure.
QString currentPdfPath(TInformes &informes, int id, const QString &kind, QString *error = nullptr);

// Registers PDF generation with the report registry, so list and document windows can offer it;
// the windows keep painting while the documents are made (the window that asks shows the busy
// indicator).
void installPdfGeneration();

} // namespace quorvel
