/*
 * Keeps the DOCUMENTOS rows and their files in step, along with the CARPETAS folder tree.
 * documentPath derives every file's location from the row alone: the year folder of the row's date
 * under documentsRoot, then the ID and the extension. That path is checked to stay inside the
 * root. Each operation that touches both a row and a file orders its steps so that a failure can
 * be undone. Files are written under a temporary name beside their target and renamed into place,
 * and a database failure renames them back or removes them. Folder deletion and the picker
 * condition only touch rows.
 */
#include "documents/DocumentStore.h"

#include "base/Globals.h"
#include "base/Texts.h"
#include "data/fb/Statement.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUuid>

namespace quorvel {

namespace {

// When not empty, replaces the settings' documents folder for every path this file builds.
QString g_rootForTests;

// Names a ".tmp-<uuid>.part" file in the target's own folder, so that moving it onto the target
// later is a rename within one folder.
QString tempNameBeside(const QString &target)
{
    const QFileInfo fi(target);
    return fi.absolutePath() + QStringLiteral("/.tmp-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
           QStringLiteral(".part");
}

// Replaces target by source (same folder); the old target stays until the new one is in place.
bool replaceFile(const QString &source, const QString &target, QString *error)
{
    // Order: move the old file aside, move the new one in, then drop the old one. If the second
    // rename fails, the old file is renamed back, so the target is never left missing.
    if (QFile::exists(target)) {
        const QString backup = tempNameBeside(target);
        if (!QFile::rename(target, backup)) {
            *error = QStringLiteral("No se puede sustituir %1").arg(target);
            return false;
        }
        if (!QFile::rename(source, target)) {
            QFile::rename(backup, target);
            *error = QStringLiteral("No se puede escribir %1").arg(target);
            return false;
        }
        QFile::remove(backup);
        return true;
    }
    if (!QFile::rename(source, target)) {
        *error = QStringLiteral("No se puede escribir %1").arg(target);
        return false;
    }
    return true;
}

// Reads the current row of a "SELECT *" over DOCUMENTOS by column name, so the order of the
// table's columns does not matter.
DocumentRow rowFrom(fb::Statement &st)
{
    DocumentRow r;
    r.id = st.value(QStringLiteral("ID")).toInt();
    r.idFicha = st.value(QStringLiteral("ID_FICHA")).toInt();
    r.tipo = st.value(QStringLiteral("TIPO")).toInt();
    r.origen = st.value(QStringLiteral("ORIGEN")).toInt();
    r.fecha = st.value(QStringLiteral("FECHA")).toDate();
    r.nombre = st.value(QStringLiteral("NOMBRE")).toString();
    r.descripcion = st.value(QStringLiteral("DESCRIPCION")).toString();
    r.ext = st.value(QStringLiteral("EXT")).toString();
    r.carpeta = st.value(QStringLiteral("CARPETA")).toInt();
    r.remesa = st.value(QStringLiteral("REMESA")).toInt();
    r.seguimiento = st.value(QStringLiteral("SEGUIMIENTO")).toInt();
    r.huella = st.value(QStringLiteral("HUELLA")).toString();
    return r;
}

bool insideRoot(const QString &path)
{
    // Both sides are cleaned and made absolute, so "root/2014/../../x" is judged by where it
    // really lands.
    const QString root = QDir::cleanPath(QFileInfo(documentsRoot()).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The added "/" keeps a sibling such as "/docs2" from passing for "/docs". The root itself
    // also fails, since a document always lies inside a year folder.
    return p.startsWith(root + QLatin1Char('/'));
}

} // namespace

QString documentsRoot()
{
    // Trailing slashes are cut, but a lone "/" stays. For example, "/srv/docs//" gives
    // "/srv/docs".
    QString root = g_rootForTests.isEmpty() ? globals().settings.documentsRoot() : g_rootForTests;
    while (root.endsWith(QLatin1Char('/')) && root.size() > 1)
        root.chop(1);
    return root;
}

void setDocumentsRootForTests(const QString &folder) { g_rootForTests = folder; }

QString nombreCarpetaDoc(const QDate &date)
{
    // An invalid date falls back to the current year. For example, root "/srv/docs" and a date in
    // 2014 give "/srv/docs/2014".
    return documentsRoot() + QLatin1Char('/') + QString::number((date.isValid() ? date : QDate::currentDate()).year());
}

bool validExtension(const QString &ext)
{
    // Compiled once. ".pdf" and ".XSIG" pass; "pdf", "." and ".tar.gz" fail, because the dot must
    // be the first character and only letters or digits may follow.
    static const QRegularExpression re(QStringLiteral("^\\.[A-Za-z0-9]{1,9}$"));
    return re.match(ext).hasMatch();
}

QString documentPath(const DocumentRow &row)
{
    // A new row (id 0) or one with no usable extension has no file.
    if (row.id <= 0 || !validExtension(row.ext))
        return {};
    // For example, id 57, EXT ".PDF" and a date in 2014 give "<root>/2014/57.PDF". NOMBRE is never
    // used, so a stored name cannot steer the path.
    const QString path = nombreCarpetaDoc(row.fecha) + QLatin1Char('/') + QString::number(row.id) + row.ext;
    return insideRoot(path) ? path : QString();
}

std::optional<DocumentRow> readDocument(fb::Connection &connection, int id)
{
    fb::Statement st(connection, QStringLiteral("SELECT * FROM DOCUMENTOS WHERE ID = ?"));
    st.bind(0, id);
    st.execute();
    // A false fetch has already closed the cursor, as the statement promises.
    if (!st.fetch())
        return std::nullopt;
    DocumentRow r = rowFrom(st);
    // Closing ends the statement's own transaction when it runs without a caller's one.
    st.close();
    return r;
}

QString buscaNombreDoc(fb::Connection &connection, int id)
{
    const std::optional<DocumentRow> r = readDocument(connection, id);
    return r ? documentPath(*r) : QString();
}

QString buscaNombreCarpeta(fb::Connection &connection, int folderId)
{
    QString out;
    QSet<int> seen;
    int f = folderId;
    // Climbs the PADRE chain up to the root (ID 1 or below). seen stops a cycle at its first
    // repeat, and a missing row ends the walk.
    while (f > 1 && !seen.contains(f)) {
        seen.insert(f);
        fb::Statement st(connection, QStringLiteral("SELECT ID, DESCRIPCION, PADRE FROM CARPETAS WHERE ID = ?"));
        st.bind(0, f);
        st.execute();
        if (!st.fetch())
            break;
        // Each level is put in front. For example, folder 7 "2014" under folder 3 "Clientes" under
        // the root gives "\Clientes\2014".
        if (st.value(0).toInt() > 1)
            out.prepend(QStringLiteral("\\") + st.value(1).toString());
        f = st.value(2).toInt();
        st.close();
    }
    return out;
}

int insertDocument(fb::Connection &connection, DocumentRow &row)
{
    if (row.id <= 0)
        row.id = fb::queryValue(connection, QStringLiteral("SELECT AVALUE FROM NEW_ID('DOCUMENTOS')")).toInt();
    fb::execute(connection,
                QStringLiteral("INSERT INTO DOCUMENTOS (ID, ID_FICHA, TIPO, ORIGEN, FECHA, NOMBRE, DESCRIPCION, EXT, "
                               "CARPETA, REMESA, SEGUIMIENTO, HUELLA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {row.id, row.idFicha, row.tipo, row.origen, row.fecha.isValid() ? QVariant(row.fecha) : QVariant(),
                 row.nombre.isEmpty() ? QVariant() : QVariant(row.nombre), row.descripcion,
                 row.ext.isEmpty() ? QVariant() : QVariant(row.ext), row.carpeta, row.remesa, row.seguimiento,
                 row.huella.isEmpty() ? QVariant() : QVariant(row.huella)});
    return row.id;
}

StoreResult attachFile(fb::Connection &connection, int documentId, const QString &sourceFile)
{
    const std::optional<DocumentRow> found = readDocument(connection, documentId);
    if (!found)
        return StoreResult::failure(QStringLiteral("No existe el documento %1").arg(documentId));
    DocumentRow row = *found;
    const QFileInfo src(sourceFile);
    if (!src.exists() || !src.isFile())
        return StoreResult::failure(QStringLiteral("No existe el archivo %1").arg(sourceFile));
    const QString suffix = src.suffix();
    const QString ext = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    if (!validExtension(ext))
        return StoreResult::failure(
            QStringLiteral("La extensión «%1» no sirve: un punto y de 1 a 9 letras o cifras").arg(ext));
    // target is the row as it will be after the attach: the new extension and a name made of its
    // ID, e.g. "57.PDF".
    DocumentRow target = row;
    target.ext = ext;
    target.nombre = QString::number(row.id) + ext;
    const QString targetPath = documentPath(target);
    const QString oldPath = documentPath(row);
    if (targetPath.isEmpty())
        return StoreResult::failure(QStringLiteral("Ruta de documento no válida"));
    // Picking the stored file itself as the source is found through canonical paths, which resolve
    // links. In that case nothing is copied and only the row is rewritten.
    const bool sameFile =
        QFileInfo::exists(targetPath) && QFileInfo(targetPath).canonicalFilePath() == src.canonicalFilePath();
    const QString folder = QFileInfo(targetPath).absolutePath();
    if (!QDir().mkpath(folder))
        return StoreResult::failure(txt(446) + QLatin1Char(' ') + sourceFile + QStringLiteral(" a ") + targetPath);
    QString temp;
    if (!sameFile) {
        // The copy is made before the row changes. A failed copy leaves both the row and the
        // stored file untouched.
        temp = tempNameBeside(targetPath);
        if (!QFile::copy(sourceFile, temp)) {
            QFile::remove(temp);
            return StoreResult::failure(txt(446) + QLatin1Char(' ') + sourceFile + QStringLiteral(" a ") + targetPath);
        }
    }
    try {
        // The row is committed before the file is swapped in. If the swap then fails, the only
        // thing to undo is this update.
        fb::TransactionScope scope(connection);
        fb::execute(connection, QStringLiteral("UPDATE DOCUMENTOS SET NOMBRE = ?, EXT = ? WHERE ID = ?"),
                    {target.nombre, target.ext, row.id});
        scope.commit();
    } catch (const fb::DbError &e) {
        if (!temp.isEmpty())
            QFile::remove(temp);
        return StoreResult::failure(e.message());
    }
    QString error;
    if (!temp.isEmpty() && !replaceFile(temp, targetPath, &error)) {
        QFile::remove(temp);
        // Put the row back as it was: its old file is still in place.
        try {
            // Puts back the old NOMBRE and EXT, again with empty values as NULL. An error here is
            // swallowed so that the file error is the one reported.
            fb::execute(connection, QStringLiteral("UPDATE DOCUMENTOS SET NOMBRE = ?, EXT = ? WHERE ID = ?"),
                        {row.nombre.isEmpty() ? QVariant() : QVariant(row.nombre),
                         row.ext.isEmpty() ? QVariant() : QVariant(row.ext), row.id});
        } catch (const fb::DbError &) {
        }
        return StoreResult::failure(error);
    }
    // A file of another extension is no longer the document's.
    if (!oldPath.isEmpty() && oldPath != targetPath)
        QFile::remove(oldPath);
    return {};
}

StoreResult changeDocumentDate(fb::Connection &connection, int documentId, const QDate &date)
{
    const std::optional<DocumentRow> found = readDocument(connection, documentId);
    if (!found)
        return StoreResult::failure(QStringLiteral("No existe el documento %1").arg(documentId));
    DocumentRow moved = *found;
    moved.fecha = date;
    const QString from = documentPath(*found);
    const QString to = documentPath(moved);
    // The file is only moved when the year folder changes and the file exists. A row whose file is
    // missing just gets the new date.
    const bool move = !from.isEmpty() && !to.isEmpty() && from != to && QFile::exists(from);
    if (move) {
        if (!QDir().mkpath(QFileInfo(to).absolutePath()))
            return StoreResult::failure(QStringLiteral("No se puede crear la carpeta de %1").arg(to));
        // An existing file at the destination is refused rather than overwritten.
        if (QFile::exists(to))
            return StoreResult::failure(QStringLiteral("Ya existe %1").arg(to));
        // The file is moved before the row. If the update fails, the rename below brings the file
        // back.
        if (!QFile::rename(from, to))
            return StoreResult::failure(QStringLiteral("No se puede mover %1 a %2").arg(from, to));
    }
    try {
        fb::TransactionScope scope(connection);
        fb::execute(connection, QStringLiteral("UPDATE DOCUMENTOS SET FECHA = ? WHERE ID = ?"), {date, documentId});
        scope.commit();
    } catch (const fb::DbError &e) {
        if (move)
            QFile::rename(to, from);
        return StoreResult::failure(e.message());
    }
    return {};
}

StoreResult deleteDocument(fb::Connection &connection, int documentId)
{
    const std::optional<DocumentRow> found = readDocument(connection, documentId);
    if (!found)
        return StoreResult::failure(QStringLiteral("No existe el documento %1").arg(documentId));
    const QString path = documentPath(*found);
    try {
        fb::TransactionScope scope(connection);
        fb::execute(connection, QStringLiteral("DELETE FROM DOCUMENTOS WHERE ID = ?"), {documentId});
        // Invoices whose PDF link points at this document lose the link in the same transaction.
        fb::execute(connection, QStringLiteral("UPDATE VENTAS SET PDF = NULL WHERE PDF = ?"), {documentId});
        scope.commit();
        // own() is false when the scope joined a transaction the caller opened, so this commit is
        // not yet final.
        if (!scope.own()) {
            // Inside a caller's transaction: the file goes when that one commits.
            connection.atTransactionEnd([path](bool committed) {
                if (committed && !path.isEmpty())
                    QFile::remove(path);
            });
            return {};
        }
    } catch (const fb::DbError &e) {
        return StoreResult::failure(e.message());
    }
    if (!path.isEmpty())
        QFile::remove(path);
    return {};
}

bool folderHasChildren(fb::Connection &connection, int folderId)
{
    // Counts sub-folders and documents in a single query over the one-row RDB$DATABASE table. "ID
    // <> ?" leaves out a folder that is its own parent.
    return fb::queryValue(connection,
                          QStringLiteral("SELECT (SELECT COUNT(*) FROM CARPETAS WHERE PADRE = ? AND ID <> ?) + "
                                         "(SELECT COUNT(*) FROM DOCUMENTOS WHERE CARPETA = ?) FROM RDB$DATABASE"),
                          {folderId, folderId, folderId})
               .toInt() > 0;
}

StoreResult deleteFolder(fb::Connection &connection, int folderId, bool reparent)
{
    // Folder 1 is the root, and nothing at or below it can be deleted.
    if (folderId <= 1)
        return StoreResult::failure(QStringLiteral("La carpeta raíz no se puede borrar"));
    const QVariant parent =
        fb::queryValue(connection, QStringLiteral("SELECT PADRE FROM CARPETAS WHERE ID = ?"), {folderId});
    if (!parent.isValid())
        return StoreResult::failure(QStringLiteral("No existe la carpeta %1").arg(folderId));
    const bool children = folderHasChildren(connection, folderId);
    if (children && !reparent)
        return StoreResult::failure(QStringLiteral("La carpeta tiene subcarpetas o documentos"));
    int newParent = parent.toInt();
    // A folder that names itself as its parent hands its contents to the root instead.
    if (newParent == folderId)
        newParent = 1;
    try {
        fb::TransactionScope scope(connection);
        if (children) {
            // Sub-folders move to newParent as it is. Documents get 1 whenever newParent is 0 or
            // below, for example when PADRE reads as 0.
            fb::execute(connection, QStringLiteral("UPDATE CARPETAS SET PADRE = ? WHERE PADRE = ? AND ID <> ?"),
                        {newParent, folderId, folderId});
            // Documents go to the parent folder, or to the root from a top-level one.
            fb::execute(connection, QStringLiteral("UPDATE DOCUMENTOS SET CARPETA = ? WHERE CARPETA = ?"),
                        {newParent > 0 ? newParent : 1, folderId});
        }
        // Without children this delete is the only statement in the transaction.
        fb::execute(connection, QStringLiteral("DELETE FROM CARPETAS WHERE ID = ?"), {folderId});
        scope.commit();
    } catch (const fb::DbError &e) {
        return StoreResult::failure(e.message());
    }
    return {};
}

QString pickerCondition(int ownerKind, int ownerId)
{
    // The condition is built only from numbers, and it starts with a space so it can follow a
    // "WHERE" or "AND". For example, kind 4 and owner 57 give " ORIGEN = 57 AND TIPO = 4".
    const QString id = QString::number(ownerId);
    switch (ownerKind) {
    case doc::kRemittance:
        return QStringLiteral(" REMESA = ") + id + QStringLiteral(" AND TIPO = 8");
    case doc::kParty:
        return QStringLiteral(" ID_FICHA = ") + id;
    default:
        return QStringLiteral(" ORIGEN = ") + id + QStringLiteral(" AND TIPO = ") + QString::number(ownerKind);
    }
}

QString openFailureText(int code)
{
    switch (code) {
    case 0:
        return QStringLiteral("No hay memoria ó recursos suficientes para abrir :");
    case 2:
        return QStringLiteral("No existe archivo :");
    case 3:
        return QStringLiteral("No existe path :");
    case 5:
        return QStringLiteral("Acceso denegado a archivo :");
    case 8:
        return QStringLiteral("No hay memoria para para abrir :");
    case 26:
        return QStringLiteral("Error al compartir archivo :");
    case 27:
        return QStringLiteral("Asociación incompleta ó inválida de archivo :");
    case 31:
        return QStringLiteral("No hay ninguna aplicación asociada a archivo :");
    // Any code not listed is shown with its number.
    default:
        return QStringLiteral("Error interno nº : ") + QString::number(code) + QStringLiteral(" al abrir :");
    }
}

bool abreDoc(const QString &year, const QString &fileName, QString *message)
{
    const QString folder = documentsRoot() + QLatin1Char('/') + year;
    // Only the file-name part of fileName is kept, so "../x" or an absolute path still points
    // inside the year folder.
    const QString path = folder + QLatin1Char('/') + QFileInfo(fileName).fileName(); // no way out of the folder
    int code = 0;
    // The checks run in order, and the first one that fails picks the code: 3 for a missing
    // folder, 2 for no file, 5 for an unreadable file, and 31 when the desktop cannot open the
    // file.
    if (!QFileInfo::exists(folder))
        code = 3;
    else if (!QFileInfo(path).isFile()) // also a row without a file: never the year's folder itself
        code = 2;
    else if (!QFileInfo(path).isReadable())
        code = 5;
    else if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    else
        code = 31;
    if (message)
        *message = buscaTraduccion(openFailureText(code)) + QLatin1Char(' ') + QFileInfo(fileName).fileName();
    return false;
}

} // namespace quorvel
