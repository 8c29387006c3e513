/*
 * Renders the PDF of a sales invoice ("FV") or quote ("PV") into the document store and links it
 * from VENTAS.PDF. creaPDF renders to a temporary file, then writes the DOCUMENTOS row and the
 * link in one transaction, swapping the file in just before the commit. The row keeps a
 * fingerprint (HUELLA) of the data and template it was made from. storedPdfIsCurrent compares that
 * fingerprint against the data as it is now, and currentPdfPath regenerates only when the two
 * differ. generaDoc runs creaPDF over a list of IDs with progress and cancellation, and
 * installPdfGeneration hands that to the reports layer.
 */
#include "documents/PdfDocuments.h"

#include "base/Texts.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "reports/ReportRegistry.h"
#include "reports/TInformes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace quorvel {

namespace {

// What a document's PDF is made from: every column of its printing rows but the PDF link, and
// the template that lays them out.
QString fingerprint(TInformes &informes, const QString &kind, const QString &templateName)
{
    // The report data source is chosen by kind: quotes use one source, and everything else uses
    // the invoice source. A missing source gives an empty fingerprint, which storedPdfIsCurrent
    // never accepts.
    reports::DataSource *s =
        informes.sources().find(kind == QLatin1String("PV") ? QStringLiteral("frxDBPres") : QStringLiteral("frxDBFac"));
    if (!s)
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(templateName.toUtf8());
    const QStringList cols = s->columns();
    for (int r = 0; r < s->rowCount(); ++r)
        for (int c = 0; c < cols.size(); ++c) {
            // The PDF column is skipped because it is the link this code rewrites after rendering,
            // not content of the document.
            if (cols[c].compare(QLatin1String("PDF"), Qt::CaseInsensitive) == 0)
                continue;
            const QVariant v = s->value(r, c);
            // Each value is preceded by its column index and followed by a 0x1f byte. This way
            // "ab"+"c" and "a"+"bc" hash differently, and so do a value moved to another column.
            h.addData(QByteArray::number(c) + '=');
            h.addData(v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8());
            h.addData(QByteArray(1, '\x1f'));
        }
    return QString::fromLatin1(h.result().toHex());
}

QString tempBeside(const QString &path)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/.tmp-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
}

} // namespace

PdfResult creaPDF(TInformes &informes, int id, const QString &kind)
{
    PdfResult result;
    // A failure always reports documentId -1 together with its reason.
    auto fail = [&result](const QString &reason) {
        result.documentId = -1;
        result.error = reason;
        return result;
    };
    if (kind != QLatin1String("FV") && kind != QLatin1String("PV"))
        return fail(QStringLiteral("Tipo de documento desconocido: %1").arg(kind));
    fb::Connection &c = informes.connection();
    QVariant current;
    try {
        const QVariant tipo = fb::queryValue(c, QStringLiteral("SELECT TIPO FROM VENTAS WHERE ID = ?"), {id});
        // The VENTAS row must exist and its TIPO must match the requested kind.
        if (!tipo.isValid() || tipo.toString() != kind)
            return fail(QStringLiteral("No existe el documento %1").arg(id));
        current = fb::queryValue(c, QStringLiteral("SELECT PDF FROM VENTAS WHERE ID = ?"), {id});
    } catch (const fb::DbError &e) {
        return fail(e.message());
    }
    std::optional<DocumentRow> existing;
    if (!current.isNull() && current.toInt() > 0)
        existing = readDocument(c, current.toInt());

    DocumentRow row;
    if (existing) {
        // Regenerating reuses the linked row: the same ID and date, and therefore the same year
        // folder and file name. Its description and owner are kept.
        row = *existing;
    } else {
        row.fecha = QDate::currentDate();
        row.carpeta = 1;
    }
    // The number is taken before anything is written: the file is named by it.
    if (!existing) {
        try {
            row.id = fb::queryValue(c, QStringLiteral("SELECT AVALUE FROM NEW_ID('DOCUMENTOS')")).toInt();
        } catch (const fb::DbError &e) {
            return fail(e.message());
        }
    }
    row.ext = QStringLiteral(".PDF");
    row.nombre = QString::number(row.id) + row.ext;
    const QString finalPath = documentPath(row);
    if (finalPath.isEmpty())
        return fail(QStringLiteral("Ruta de documento no válida"));
    const QString folder = QFileInfo(finalPath).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("No se puede crear la carpeta %1").arg(folder));

    // 1. The PDF, whole, under a temporary name.
    const QString temp = tempBeside(finalPath);
    TInformes::DocumentInfo info;
    QString error;
    // Nothing has been written to the database yet, so a failed render only has to remove the
    // temporary file.
    if (!informes.renderDocument(id, kind, temp, &info, &error)) {
        QFile::remove(temp);
        return fail(error);
    }
    // The fingerprint is taken right after rendering, from the data the render loaded.
    row.huella = fingerprint(informes, kind, info.templateName);
    if (!existing) {
        row.origen = id;
        row.idFicha = info.owner;
        row.tipo = kind == QLatin1String("FV") ? doc::kInvoice : doc::kQuote;
        row.descripcion = txt(kind == QLatin1String("FV") ? 44 : 78) + QStringLiteral(": ") + info.numdocu;
    }

    // 2. The rows, in one transaction; 3. the file put in place before the commit, the old one kept
    // aside until the commit has gone through.
    const QString backup = QFile::exists(finalPath) ? tempBeside(finalPath) : QString();
    try {
        fb::TransactionScope scope(c);
        if (existing)
            fb::execute(c, QStringLiteral("UPDATE DOCUMENTOS SET NOMBRE = ?, EXT = ?, HUELLA = ? WHERE ID = ?"),
                        {row.nombre, row.ext, row.huella, row.id});
        else
            insertDocument(c, row);
        // Inside the transaction, the old file is moved aside and the new one moved in before the
        // commit. Returning from here leaves the scope uncommitted.
        fb::execute(c, QStringLiteral("UPDATE VENTAS SET PDF = ? WHERE ID = ?"), {row.id, id});
        if (!backup.isEmpty() && !QFile::rename(finalPath, backup)) {
            QFile::remove(temp);
            return fail(QStringLiteral("No se puede sustituir %1").arg(finalPath));
        }
        if (!QFile::rename(temp, finalPath)) {
            if (!backup.isEmpty())
                QFile::rename(backup, finalPath);
            QFile::remove(temp);
            return fail(QStringLiteral("No se puede escribir %1").arg(finalPath));
        }
        try {
            scope.commit();
        } catch (...) {
            // If the commit fails, the new file is removed and the old one restored. The rethrow
            // reaches the outer catch, which reports the database message.
            QFile::remove(finalPath);
            if (!backup.isEmpty())
                QFile::rename(backup, finalPath);
            throw;
        }
    } catch (const fb::DbError &e) {
        QFile::remove(temp);
        return fail(e.message());
    }
    // The old file is dropped only after the commit has gone through.
    if (!backup.isEmpty())
        QFile::remove(backup);
    result.documentId = row.id;
    return result;
}

QString GeneraDocResult::summary() const
{
    QStringList lines;
    // Each failure gets one line, labelled by the document number when one was found and by the ID
    // otherwise.
    for (const Failure &f : failed)
        lines << QStringLiteral("%1: %2").arg(f.numdocu.isEmpty() ? QString::number(f.id) : f.numdocu, f.reason);
    return lines.join(QLatin1Char('\n'));
}

GeneraDocResult generaDoc(TInformes &informes, const QString &ids, const QString &kind,
                          const std::function<bool(int done, int total)> &step)
{
    GeneraDocResult out;
    // For example, "12, 15,,x" gives three items. "x" is not a number and is recorded as a failure
    // with ID 0.
    const QStringList items = ids.split(QLatin1Char(','), Qt::SkipEmptyParts);
    int done = 0;
    for (const QString &item : items) {
        // step is asked before each item with the count done so far. A false answer stops the run
        // and counts the rest as cancelled; with 5 items and 2 done, that is 3.
        if (step && !step(done, int(items.size()))) {
            out.cancelled = int(items.size()) - done;
            break;
        }
        ++done;
        bool ok = false;
        const int id = item.trimmed().toInt(&ok);
        if (!ok) {
            out.failed.append({0, item.trimmed(), QStringLiteral("Identificador no válido")});
            continue;
        }
        const PdfResult r = creaPDF(informes, id, kind);
        if (r.ok()) {
            out.done << id;
            continue;
        }
        QString numdocu;
        try {
            // The document number is looked up only to label the failure. A database error here
            // just leaves the label empty.
            numdocu =
                fb::queryValue(informes.connection(), QStringLiteral("SELECT NUMDOCU FROM VENTAS WHERE ID = ?"), {id})
                    .toString();
        } catch (const fb::DbError &) {
        }
        out.failed.append({id, numdocu, r.error});
    }
    return out;
}

bool storedPdfIsCurrent(TInformes &informes, int id, const QString &kind)
{
    fb::Connection &c = informes.connection();
    const QVariant pdf = fb::queryValue(c, QStringLiteral("SELECT PDF FROM VENTAS WHERE ID = ?"), {id});
    if (pdf.isNull())
        return false;
    const std::optional<DocumentRow> row = readDocument(c, pdf.toInt());
    // Without a link, a row, a fingerprint or the file on disk, the stored PDF is never current.
    if (!row || row->huella.isEmpty() || !QFileInfo::exists(documentPath(*row)))
        return false;
    TInformes::DocumentInfo info;
    QString error;
    // The rows as they are now, laid out as the template would (nothing written).
    if (!informes.documentPages(id, kind, &info, &error))
        return false;
    return fingerprint(informes, kind, info.templateName) == row->huella;
}

QString currentPdfPath(TInformes &informes, int id, const QString &kind, QString *error)
{
    if (!storedPdfIsCurrent(informes, id, kind)) {
        const PdfResult r = creaPDF(informes, id, kind);
        if (!r.ok()) {
            if (error)
                *error = r.error;
            return {};
        }
    }
    // The link is read again because creaPDF may have just created and linked a new row.
    const QVariant pdf =
        fb::queryValue(informes.connection(), QStringLiteral("SELECT PDF FROM VENTAS WHERE ID = ?"), {id});
    return buscaNombreDoc(informes.connection(), pdf.toInt());
}

void installPdfGeneration()
{
    reports::setPdfGenerator([](const QString &ids, const QString &kind, const reports::PdfProgress &progress) {
        // Without a report host, nothing is generated and no message is given.
        TInformes *host = TInformes::instance();
        if (!host)
            return QString();
        const GeneraDocResult r = generaDoc(*host, ids, kind, [&progress](int done, int total) {
            // With no progress callback, generation is never cancelled.
            return progress ? progress(done, total) : true;
        });
        // An empty string means every document was made. A cancellation adds a line filled with
        // the count done and the total asked for, which is done plus failed plus cancelled.
        QString said = r.failed.isEmpty() ? QString() : txt(4018) + QLatin1Char('\n') + r.summary();
        if (r.cancelled > 0)
            said += (said.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                    txt(4266).arg(r.done.size()).arg(r.done.size() + r.failed.size() + r.cancelled);
        return said;
    });
}

} // namespace quorvel
