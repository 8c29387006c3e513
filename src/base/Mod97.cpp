#include "Mod97.h"

namespace quorvel {

int mod97Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 10;
    return -1;
}

int mod97(QStringView alnum, int start)
{
    // The digits are gathered in 64 bits and reduced only before they could overflow: a division
    // a character costs more than the rest of checking an IBAN.
    quint64 acc = quint64(start);
    for (QChar c : alnum) {
        const int v = mod97Value(c);
        if (v < 0)
            return -1;
        acc = v >= 10 ? acc * 100 + quint64(v) : acc * 10 + quint64(v);
        if (acc >= (quint64(1) << 56))
            acc %= 97;
    }
    return int(acc % 97);
}

} // namespace quorvel
