// RTF reader. The text is untrusted (memo columns, pasted files, other writers): every loop moves
// forward, nesting and binary runs are bounded, and what is not understood is skipped rather than
// guessed at. Paragraph properties apply when the paragraph ends (\par, \cell), as in RTF.
#include "base/RtfReader.h"

#include "base/RtfCodePages.h"
#include "base/RtfCodec.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvel::rtfread {

namespace {

// Twip values become pixels by dividing by this: \li720 gives a left margin of 720 / 15 = 48
// pixels, and a \picwgoal of 1440 gives 96 pixels.
constexpr int kTwipsPerPixel = 15; // 1,440 twips an inch at 96 pixels an inch
constexpr int kMaxUnicodeSkip = 8; // \ucN larger than this is hostile, not a real fallback
// Caps the levels kept per list definition (a \listlevel past the ninth is ignored) and clamps
// \ilvl to 0..8.
constexpr int kMaxLevels = 9;

// Says where the current group's characters go; addChar switches on it. A new group copies its
// parent's destination, so every group nested in a skipped one is skipped too.
enum class Dest {
    Text,       // document text
    Skip,       // ignored with everything inside
    FontTable,  // \fonttbl
    ColorTable, // \colortbl
    ListTable,  // \listtable
    Overrides,  // \listoverridetable
    LevelText,  // \leveltext: a list level's marker
    FieldInst,  // \fldinst: the field's code
    Picture,    // \pict
    LegacyList, // \pn: a paragraph numbering definition of older writers
};

enum class VAlign { Normal, Super, Sub };

// Character formatting of one group. It is copied into a child group at '{' and discarded at '}',
// so formatting ends with its group. DocSink compares it with == to reuse the format it built
// last.
struct CharState
{
    int font = -1;
    int halfPoints = 0; // 0: not given
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    VAlign valign = VAlign::Normal;
    int fg = 0; // colour table index; 0 is the automatic colour
    int bg = 0;
    int link = -1; // field whose result this text is, -1 for none

    bool operator==(const CharState &) const = default;
};

// Legacy \pn numbering kinds.
enum class Legacy { None, Bullet, Decimal, UpperAlpha, LowerAlpha, UpperRoman, LowerRoman };

// Paragraph properties of one group. The sink reads them when the paragraph ends (\par, \cell),
// and finalPara supplies them for a last paragraph that has no \par.
struct ParaState
{
    Qt::Alignment align = Qt::AlignLeft;
    int left = 0; // twips
    int right = 0;
    int first = 0;
    bool inTable = false;
    // Parser::overrides maps this number to a \listid, which selects the ListDef that gives the
    // list style.
    int ls = 0; // list override number, 0 for none
    int level = 0;
    Legacy legacy = Legacy::None;
};

// One \pict being collected from hex pairs or \bin runs. closeGroup hands it to the sink when the
// picture group ends, then resets it.
struct Picture
{
    bool wanted = false; // PNG or JPEG; metafiles and device bitmaps are left out
    bool tooLarge = false;
    QByteArray data;
    // First digit of a hex pair, waiting for its second; -1 when none is waiting. "8" followed by
    // "9" appends the byte 0x89.
    int hexHigh = -1;
    int goalWidth = 0; // twips
    int goalHeight = 0;
    // Percentages; DocSink::picture clamps them to 1..1000 before scaling the goal size.
    int scaleX = 100;
    int scaleY = 100;
};

// One entry per open '{'. The stack's top holds the state in force, and closing a group restores
// the parent's copy.
struct Group
{
    Dest dest = Dest::Text;
    CharState chr;
    ParaState para;
    int uc = 1;
    int field = -1; // the \field this group opened
};

struct Font
{
    QString name;
    int codePage = 0; // 0: the document's
};

// One \list of the list table. nfc and marker each get an entry at every \listlevel, so an index
// valid for one is valid for the other.
struct ListDef
{
    int id = 0;
    std::vector<int> nfc;        // number format per level
    std::vector<QString> marker; // level text: its length, then the marker or number pattern
};

// One \field. Its instruction is gathered from \fldinst groups; href is set when \fldrslt starts
// and stays empty unless safeLink accepts the target.
struct Field
{
    QString instruction;
    QString href; // only when a kept link
};

// Kinds of control word. Several names share one kind: every underline variant is KwUnderline,
// \sect and \page end a paragraph like \par, and \highlight and \chcbpat set the background like
// \cb.
enum Kw {
    KwUnknown,
    // destinations
    KwFontTable,
    KwColorTable,
    KwListTable,
    KwOverrideTable,
    KwList,
    KwListLevel,
    KwListOverride,
    KwLevelText,
    KwField,
    KwFieldInst,
    KwFieldResult,
    KwPict,
    KwShapePict,
    KwLegacyList,
    KwSkipDest,
    // document
    KwAnsiCpg,
    KwDefFont,
    KwUc,
    KwBin,
    // font and colour tables, lists
    KwFont,
    KwCharset,
    KwRed,
    KwGreen,
    KwBlue,
    KwListId,
    KwLevelNfc,
    KwLs,
    KwIlvl,
    KwPnBullet,
    KwPnBody,
    KwPnDec,
    KwPnUcLtr,
    KwPnLcLtr,
    KwPnUcRm,
    KwPnLcRm,
    // characters
    KwPlain,
    KwFontSize,
    KwBold,
    KwItalic,
    KwUnderline,
    KwUnderlineNone,
    KwStrike,
    KwStrikeD,
    KwSuper,
    KwSub,
    KwNoSuperSub,
    KwFg,
    KwBg,
    KwUnicode,
    // paragraphs
    KwPard,
    KwPar,
    KwLine,
    KwTab,
    KwCell,
    KwRow,
    KwNestCell,
    KwNestRow,
    KwInTable,
    KwQl,
    KwQc,
    KwQr,
    KwQj,
    KwLi,
    KwRi,
    KwFi,
    // pictures
    KwPng,
    KwJpeg,
    KwPicWGoal,
    KwPicHGoal,
    KwPicScaleX,
    KwPicScaleY,
    // special characters
    KwChar,
};

struct KwInfo
{
    Kw kw;
    char16_t ch = 0; // for KwChar
};

// Built once on first use; controlWord treats a name that is not in the map as KwUnknown.
const std::unordered_map<std::string, KwInfo> &keywords()
{
    static const std::unordered_map<std::string, KwInfo> map = [] {
        std::unordered_map<std::string, KwInfo> m = {
            {"fonttbl", {KwFontTable}},
            {"colortbl", {KwColorTable}},
            {"listtable", {KwListTable}},
            {"listoverridetable", {KwOverrideTable}},
            {"list", {KwList}},
            {"listlevel", {KwListLevel}},
            {"listoverride", {KwListOverride}},
            {"leveltext", {KwLevelText}},
            {"field", {KwField}},
            {"fldinst", {KwFieldInst}},
            {"fldrslt", {KwFieldResult}},
            {"pict", {KwPict}},
            {"shppict", {KwShapePict}},
            {"pn", {KwLegacyList}},
            {"ansicpg", {KwAnsiCpg}},
            {"deff", {KwDefFont}},
            {"uc", {KwUc}},
            {"bin", {KwBin}},
            {"f", {KwFont}},
            {"fcharset", {KwCharset}},
            {"red", {KwRed}},
            {"green", {KwGreen}},
            {"blue", {KwBlue}},
            {"listid", {KwListId}},
            {"levelnfc", {KwLevelNfc}},
            {"levelnfcn", {KwLevelNfc}},
            {"ls", {KwLs}},
            {"ilvl", {KwIlvl}},
            {"pnlvlblt", {KwPnBullet}},
            {"pnlvlbody", {KwPnBody}},
            {"pndec", {KwPnDec}},
            {"pnucltr", {KwPnUcLtr}},
            {"pnlcltr", {KwPnLcLtr}},
            {"pnucrm", {KwPnUcRm}},
            {"pnlcrm", {KwPnLcRm}},
            {"plain", {KwPlain}},
            {"fs", {KwFontSize}},
            {"b", {KwBold}},
            {"i", {KwItalic}},
            {"ul", {KwUnderline}},
            {"uld", {KwUnderline}},
            {"uldash", {KwUnderline}},
            {"uldashd", {KwUnderline}},
            {"uldashdd", {KwUnderline}},
            {"uldb", {KwUnderline}},
            {"ulth", {KwUnderline}},
            {"ulw", {KwUnderline}},
            {"ulwave", {KwUnderline}},
            {"ulnone", {KwUnderlineNone}},
            {"strike", {KwStrike}},
            {"striked", {KwStrikeD}},
            {"super", {KwSuper}},
            {"sub", {KwSub}},
            {"nosupersub", {KwNoSuperSub}},
            {"cf", {KwFg}},
            {"cb", {KwBg}},
            {"highlight", {KwBg}},
            {"chcbpat", {KwBg}},
            {"u", {KwUnicode}},
            {"pard", {KwPard}},
            {"par", {KwPar}},
            {"sect", {KwPar}},
            {"page", {KwPar}},
            {"line", {KwLine}},
            {"tab", {KwTab}},
            {"cell", {KwCell}},
            {"row", {KwRow}},
            {"nestcell", {KwNestCell}},
            {"nestrow", {KwNestRow}},
            {"intbl", {KwInTable}},
            {"ql", {KwQl}},
            {"qc", {KwQc}},
            {"qr", {KwQr}},
            {"qj", {KwQj}},
            {"li", {KwLi}},
            {"ri", {KwRi}},
            {"fi", {KwFi}},
            {"pngblip", {KwPng}},
            {"jpegblip", {KwJpeg}},
            {"picwgoal", {KwPicWGoal}},
            {"pichgoal", {KwPicHGoal}},
            {"picscalex", {KwPicScaleX}},
            {"picscaley", {KwPicScaleY}},
            {"emdash", {KwChar, 0x2014}},
            {"endash", {KwChar, 0x2013}},
            {"bullet", {KwChar, 0x2022}},
            {"lquote", {KwChar, 0x2018}},
            {"rquote", {KwChar, 0x2019}},
            {"ldblquote", {KwChar, 0x201C}},
            {"rdblquote", {KwChar, 0x201D}},
            {"emspace", {KwChar, 0x2003}},
            {"enspace", {KwChar, 0x2002}},
            {"qmspace", {KwChar, 0x2005}},
            {"zwj", {KwChar, 0x200D}},
            {"zwnj", {KwChar, 0x200C}},
            {"ltrmark", {KwChar, 0x200E}},
            {"rtlmark", {KwChar, 0x200F}},
        };
        // Destinations whose content is not text of the document.
        for (const char *name :
             {"stylesheet",   "info",      "header",    "headerl",  "headerr",    "headerf",      "footer",
              "footerl",      "footerr",   "footerf",   "footnote", "annotation", "filetbl",      "revtbl",
              "rsidtbl",      "pntext",    "listtext",  "object",   "nonshppict", "shp",          "shpinst",
              "template",     "xe",        "tc",        "txe",      "pnseclvl",   "levelnumbers", "listname",
              "atnid",        "atnauthor", "bkmkstart", "bkmkend",  "generator",  "themedata",    "colorschememapping",
              "latentstyles", "datastore", "xmlnstbl",  "mmathPr",  "pgdsctbl",   "userprops",    "docvar",
              "fchars",       "lchars",    "do",        "pntxta",   "pntxtb",     "picprop",      "blipuid",
              "falt",         "panose"})
            m.emplace(name, KwInfo{KwSkipDest});
        return m;
    }();
    return map;
}

// Only these link schemes are kept; any other target (file:, javascript:, a program) is plain text.
QString safeLink(const QString &instruction)
{
    // Accepts only a HYPERLINK instruction; any other field code gives an empty result, so its
    // result text stays plain.
    QString s = instruction.trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    // Drops the nine letters of HYPERLINK and the blanks after them.
    s = s.mid(9).trimmed();
    QString target;
    if (s.startsWith(QLatin1Char('"'))) {
        const qsizetype end = s.indexOf(QLatin1Char('"'), 1);
        // A quoted target runs to the closing quote; with no closing quote, mid(1, -1) takes the
        // rest of the instruction.
        target = s.mid(1, end < 0 ? -1 : end - 1);
    } else {
        // An unquoted target is the first space-separated word, so trailing switches are not part
        // of it.
        target = s.section(QLatin1Char(' '), 0, 0);
    }
    if (target.startsWith(QLatin1Char('\\'))) // a switch such as \l "bookmark": a place in the document
        return {};
    // The target is parsed strictly and must pass isSafeLink; returning empty leaves the field's
    // result as ordinary text.
    const QUrl url(target.trimmed(), QUrl::StrictMode);
    if (!RtfCodec::isSafeLink(url))
        return {};
    return url.toString(QUrl::FullyEncoded);
}

// Maps a level's number format to a Qt list style. Formats not listed become decimal. 255 gives
// ListStyleUndefined, which endBlock treats as no list and formats with margins instead.
QTextListFormat::Style styleOfNfc(int nfc, const QString &marker)
{
    // Bullets differ by their character (after the length): Word's come from its symbol fonts.
    if (nfc == 23 && marker.size() > 1) {
        // Index 1, because marker[0] holds the level text's length. A recognised circle or square
        // character picks that style; any other bullet falls through to ListDisc.
        const char16_t c = marker.at(1).unicode();
        if (c == u'o' || c == 0x25CB || c == 0x25E6)
            return QTextListFormat::ListCircle;
        if (c == 0x25AA || c == 0x25A0 || c == 0xF0A7)
            return QTextListFormat::ListSquare;
    }
    switch (nfc) {
    case 0:
        return QTextListFormat::ListDecimal;
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    case 23:
        return QTextListFormat::ListDisc;
    case 255:
        return QTextListFormat::ListStyleUndefined;
    default:
        return QTextListFormat::ListDecimal;
    }
}

// endBlock calls this only when the paragraph has a legacy kind; Decimal is handled by the default
// case.
QTextListFormat::Style styleOfLegacy(Legacy l)
{
    switch (l) {
    case Legacy::Bullet:
        return QTextListFormat::ListDisc;
    case Legacy::UpperAlpha:
        return QTextListFormat::ListUpperAlpha;
    case Legacy::LowerAlpha:
        return QTextListFormat::ListLowerAlpha;
    case Legacy::UpperRoman:
        return QTextListFormat::ListUpperRoman;
    case Legacy::LowerRoman:
        return QTextListFormat::ListLowerRoman;
    default:
        return QTextListFormat::ListDecimal;
    }
}

class Parser;

// Where the text goes. The plain-text sink only collects characters; the document sink builds the
// QTextDocument.
class Sink
{
public:
    // The parser calls text for each flushed run, paragraph at \par, \sect, \page and \nestrow,
    // cell at \cell, row at \row, picture when a picture group closes, and finish once, after the
    // outermost group closes without error.
    virtual ~Sink() = default;
    virtual void text(const QString &s, const CharState &chr, const ParaState &para) = 0;
    virtual void paragraph(const ParaState &para) = 0;
    virtual void cell(const ParaState &para) = 0;
    virtual void row() = 0;
    virtual void picture(const Picture &pic, const ParaState &para) = 0;
    virtual void finish(const ParaState &para) = 0;
};

// Produces the shape described for toPlainText. parse also runs it first, to prove the text
// readable before the document is touched.
class PlainSink : public Sink
{
public:
    explicit PlainSink(QString *out) : m_out(out) {}
    void text(const QString &s, const CharState &, const ParaState &) override { m_out->append(s); }
    void paragraph(const ParaState &) override { m_out->append(QLatin1Char('\n')); }
    void cell(const ParaState &) override { m_out->append(QLatin1Char('\t')); }
    void row() override
    {
        // Removes the tab left by the row's last \cell, so "a\tb\t" ends the row as "a\tb\n".
        if (m_out->endsWith(QLatin1Char('\t')))
            m_out->chop(1);
        m_out->append(QLatin1Char('\n'));
    }
    void picture(const Picture &, const ParaState &) override {}
    void finish(const ParaState &) override
    {
        // Drops the newlines from the trailing \par marks, then turns \line separators into
        // ordinary line breaks.
        while (m_out->endsWith(QLatin1Char('\n')))
            m_out->chop(1);
        m_out->replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    }

private:
    QString *m_out;
};

// Reads the text in one forward pass and calls the sink as it goes. The tables below fill up
// during the same run, and DocSink reads them by reference, so text uses the fonts, colours and
// lists defined before it.
class Parser
{
public:
    Parser(QStringView text, bool rawBytes, const RtfLimits &limits) : m_s(text), m_raw(rawBytes), m_limits(limits) {}

    RtfReadResult run(Sink *sink);

    // Read by the document sink.
    std::vector<Font> fonts;
    std::vector<QColor> colors; // index 0 is the automatic colour
    std::vector<ListDef> lists;
    QHash<int, int> overrides; // \ls number -> \listid
    std::vector<Field> fields;
    int defaultFont = 0;
    ParaState finalPara; // of the outermost group, for a last paragraph without \par

    // Null for an index outside the table and for a slot the vector grew past but that no \f in
    // the font table filled, whose name is still null.
    const Font *font(int index) const
    {
        return index >= 0 && size_t(index) < fonts.size() && !fonts[index].name.isNull() ? &fonts[index] : nullptr;
    }

private:
    Group &top() { return m_stack.back(); }
    void flush();
    void addChar(char16_t c);
    void addByte(unsigned char b);
    void openGroup();
    void closeGroup();
    bool controlWord(const std::string &name, bool hasParam, int param);
    void controlSymbol(QChar c);
    // Stores the reason and returns false; controlWord passes that return on and run reports the
    // message.
    bool fail(const char *why)
    {
        m_error = QString::fromLatin1(why);
        return false;
    }
    bool skippingUnicodeFallback()
    {
        if (m_unicodeSkip <= 0)
            return false;
        --m_unicodeSkip;
        return true;
    }

    QStringView m_s;
    qsizetype m_pos = 0;
    bool m_raw;
    RtfLimits m_limits;
    Sink *m_sink = nullptr;
    std::vector<Group> m_stack;
    QString m_pending; // text not yet handed to the sink; its format is the top group's
    // Code page for \'xx bytes and raw bytes; \ansicpg replaces it only with a page
    // rtfCodePageKnown accepts, and a font with its own charset overrides it.
    int m_codePage = 1252;
    int m_unicodeSkip = 0;
    bool m_starred = false; // \* seen: an unknown destination that follows is skipped
    Picture m_picture;
    // Font-table slot whose name is being gathered, from its \f up to its ';'; -1 outside an
    // entry.
    int m_fontEntry = -1;
    // Components of the colour entry being read; -1 means not given. An entry with none of them,
    // such as a lone ';', becomes an invalid QColor, which stands for the automatic colour.
    int m_red = -1, m_green = -1, m_blue = -1;
    // \listid of the \listoverride being read; reset at each \listoverride and recorded for the
    // \ls that follows.
    int m_overrideId = 0;
    QString m_error;
};

// Hands the waiting text to the sink with the top group's formatting. Text gathered in any
// destination other than Text is dropped here.
void Parser::flush()
{
    if (m_pending.isEmpty())
        return;
    // Must run before any formatting change; controlWord, openGroup and closeGroup call it first
    // for that reason.
    const Group &g = top();
    if (g.dest == Dest::Text)
        m_sink->text(m_pending, g.chr, g.para);
    m_pending.clear();
}

// Sends one decoded character to wherever the current destination collects it.
void Parser::addChar(char16_t c)
{
    Group &g = top();
    switch (g.dest) {
    case Dest::Text:
        m_pending.append(QChar(c));
        break;
    case Dest::FontTable:
        if (m_fontEntry >= 0) {
            // A ';' ends the font name: it is trimmed and the entry closed, and letters after it
            // are ignored until the next \f.
            if (c == u';') {
                fonts[m_fontEntry].name = fonts[m_fontEntry].name.trimmed();
                m_fontEntry = -1;
            } else {
                fonts[m_fontEntry].name.append(QChar(c));
            }
        }
        break;
    case Dest::ColorTable:
        if (c == u';') {
            // A ';' ends a colour entry; each component is clamped to 0..255, so \red300 gives
            // 255.
            colors.push_back(m_red < 0 && m_green < 0 && m_blue < 0
                                 ? QColor()
                                 : QColor(qBound(0, m_red, 255), qBound(0, m_green, 255), qBound(0, m_blue, 255)));
            m_red = m_green = m_blue = -1;
        }
        break;
    case Dest::LevelText:
        // A level text is kept to 16 characters, which bounds what one list level can store.
        if (lists.back().marker.back().size() < 16)
            lists.back().marker.back().append(QChar(c));
        break;
    case Dest::FieldInst:
        // field is -1 when \fldinst has no enclosing \field; the code is then dropped.
        if (g.field >= 0)
            fields[g.field].instruction.append(QChar(c));
        break;
    case Dest::Picture:
        // Only hex digits count, in pairs; blanks and line breaks in the data are passed over.
        // Pictures not in PNG or JPEG are not collected.
        if (m_picture.wanted && !m_picture.tooLarge) {
            int v = -1;
            if (c >= u'0' && c <= u'9')
                v = c - u'0';
            else if (c >= u'a' && c <= u'f')
                v = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                v = c - u'A' + 10;
            if (v >= 0) {
                if (m_picture.hexHigh < 0) {
                    m_picture.hexHigh = v;
                } else {
                    m_picture.data.append(char(m_picture.hexHigh * 16 + v));
                    m_picture.hexHigh = -1;
                    // Once over the limit the data is released and tooLarge stops further
                    // collection, so closeGroup leaves the picture out.
                    if (m_picture.data.size() > m_limits.maxPictureBytes) {
                        m_picture.tooLarge = true;
                        m_picture.data.clear();
                    }
                }
            }
        }
        break;
    default:
        break;
    }
}

// Decodes one byte with the current font's code page when its \fcharset gave one, else with the
// document's.
void Parser::addByte(unsigned char b)
{
    int cp = m_codePage;
    if (const Font *f = font(top().chr.font); f && f->codePage)
        cp = f->codePage;
    addChar(rtfCodePageChar(cp, b));
}

// Flushes first so the text before '{' keeps the outer formatting. A pending fallback skip and a
// \* apply only within their own group, so both are cleared.
void Parser::openGroup()
{
    flush();
    m_unicodeSkip = 0;
    m_starred = false;
    Group g = top();
    if (g.dest != Dest::FieldInst) // the code of a field may come in several groups
        g.field = -1;
    m_stack.push_back(g);
}

// After the pop the parent's saved state is back in force, which ends the closed group's
// formatting.
void Parser::closeGroup()
{
    flush();
    m_unicodeSkip = 0;
    m_starred = false;
    const Group closed = m_stack.back();
    m_stack.pop_back();
    // The outermost group has closed: its paragraph state is kept for finish, and run's loop stops
    // because the stack is empty.
    if (m_stack.empty()) {
        finalPara = closed.para;
        return;
    }
    // Groups nested inside \pict inherit Picture, so the picture is handed on only when the group
    // that started it closes.
    if (closed.dest == Dest::Picture && top().dest != Dest::Picture) {
        if (m_picture.wanted && !m_picture.tooLarge && !m_picture.data.isEmpty())
            m_sink->picture(m_picture, closed.para);
        m_picture = Picture();
    }
    // A numbering definition describes the paragraph of the group around it.
    if (closed.dest == Dest::LegacyList && top().dest != Dest::LegacyList)
        top().para.legacy = closed.para.legacy;
    // Closing the font table ends any entry that had no ';'.
    if (closed.dest == Dest::FontTable)
        m_fontEntry = -1;
}

void Parser::controlSymbol(QChar c)
{
    // Escaped braces and backslash are literal text; ~, - and _ become the no-break space, soft
    // hyphen and non-breaking hyphen.
    switch (c.unicode()) {
    case '\\':
    case '{':
    case '}':
        addChar(c.unicode());
        break;
    case '~':
        addChar(0x00A0);
        break;
    case '-':
        addChar(0x00AD);
        break;
    case '_':
        addChar(0x2011);
        break;
    case '*':
        m_starred = true;
        break;
    // A backslash before a line break acts like \par.
    case '\n':
    case '\r':
        controlWord("par", false, 0);
        break;
    default:
        break;
    }
}

// Applies one control word to the top group. It returns false only when a \bin run is too large or
// longer than the rest of the text.
bool Parser::controlWord(const std::string &name, bool hasParam, int param)
{
    const auto it = keywords().find(name);
    const KwInfo info = it == keywords().end() ? KwInfo{KwUnknown} : it->second;
    // The \* is read and cleared at once, so it marks only the word right after it.
    const bool starred = m_starred;
    m_starred = false;
    // Text gathered so far has the formatting in force before this word.
    if (info.kw != KwUnicode && info.kw != KwChar && info.kw != KwTab && info.kw != KwLine)
        flush();
    Group &g = top();

    // Handled before the Skip test so the raw bytes are stepped over even in a skipped group,
    // never parsed as RTF. \bin3 followed by three bytes moves m_pos past those three bytes.
    if (info.kw == KwBin) {
        // Raw bytes follow; they are data of a picture or of a skipped destination.
        const qint64 n = hasParam ? qMax(0, param) : 0;
        if (n > m_limits.maxBinBytes)
            return fail("binary run larger than allowed");
        // Bounding n by what remains keeps m_pos within the text.
        if (n > m_s.size() - m_pos)
            return fail("binary run beyond the end of the text");
        if (g.dest == Dest::Picture && m_picture.wanted && !m_picture.tooLarge) {
            for (qint64 k = 0; k < n; ++k)
                m_picture.data.append(char(m_s[m_pos + k].unicode() & 0xFF));
            if (m_picture.data.size() > m_limits.maxPictureBytes) {
                m_picture.tooLarge = true;
                m_picture.data.clear();
            }
        }
        m_pos += n;
        return true;
    }
    // Inside a skipped group every other word is ignored; the group ends at its own '}'.
    if (g.dest == Dest::Skip)
        return true;
    // An unknown word after \*, or a listed skip destination, turns the group into Skip. Any other
    // unknown word is ignored, but still uses up one owed fallback character.
    if (info.kw == KwUnknown || info.kw == KwSkipDest) {
        if (starred || info.kw == KwSkipDest)
            g.dest = Dest::Skip;
        else if (skippingUnicodeFallback())
            return true;
        return true;
    }

    // Words that stand for a character count as one fallback character after \u.
    const bool producesText = info.kw == KwChar || info.kw == KwTab || info.kw == KwLine;
    if (producesText && skippingUnicodeFallback())
        return true;

    // A missing parameter counts as 1, so \b turns bold on and \b0 turns it off.
    const int p = hasParam ? param : 1;
    CharState &chr = g.chr;
    ParaState &para = g.para;
    switch (info.kw) {
    case KwFontTable:
        g.dest = Dest::FontTable;
        break;
    case KwColorTable:
        g.dest = Dest::ColorTable;
        m_red = m_green = m_blue = -1;
        break;
    case KwListTable:
        g.dest = Dest::ListTable;
        break;
    case KwOverrideTable:
        g.dest = Dest::Overrides;
        break;
    case KwList:
        // \list and \listlevel add definitions only inside the list table. A new level's format is
        // 0, decimal, until a \levelnfc sets it.
        if (g.dest == Dest::ListTable)
            lists.push_back(ListDef());
        break;
    case KwListLevel:
        if (g.dest == Dest::ListTable && !lists.empty() && lists.back().nfc.size() < size_t(kMaxLevels)) {
            lists.back().nfc.push_back(0);
            lists.back().marker.emplace_back();
        }
        break;
    case KwLevelText:
        // Level text goes into the last level's marker only inside the list table; anywhere else
        // the group is skipped.
        g.dest =
            g.dest == Dest::ListTable && !lists.empty() && !lists.back().marker.empty() ? Dest::LevelText : Dest::Skip;
        break;
    case KwListOverride:
        if (g.dest == Dest::Overrides)
            m_overrideId = 0;
        break;
    case KwListId:
        if (g.dest == Dest::ListTable && !lists.empty())
            lists.back().id = param;
        else if (g.dest == Dest::Overrides)
            m_overrideId = param;
        break;
    case KwLevelNfc:
        if (g.dest == Dest::ListTable && !lists.empty() && !lists.back().nfc.empty())
            lists.back().nfc.back() = param;
        break;
    case KwLs:
        // Inside the override table, \ls records which \listid its number stands for; anywhere
        // else it is the paragraph's list.
        if (g.dest == Dest::Overrides)
            overrides.insert(param, m_overrideId);
        else
            para.ls = param;
        break;
    case KwIlvl:
        para.level = qBound(0, param, kMaxLevels - 1);
        break;
    case KwField:
        // A field opens only in document text. The group remembers its index; openGroup clears it
        // in child groups except those gathering the field code.
        if (g.dest == Dest::Text) {
            fields.push_back(Field());
            g.field = int(fields.size()) - 1;
        }
        break;
    case KwFieldInst:
        // Searches from the top of the stack for the nearest group that opened a field. The top's
        // own field was just set to -1, so the search starts below it in effect.
        g.dest = Dest::FieldInst;
        g.field = -1;
        for (size_t k = m_stack.size(); k-- > 0;) {
            if (m_stack[k].field >= 0) {
                g.field = m_stack[k].field;
                break;
            }
        }
        break;
    case KwFieldResult:
        // The instruction is complete once the result begins. An accepted link sets chr.link,
        // which child groups copy, so all of the result text becomes the anchor.
        for (size_t k = m_stack.size(); k-- > 0;) {
            if (m_stack[k].field >= 0) {
                Field &f = fields[m_stack[k].field];
                f.href = safeLink(f.instruction);
                if (!f.href.isEmpty())
                    chr.link = m_stack[k].field;
                break;
            }
        }
        break;
    case KwPict:
        // A picture is collected only from document text; inside any other destination it is
        // skipped.
        if (g.dest == Dest::Text) {
            g.dest = Dest::Picture;
            m_picture = Picture();
        } else {
            g.dest = Dest::Skip;
        }
        break;
    case KwShapePict:
        break; // the picture inside is read like any other
    case KwLegacyList:
        g.dest = Dest::LegacyList;
        // \pn starts as decimal; later \pn words refine it, and \pnlvlbody or \pndec does not
        // replace a bullet.
        para.legacy = Legacy::Decimal;
        break;
    case KwAnsiCpg:
        if (rtfCodePageKnown(param))
            m_codePage = param;
        break;
    case KwDefFont:
        defaultFont = param;
        // At most one group deep, which is the document header, \deff also becomes the current
        // font.
        if (m_stack.size() <= 2)
            chr.font = param;
        break;
    case KwUc:
        g.uc = qBound(0, param, kMaxUnicodeSkip);
        break;
    case KwFont:
        if (g.dest == Dest::FontTable) {
            // Font numbers 0..32767 index the vector directly, which grows to fit; a font declared
            // again starts a fresh entry.
            if (param >= 0 && param < 32768) {
                if (size_t(param) >= fonts.size())
                    fonts.resize(param + 1);
                fonts[param] = Font();
                fonts[param].name = QLatin1String("");
                m_fontEntry = param;
            }
        } else {
            chr.font = param;
        }
        break;
    case KwCharset:
        if (g.dest == Dest::FontTable && m_fontEntry >= 0)
            fonts[m_fontEntry].codePage = rtfCodePageForCharset(param);
        break;
    case KwRed:
        m_red = param;
        break;
    case KwGreen:
        m_green = param;
        break;
    case KwBlue:
        m_blue = param;
        break;
    case KwPnBullet:
        para.legacy = Legacy::Bullet;
        break;
    case KwPnBody:
    case KwPnDec:
        if (para.legacy != Legacy::Bullet)
            para.legacy = Legacy::Decimal;
        break;
    case KwPnUcLtr:
        para.legacy = Legacy::UpperAlpha;
        break;
    case KwPnLcLtr:
        para.legacy = Legacy::LowerAlpha;
        break;
    case KwPnUcRm:
        para.legacy = Legacy::UpperRoman;
        break;
    case KwPnLcRm:
        para.legacy = Legacy::LowerRoman;
        break;
    case KwPlain: {
        const int link = chr.link;
        chr = CharState();
        chr.font = defaultFont;
        chr.link = link; // formatting is reset inside a link's text, the link is not
        break;
    }
    case KwFontSize:
        // Bounded half points; \fs24 gives 12 points in charFormat.
        chr.halfPoints = qBound(0, param, 3276);
        break;
    case KwBold:
        chr.bold = p != 0;
        break;
    case KwItalic:
        chr.italic = p != 0;
        break;
    case KwUnderline:
        chr.underline = p != 0;
        break;
    case KwUnderlineNone:
        chr.underline = false;
        break;
    case KwStrike:
    case KwStrikeD:
        chr.strike = p != 0;
        break;
    case KwSuper:
        chr.valign = VAlign::Super;
        break;
    case KwSub:
        chr.valign = VAlign::Sub;
        break;
    case KwNoSuperSub:
        chr.valign = VAlign::Normal;
        break;
    case KwFg:
        chr.fg = param;
        break;
    case KwBg:
        chr.bg = param;
        break;
    case KwUnicode:
        addChar(char16_t(param < 0 ? param + 65536 : param));
        // Set after the character is added, so the fallback characters that follow are what gets
        // skipped.
        m_unicodeSkip = g.uc;
        break;
    case KwPard:
        // Resets every paragraph property, including table membership and list, back to a plain
        // paragraph.
        para = ParaState();
        break;
    case KwPar:
        // A paragraph mark inside a table or other destination does not end a document paragraph.
        if (g.dest == Dest::Text)
            m_sink->paragraph(para);
        break;
    case KwLine:
        addChar(QChar::LineSeparator);
        break;
    case KwTab:
        addChar(u'\t');
        break;
    case KwChar:
        addChar(info.ch);
        break;
    case KwCell:
        if (g.dest == Dest::Text) {
            // Marks the cell in-table even without \intbl, so a \cell alone still starts or
            // continues a table.
            ParaState inCell = para;
            inCell.inTable = true;
            m_sink->cell(inCell);
        }
        break;
    case KwRow:
        if (g.dest == Dest::Text)
            m_sink->row();
        break;
    case KwNestCell:
        // Nested tables are flattened: a nested cell becomes a tab and a nested row a paragraph.
        addChar(u'\t');
        break;
    case KwNestRow:
        if (g.dest == Dest::Text)
            m_sink->paragraph(para);
        break;
    case KwInTable:
        para.inTable = true;
        break;
    case KwQl:
        para.align = Qt::AlignLeft;
        break;
    case KwQc:
        para.align = Qt::AlignHCenter;
        break;
    case KwQr:
        para.align = Qt::AlignRight;
        break;
    case KwQj:
        para.align = Qt::AlignJustify;
        break;
    case KwLi:
        para.left = param;
        break;
    case KwRi:
        para.right = param;
        break;
    case KwFi:
        para.first = param;
        break;
    case KwPng:
    case KwJpeg:
        // Only these two formats set wanted; any other picture data is passed over.
        m_picture.wanted = true;
        break;
    case KwPicWGoal:
        m_picture.goalWidth = param;
        break;
    case KwPicHGoal:
        m_picture.goalHeight = param;
        break;
    case KwPicScaleX:
        m_picture.scaleX = param;
        break;
    case KwPicScaleY:
        m_picture.scaleY = param;
        break;
    default:
        break;
    }
    return true;
}

// Checks the header, then reads token by token until the outermost group closes. On an error it
// returns at once, leaving the sink partly fed; parse deals with that.
RtfReadResult Parser::run(Sink *sink)
{
    m_sink = sink;
    RtfReadResult result;
    qsizetype start = 0;
    // Leading blanks and a byte order mark may come before the header.
    while (start < m_s.size() && (m_s[start].isSpace() || m_s[start] == QChar(0xFEFF)))
        ++start;
    if (!m_s.mid(start).startsWith(QLatin1String("{\\rtf"))) {
        result.error = QStringLiteral("not an RTF text");
        return result;
    }
    // Starts after the first '{': the root group stands for that brace, so its '}' empties the
    // stack and anything after it is ignored.
    m_pos = start + 1;
    Group root;
    m_stack.push_back(root);
    const qsizetype n = m_s.size();
    while (m_pos < n && !m_stack.empty()) {
        const QChar c = m_s[m_pos];
        if (c == QLatin1Char('{')) {
            ++m_pos;
            // The root counts toward the depth, and the test runs before pushing, so the stack
            // never holds more than maxGroupDepth groups.
            if (int(m_stack.size()) >= m_limits.maxGroupDepth) {
                result.error = QStringLiteral("groups nested deeper than %1").arg(m_limits.maxGroupDepth);
                return result;
            }
            openGroup();
        } else if (c == QLatin1Char('}')) {
            ++m_pos;
            closeGroup();
        } else if (c == QLatin1Char('\\')) {
            ++m_pos;
            // A backslash as the last character ends the loop with groups still open, which is
            // reported below.
            if (m_pos >= n)
                break;
            const QChar d = m_s[m_pos];
            // ASCII letters form a control word; a name past 32 letters is cut, so it fails the
            // lookup.
            if (d.unicode() < 128 && d.isLetter()) {
                std::string name;
                while (m_pos < n && m_s[m_pos].unicode() < 128 && m_s[m_pos].isLetter()) {
                    if (name.size() < 32) // longer words are not RTF; they stay unknown
                        name.push_back(char(m_s[m_pos].unicode()));
                    ++m_pos;
                }
                bool hasParam = false;
                bool negative = false;
                qint64 value = 0;
                // A '-' belongs to the parameter only when a digit follows; otherwise it is text.
                if (m_pos < n && m_s[m_pos] == QLatin1Char('-') && m_pos + 1 < n && m_s[m_pos + 1].isDigit()) {
                    negative = true;
                    ++m_pos;
                }
                while (m_pos < n && m_s[m_pos].unicode() >= '0' && m_s[m_pos].unicode() <= '9') {
                    hasParam = true;
                    // Parameters are 16 or 32 bits; a longer run of digits saturates.
                    value = qMin<qint64>(value * 10 + (m_s[m_pos].unicode() - '0'), qint64(INT_MAX));
                    ++m_pos;
                }
                // One space ends the word and is consumed; further spaces are text.
                if (m_pos < n && m_s[m_pos] == QLatin1Char(' '))
                    ++m_pos;
                // value is at most INT_MAX, so its negation still fits in an int.
                if (!controlWord(name, hasParam, int(negative ? -value : value))) {
                    result.error = m_error;
                    return result;
                }
            } else if (d == QLatin1Char('\'')) {
                ++m_pos;
                const auto hexValue = [&](qsizetype at) {
                    if (at >= n)
                        return -1;
                    const char16_t h = m_s[at].unicode();
                    if (h >= u'0' && h <= u'9')
                        return int(h - u'0');
                    if (h >= u'a' && h <= u'f')
                        return int(h - u'a' + 10);
                    if (h >= u'A' && h <= u'F')
                        return int(h - u'A' + 10);
                    return -1;
                };
                const int h1 = hexValue(m_pos);
                const int h2 = hexValue(m_pos + 1);
                // A \' without two hex digits is dropped, and what follows is read as ordinary
                // text.
                if (h1 >= 0 && h2 >= 0) {
                    m_pos += 2;
                    if (!skippingUnicodeFallback())
                        addByte(static_cast<unsigned char>(h1 * 16 + h2));
                }
            } else {
                ++m_pos;
                // \* and an escaped line break are acted on even while fallback characters are
                // being skipped.
                if (d == QLatin1Char('*') || d == QLatin1Char('\n') || d == QLatin1Char('\r') ||
                    !skippingUnicodeFallback())
                    controlSymbol(d);
            }
        } else if ((c.unicode() < 0x20 && c != QLatin1Char('\t'))) {
            ++m_pos;
        } else {
            ++m_pos;
            if (skippingUnicodeFallback())
                continue;
            // In a file's raw bytes, 0x80..0xFF go through the code page; in a QString they are
            // already decoded characters.
            if (m_raw && c.unicode() >= 0x80 && c.unicode() <= 0xFF)
                addByte(static_cast<unsigned char>(c.unicode()));
            else
                addChar(c.unicode());
        }
    }
    // Reached when the text ends before the outermost '}'.
    if (!m_stack.empty()) {
        result.error = QStringLiteral("the text ends inside %1 open group(s)").arg(m_stack.size());
        return result;
    }
    // finish runs only after a complete read.
    sink->finish(finalPara);
    result.ok = true;
    return result;
}

// Builds the document through one cursor. Tables grow as their cells arrive: RTF gives a row's
// cells before (or without) telling how many there are.
class DocSink : public Sink
{
public:
    // Writes from the document's start; parse has cleared the document before this sink runs.
    DocSink(QTextDocument *doc, const Parser &parser, const RtfLimits &limits)
        : m_doc(doc), m_parser(parser), m_limits(limits), m_cursor(doc)
    {}

    void text(const QString &s, const CharState &chr, const ParaState &para) override
    {
        // Placing first moves the cursor into the right table cell, or out of the table, before
        // the text goes in.
        place(para);
        m_cursor.insertText(s, charFormat(chr));
        m_blockHasContent = true;
    }

    void paragraph(const ParaState &para) override
    {
        place(para);
        // Formats the paragraph just ended, then opens a new block for the next one.
        endBlock(para);
        m_cursor.insertBlock();
        m_blockHasContent = false;
    }

    void cell(const ParaState &para) override
    {
        place(para);
        endBlock(para);
        // A cell adds no block: the next in-table text moves the cursor to the following cell.
        m_cellPending = true;
        m_blockHasContent = false;
    }

    void row() override
    {
        // A \row with no table open is ignored; otherwise the next in-table paragraph starts a new
        // row.
        if (!m_table)
            return;
        m_rowPending = true;
        m_cellPending = false;
    }

    void picture(const Picture &pic, const ParaState &para) override
    {
        QBuffer buffer;
        buffer.setData(pic.data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The header gives the size before decoding, so the pixel limit is checked first: 5000 x
        // 5000 is allowed, 5001 x 5000 is not.
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() > m_limits.maxPicturePixels)
            return;
        const QImage image = reader.read();
        if (image.isNull())
            return;
        // A process-wide atomic counter, so every resource name added through this sink differs
        // from the others.
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("rtfimage://%1").arg(++counter);
        m_doc->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        // Goal size in twips, scaled by percent: \picwgoal1440 with \picscalex50 gives 1440 x 50 /
        // 100 / 15 = 48 pixels.
        if (pic.goalWidth > 0 && pic.goalHeight > 0) {
            f.setWidth(double(pic.goalWidth) * qBound(1, pic.scaleX, 1000) / 100.0 / kTwipsPerPixel);
            f.setHeight(double(pic.goalHeight) * qBound(1, pic.scaleY, 1000) / 100.0 / kTwipsPerPixel);
        }
        place(para);
        m_cursor.insertImage(f);
        m_blockHasContent = true;
    }

    void finish(const ParaState &para) override
    {
        // The last paragraph of most writers ends with \par: it leaves an empty block behind,
        // which is not part of the text.
        const QTextBlock previous = m_cursor.block().previous();
        // Outside a table, an empty last block after a block that is not in a table is removed by
        // deleting the paragraph break before it.
        if (!m_table && !m_blockHasContent && m_cursor.block().length() == 1 && previous.isValid() &&
            !QTextCursor(previous).currentTable()) {
            m_cursor.deletePreviousChar();
            return;
        }
        // After a table the last paragraph is not given a format.
        if (!m_table)
            endBlock(para);
    }

private:
    // Moves the cursor into the table cell or out of the table, as the paragraph says.
    void place(const ParaState &para)
    {
        // Creates the table at the first in-table paragraph, moves to a new row after \row or the
        // next cell after \cell, and leaves the table at the first paragraph without \intbl.
        if (para.inTable) {
            if (!m_table) {
                // The paragraph mark before a table leaves an empty block; the table takes its place.
                const QTextBlock previous = m_cursor.block().previous();
                if (!m_blockHasContent && m_cursor.block().length() == 1 && previous.isValid() &&
                    !QTextCursor(previous).currentTable())
                    m_cursor.deletePreviousChar();
                QTextTableFormat tf;
                tf.setCellPadding(2);
                tf.setBorder(1);
                tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                tf.setCellSpacing(0);
                // Starts at one cell; rows and columns are added as cells arrive.
                m_table = m_cursor.insertTable(1, 1, tf);
                m_row = m_col = 0;
                m_cursor = m_table->cellAt(0, 0).firstCursorPosition();
            } else if (m_rowPending) {
                m_table->appendRows(1);
                ++m_row;
                m_col = 0;
                m_cursor = m_table->cellAt(m_row, 0).firstCursorPosition();
            } else if (m_cellPending) {
                // Later rows reuse the columns that earlier rows created; a new column is added
                // only up to maxTableColumns.
                if (m_col + 1 < m_table->columns()) {
                    ++m_col;
                } else if (m_table->columns() < m_limits.maxTableColumns) {
                    m_table->appendColumns(1);
                    ++m_col;
                }
                // The cell's last position, so when the column cap is reached the extra cells'
                // text is appended to the last cell.
                m_cursor = m_table->cellAt(m_row, m_col).lastCursorPosition();
            }
            m_rowPending = m_cellPending = false;
        } else if (m_table) {
            // Leaving the table puts the cursor in the block after the table's frame.
            m_cursor.setPosition(m_table->lastPosition() + 1);
            m_table = nullptr;
            m_rowPending = m_cellPending = false;
        }
    }

    // Applies the finished paragraph's alignment, margins and list membership to the cursor's
    // block.
    void endBlock(const ParaState &para)
    {
        QTextBlockFormat bf;
        bf.setAlignment(para.align);
        QTextListFormat::Style style = QTextListFormat::ListStyleUndefined;
        int level = 0;
        qint64 key = 0;
        if (para.ls > 0) {
            // -1 when the \ls number has no override; style starts as disc, so a list paragraph
            // without a matching definition still shows as a bullet.
            const int id = m_parser.overrides.value(para.ls, -1);
            style = QTextListFormat::ListDisc;
            for (const ListDef &l : m_parser.lists) {
                if (l.id == id && !l.nfc.empty()) {
                    // A level past the definition's levels uses the first level's format.
                    const size_t at = size_t(para.level) < l.nfc.size() ? size_t(para.level) : 0;
                    style = styleOfNfc(l.nfc[at], l.marker[at]);
                    break;
                }
            }
            level = para.level;
            // One list per \ls and level: ls 2 at level 1 gives key 33. Legacy keys are negative,
            // such as -2 for Bullet.
            key = qint64(para.ls) * 16 + level;
        } else if (para.legacy != Legacy::None) {
            style = styleOfLegacy(para.legacy);
            key = -1 - int(para.legacy);
        }
        // Margins and indent apply only outside lists; a paragraph outside a list also ends the
        // legacy list, so the next \pn paragraph starts numbering again.
        if (style == QTextListFormat::ListStyleUndefined) {
            bf.setLeftMargin(double(para.left) / kTwipsPerPixel);
            bf.setTextIndent(double(para.first) / kTwipsPerPixel);
            m_legacyList = nullptr;
        }
        bf.setRightMargin(double(para.right) / kTwipsPerPixel);
        m_cursor.setBlockFormat(bf);
        if (style == QTextListFormat::ListStyleUndefined)
            return;
        // Numbering goes on across other paragraphs for the same list; the older form of
        // numbering starts again after any paragraph outside the list.
        QTextList *list = key > 0 ? m_lists.value(key) : (m_legacyKey == key ? m_legacyList.data() : nullptr);
        if (list) {
            list->add(m_cursor.block());
        } else {
            QTextListFormat lf;
            lf.setStyle(style);
            // Qt indents list levels by step; level 0 gets indent 1.
            lf.setIndent(level + 1);
            list = m_cursor.createList(lf);
            if (key > 0) {
                m_lists.insert(key, list);
            } else {
                m_legacyList = list;
                m_legacyKey = key;
            }
        }
    }

    QTextCharFormat charFormat(const CharState &chr)
    {
        // Runs usually repeat the previous run's state, so the format built last is reused.
        if (m_haveFormat && chr == m_lastState)
            return m_lastFormat;
        QTextCharFormat f;
        // A font with an empty name is not applied; the document's default family stays.
        if (const Font *font = m_parser.font(chr.font); font && !font->name.isEmpty())
            f.setFontFamilies(QStringList{font->name});
        if (chr.halfPoints > 0)
            f.setFontPointSize(chr.halfPoints / 2.0);
        if (chr.bold)
            f.setFontWeight(QFont::Bold);
        if (chr.italic)
            f.setFontItalic(true);
        if (chr.underline)
            f.setFontUnderline(true);
        if (chr.strike)
            f.setFontStrikeOut(true);
        if (chr.valign == VAlign::Super)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (chr.valign == VAlign::Sub)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        const auto color = [this](int index) {
            // Index 0 is the automatic colour and out-of-range indexes give an invalid colour, so
            // the text keeps its default colour.
            return index > 0 && size_t(index) < m_parser.colors.size() ? m_parser.colors[index] : QColor();
        };
        if (const QColor c = color(chr.fg); c.isValid())
            f.setForeground(c);
        if (const QColor c = color(chr.bg); c.isValid())
            f.setBackground(c);
        // link is set only for an accepted target, so every anchor carries a checked href.
        if (chr.link >= 0 && size_t(chr.link) < m_parser.fields.size()) {
            f.setAnchor(true);
            f.setAnchorHref(m_parser.fields[chr.link].href);
        }
        m_lastState = chr;
        m_lastFormat = f;
        m_haveFormat = true;
        return f;
    }

    QTextDocument *m_doc;
    const Parser &m_parser;
    RtfLimits m_limits;
    QTextCursor m_cursor;
    QTextTable *m_table = nullptr;
    int m_row = 0;
    int m_col = 0;
    bool m_rowPending = false;
    bool m_cellPending = false;
    bool m_blockHasContent = false;
    QHash<qint64, QTextList *> m_lists;
    QPointer<QTextList> m_legacyList;
    qint64 m_legacyKey = 0;
    CharState m_lastState;
    QTextCharFormat m_lastFormat;
    bool m_haveFormat = false;
};

} // namespace

// Reads in two passes. The plain pass fills plain, or a scratch string, and checks the text; the
// document is changed only after it succeeds.
RtfReadResult parse(QStringView text, bool rawBytes, const RtfLimits &limits, QTextDocument *doc, QString *plain)
{
    // The plain pass also proves the text readable before the document is touched.
    QString scratch;
    {
        Parser parser(text, rawBytes, limits);
        PlainSink sink(plain ? plain : &scratch);
        const RtfReadResult r = parser.run(&sink);
        // A failure, or a call for plain text only, returns here with the document untouched.
        if (!r.ok || !doc)
            return r;
    }
    // A new parser, because run fills the font, colour, list and field tables as it goes.
    Parser parser(text, rawBytes, limits);
    const bool undo = doc->isUndoRedoEnabled();
    // With undo off, clearing and rebuilding add nothing to the undo stack; the caller's setting
    // is restored afterwards.
    doc->setUndoRedoEnabled(false);
    doc->clear();
    DocSink sink(doc, parser, limits);
    const RtfReadResult r = parser.run(&sink);
    doc->setUndoRedoEnabled(undo);
    // A freshly read document counts as unmodified.
    doc->setModified(false);
    return r;
}

} // namespace quorvel::rtfread
