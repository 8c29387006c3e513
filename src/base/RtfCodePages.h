// Windows code pages as RTF uses them: the document's \ansicpg and the fonts' \fcharset.
#pragma once

namespace quorvel {

// True for the single-byte code pages the RTF reader can decode.
bool rtfCodePageKnown(int codePage);
// The character a byte stands for in a code page; an unknown code page reads as 1252.
char16_t rtfCodePageChar(int codePage, unsigned char byte);
// The WIN1252 byte of a character, or -1 when WIN1252 has none.
int rtfEncode1252(char32_t c);
// The code page a font's \fcharset selects; 0 when it leaves the document's code page in force.
int rtfCodePageForCharset(int charset);

} // namespace quorvel
