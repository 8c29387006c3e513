// The RTF parser behind RtfCodec: one pass over the text that feeds either a QTextDocument or a
// plain-text buffer. Use RtfCodec; this header is for the codec's own files.
#pragma once

#include "base/RtfCodec.h"

class QTextDocument;

namespace quorvel::rtfread {

// Parses `text` into `doc` (when given) and into `plain` (when given). `rawBytes` says that
// characters 0x80-0xFF are undecoded bytes of a file rather than characters.
RtfReadResult parse(QStringView text, bool rawBytes, const RtfLimits &limits, QTextDocument *doc, QString *plain);

} // namespace quorvel::rtfread
