#pragma once

#include <QString>

namespace quorvel::reports {

// The text of an RTF document, paragraphs kept (letters of the merge table are RTF).
QString rtfToPlainText(const QString &rtf);

} // namespace quorvel::reports
