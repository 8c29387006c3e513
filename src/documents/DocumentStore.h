#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace fb {
class Connection;
}

namespace quorvel {

// The document store: one DOCUMENTOS row per kept file, the file in the documents folder of the
// row's year, named by the row's ID and extension only. Every change that touches both a row and
// a file is ordered so that a failure leaves both as they were.

// Owner kinds of DOCUMENTOS.TIPO.
namespace doc {
inline constexpr int kParty = 0;
inline constexpr int kQuote = 1;
inline constexpr int kInvoice = 4;
inline constexpr int kExpense = 5;
inline constexpr int kRemittance = 8;
inline constexpr int kFollowUp = 9;
} // namespace doc

struct DocumentRow
{
    int id = 0;
    int idFicha = 0;
    int tipo = 0;
    int origen = 0;
    QDate fecha;
    QString nombre;
    QString descripcion;
    QString ext;
    int carpeta = 1;
    int remesa = 0;
    int seguimiento = 0;
    QString huella; // fingerprint of what a generated PDF was made from
};

// The documents folder (settable in quorvel.ini) and the folder of a year, without a trailing "/".
QString documentsRoot();
void setDocumentsRootForTests(const QString &folder);
QString nombreCarpetaDoc(const QDate &date);

// An extension as the column keeps it: a dot and 1 to 9 letters or digits. False otherwise.
bool validExtension(const QString &ext);
// The file of a row: built from its ID and EXT only, inside the documents folder; empty when the
// row has no valid extension.
QString documentPath(const DocumentRow &row);

std::optional<DocumentRow> readDocument(fb::Connection &connection, int id);
// buscaNombreDoc: the full path of a document's file; empty when there is no such row.
QString buscaNombreDoc(fb::Connection &connection, int id);
// buscaNombreCarpeta: "\Clientes\2014"; the root gives ""; a broken chain or a cycle ends it.
QString buscaNombreCarpeta(fb::Connection &connection, int folderId);

// A new row (ID from the counter when 0); the caller's transaction, if one is open, is joined.
int insertDocument(fb::Connection &connection, DocumentRow &row);

// Result of an operation over rows and files: ok, or the reason.
struct StoreResult
{
    bool ok = true;
    QString error;
    static StoreResult failure(const QString &e) { return {false, e}; }
};

// Attaching a file: copied beside its target under a temporary name, the row saved, then the copy
// renamed over the stored file. A failed save leaves the old file; picking the stored file itself
// as the source keeps it.
StoreResult attachFile(fb::Connection &connection, int documentId, const QString &sourceFile);
// A new date moves the file to the new year's folder in the same operation.
StoreResult changeDocumentDate(fb::Connection &connection, int documentId, const QDate &date);
// The row goes, and its file once the deletion has been committed.
StoreResult deleteDocument(fb::Connection &connection, int documentId);

// Folders. Folder 1 is the root and stays. A folder with sub-folders or documents is refused
// unless reparent is set: then they move to its parent in the same transaction.
StoreResult deleteFolder(fb::Connection &connection, int folderId, bool reparent);
bool folderHasChildren(fb::Connection &connection, int folderId);

// The condition of a document picker: the documents of one owner of one kind (invoice 57,
// expense 57 and follow-up entry 57 are different owners); remittances by REMESA; party-level
// documents (kind 0) by ID_FICHA.
QString pickerCondition(int ownerKind, int ownerId);

// The text shown when a document cannot be opened, by the shell's error code.
QString openFailureText(int code);
// abreDoc: opens the file with the desktop's application; false with the message when it cannot.
bool abreDoc(const QString &year, const QString &fileName, QString *message = nullptr);

} // namespace quorvel
