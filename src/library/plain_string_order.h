#pragma once

#include <QStringView>

namespace zembra {

// Plain string order: by Unicode code point, case-sensitive, so "Zeta" < "alpha" and
// characters beyond the BMP sort after U+FFFF (UTF-16 unit order alone would not).
bool plainLess(QStringView a, QStringView b) noexcept;

}  // namespace zembra
