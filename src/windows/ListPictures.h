#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace quorvel {

// The small pictures the document lists draw in their leading columns.
QPixmap pendingPicture(); // not yet collected, paid or invoiced
QPixmap pdfPicture();     // a PDF document was generated
// The state of an invoice's registration record (the invoice list's VF_ESTADO: 1 pending,
// 2 accepted, 3 accepted with errors, 4 rejected, 5 annulled); none for 0.
QPixmap verifactuStatePicture(int state);
// The picture of a stored document by its extension (".Pdf", ".DOCX" ...: any letter case):
// word processor, spreadsheet, PDF or plain text; a null pixmap for any other kind.
QPixmap documentPicture(const QString &ext);

// A colour as the database stores it (the category colours, row colours): 0xBBGGRR.
inline QColor fromBgr(quint32 value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

} // namespace quorvel
