/*
 * Saves a sales invoice's electronic invoice XML to a chosen file, signing it first when a
 * certificate is given. It then keeps a second copy in the document store as a new invoice-kind
 * DOCUMENTOS row. The row insert, its NOMBRE and the stored copy share one transaction: the copy's
 * file is removed if the commit fails. Every failure comes out as a DatasetError.
 */
#include "FacturaeFile.h"

#include "base/Texts.h"
#include "data/DatasetErrors.h"
#include "data/fb/Connection.h"
#include "data/fb/DbError.h"
#include "data/fb/Statement.h"
#include "documents/DocumentStore.h"
#include "verifactu/FacturaeXml.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace quorvel {

namespace {

// The whole file or nothing: QSaveFile writes beside the target and renames on commit.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    // If any step fails, the uncommitted QSaveFile drops its temporary file and the target keeps
    // its old contents.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DatasetError(txt(4730).arg(path, f.errorString()));
}

} // namespace

FacturaeGuardada guardaFacturae(fb::Connection &c, int ventaId, const QString &destino,
                                const verifactu::CertificadoFirma *certificado)
{
    QByteArray bytes = verifactu::facturaeXml(c, ventaId);
    if (certificado)
        bytes = verifactu::firmaFacturae(bytes, *certificado);

    FacturaeGuardada r;
    r.fichero = QFileInfo(destino).absoluteFilePath();
    r.firmada = certificado != nullptr;
    // The destination file is written before the store copy, so it stays even when keeping the
    // copy fails below.
    writeWhole(r.fichero, bytes);

    // The copy kept with the invoice: its row and its file go in together.
    fb::Statement st(c, QStringLiteral("SELECT NUMDOCU, ORIGEN FROM VENTAS WHERE ID = ?"));
    st.bind(0, ventaId);
    st.execute();
    st.fetch();
    DocumentRow row;
    row.tipo = doc::kInvoice;
    row.origen = ventaId;
    // The invoice's ORIGEN column becomes the document's ID_FICHA, and NUMDOCU goes into the
    // description.
    row.idFicha = st.value(1).toInt();
    row.descripcion = txt(4722).arg(st.value(0).toString().trimmed());
    st.close();
    row.fecha = QDate::currentDate();
    // A signed file is kept as ".XSIG" and an unsigned one as ".XML".
    row.ext = r.firmada ? QStringLiteral(".XSIG") : QStringLiteral(".XML");
    try {
        // insertDocument joins this scope, so the row, its name and the file stand or fall
        // together.
        fb::TransactionScope scope(c);
        insertDocument(c, row);
        // NOMBRE can only be known once insertDocument has drawn the ID.
        row.nombre = QString::number(row.id) + row.ext;
        fb::execute(c, QStringLiteral("UPDATE DOCUMENTOS SET NOMBRE = ? WHERE ID = ?"), {row.nombre, row.id});
        const QString kept = documentPath(row);
        if (kept.isEmpty() || !QDir().mkpath(QFileInfo(kept).absolutePath()))
            throw DatasetError(txt(4731).arg(kept));
        writeWhole(kept, bytes);
        try {
            scope.commit();
        } catch (...) {
            // The file was written before the commit, so a failed commit must take it away again.
            QFile::remove(kept);
            throw;
        }
    } catch (const DatasetError &e) {
        // Both kinds of failure are rethrown as one DatasetError under the same leading text.
        throw DatasetError(txt(4731).arg(e.message()));
    } catch (const fb::DbError &e) {
        throw DatasetError(txt(4731).arg(e.message()));
    }
    r.documento = row.id;
    return r;
}

} // namespace quorvel
