// Rich text in RTF, the form the memo columns keep it in, read into and written from a
// QTextDocument. No widget is involved, so lists, reports and the editor share this one codec.
//
// Memo texts come from the database, from pasted files and from other writers: the reader treats
// them as untrusted. Nesting, binary runs and pictures are bounded, destinations it does not know
// are skipped, and a text it cannot read is reported and leaves the document untouched, so the
// caller keeps what it had.
#pragma once

#include <QString>

class QTextDocument;
class QUrl;

namespace quorvel {

// Bounds on what one RTF text may ask of the reader.
struct RtfLimits
{
    int maxGroupDepth = 256;                  // nested { } groups
    qint64 maxBinBytes = 16 * 1024 * 1024;    // one \binN run of raw bytes
    qint64 maxPictureBytes = 8 * 1024 * 1024; // one picture's data; a larger one is left out
    qint64 maxPicturePixels = 25'000'000;     // width x height of one decoded picture
    int maxTableColumns = 63;                 // cells in one table row; further cells join the last
};

struct RtfReadResult
{
    bool ok = false;
    QString error; // why the text could not be read (English, for the failure report)
    explicit operator bool() const { return ok; }
};

class RtfCodec
{
public:
    // True when the text starts (after blanks) with the RTF header; memos may hold plain text.
    static bool looksLikeRtf(QStringView text);
    static bool looksLikeRtf(const QByteArray &bytes);

    // Replaces the document's content with the RTF text. On failure the document is left as it was.
    // Characters above 0x7F in a QString are taken as already decoded (the database client speaks
    // UTF-8); the QByteArray form is for files, whose raw bytes are in the document's code page.
    static RtfReadResult read(const QString &rtf, QTextDocument *doc, const RtfLimits &limits = {});
    static RtfReadResult read(const QByteArray &rtfFile, QTextDocument *doc, const RtfLimits &limits = {});

    // The document as RTF with 7-bit characters only: WIN1252 letters as \'xx, every other
    // character as \uN with a '?' for readers that do not know \u. Safe in a WIN1252 column.
    static QString write(const QTextDocument &doc);

    // The text without formatting: paragraphs on lines, table cells separated by tabs, list items
    // without their markers. When the RTF cannot be read, *ok is false and the text read so far is
    // returned. A text that is not RTF at all comes back unchanged.
    static QString toPlainText(const QString &text, bool *ok = nullptr, const RtfLimits &limits = {});

    // The links a text may carry and a click may open: web and mail addresses. Any other target
    // (a local file, a script, a program) is kept as plain text.
    static bool isSafeLink(const QUrl &url);
};

} // namespace quorvel
