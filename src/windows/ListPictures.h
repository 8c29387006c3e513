#pragma once

#include <QPixmap>

namespace quorvel {

// The small pictures the document lists draw in their leading columns.
QPixmap pendingPicture(); // not yet collected, paid or invoiced
QPixmap pdfPicture();     // a PDF document was generated

} // namespace quorvel
