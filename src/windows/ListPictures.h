#pragma once

#include <QPixmap>
#include <QString>

namespace quorvel {

// The small pictures the document lists draw in their leading columns.
QPixmap pendingPicture(); // not yet collected, paid or invoiced
QPixmap pdfPicture();     // a PDF document was generated
// The picture of a stored document by its extension (".Pdf", ".DOCX" ...: any letter case):
// word processor, spreadsheet, PDF or plain text; a null pixmap for any other kind.
QPixmap documentPicture(const QString &ext);

} // namespace quorvel
