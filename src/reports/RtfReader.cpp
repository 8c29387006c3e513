/*
 * Reduces RTF to plain text in one left-to-right pass over the characters. A stack of flags, one
 * per open brace group, says whether text in the current group is dropped. Control words add
 * newlines, tabs and Unicode characters, while destination groups such as the font and colour
 * tables, pictures, headers and footers are skipped whole. The result is trimmed.
 */
#include "reports/RtfReader.h"

#include <QStringList>
#include <QVector>

namespace quorvel::reports {

QString rtfToPlainText(const QString &rtf)
{
    QString out;
    // The base entry is never popped, so unbalanced closing braces are ignored; a new group
    // inherits its parent's flag, so a skipped group hides everything nested inside it.
    QVector<bool> skip{false};
    int i = 0;
    const int n = rtf.size();
    while (i < n) {
        const QChar c = rtf[i];
        if (c == QLatin1Char('{')) {
            skip.append(skip.last());
            ++i;
        } else if (c == QLatin1Char('}')) {
            if (skip.size() > 1)
                skip.removeLast();
            ++i;
        } else if (c == QLatin1Char('\\')) {
            ++i;
            if (i >= n)
                break;
            const QChar d = rtf[i];
            // An escaped backslash or brace is a literal character.
            if (d == QLatin1Char('\\') || d == QLatin1Char('{') || d == QLatin1Char('}')) {
                if (!skip.last())
                    out += d;
                ++i;
            } else if (d == QLatin1Char('\'')) {
                // \'hh is one byte in two hex digits: 0x80 becomes U+20AC and every other byte the
                // code point of the same value. Adding 3 to i steps over the quote and both
                // digits.
                const int code = rtf.mid(i + 1, 2).toInt(nullptr, 16);
                if (!skip.last())
                    out += code == 0x80 ? QChar(0x20AC) : QChar(code);
                i += 3;
            } else if (d == QLatin1Char('*')) {
                skip.last() = true;
                ++i;
            } else if (d.isLetter()) {
                int j = i;
                while (j < n && rtf[j].isLetter())
                    ++j;
                const QString word = rtf.mid(i, j - i);
                QString num;
                // An optional numeric parameter, possibly negative, and one delimiting space
                // belong to the control word and are consumed with it.
                if (j < n && (rtf[j] == QLatin1Char('-') || rtf[j].isDigit())) {
                    int k = j + 1;
                    while (k < n && rtf[k].isDigit())
                        ++k;
                    num = rtf.mid(j, k - j);
                    j = k;
                }
                if (j < n && rtf[j] == QLatin1Char(' '))
                    ++j;
                static const QStringList destinations = {QStringLiteral("fonttbl"),    QStringLiteral("colortbl"),
                                                         QStringLiteral("stylesheet"), QStringLiteral("info"),
                                                         QStringLiteral("pict"),       QStringLiteral("header"),
                                                         QStringLiteral("footer")};
                if (destinations.contains(word))
                    skip.last() = true;
                else if (!skip.last()) {
                    if (word == QLatin1String("par") || word == QLatin1String("line"))
                        out += QLatin1Char('\n');
                    else if (word == QLatin1String("tab"))
                        out += QLatin1Char('\t');
                    else if (word == QLatin1String("u") && !num.isEmpty()) {
                        out += QChar(ushort(num.toInt()));
                        if (j < n && rtf[j] == QLatin1Char('?'))
                            ++j;
                    }
                }
                i = j;
            } else {
                // Any other control symbol is dropped.
                ++i;
            }
        } else {
            // Raw line breaks are not text in RTF; paragraphs come only from \par and \line.
            if (!skip.last() && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
                out += c;
            ++i;
        }
    }
    return out.trimmed();
}

} // namespace quorvel::reports
