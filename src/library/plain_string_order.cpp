#include "library/plain_string_order.h"

#include <algorithm>

namespace zembra {
namespace {

// Moves surrogates above U+E000..U+FFFF so that comparing UTF-16 units orders by code point.
char16_t codePointOrderUnit(char16_t c) noexcept
{
    if (c >= 0xD800) {
        if (c >= 0xE000)
            return static_cast<char16_t>(c - 0x800);
        return static_cast<char16_t>(c + 0x2000);
    }
    return c;
}

}  // namespace

bool plainLess(QStringView a, QStringView b) noexcept
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointOrderUnit(x) < codePointOrderUnit(y);
    }
    return a.size() < b.size();
}

}  // namespace zembra
