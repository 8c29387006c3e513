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
    int r = start;
    for (QChar c : alnum) {
        const int v = mod97Value(c);
        if (v < 0)
            return -1;
        r = (v >= 10 ? r * 100 + v : r * 10 + v) % 97;
    }
    return r;
}

} // namespace quorvel
