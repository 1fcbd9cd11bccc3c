#pragma once

#include <cstddef>

namespace zembra {

// The first occurrence of `needle` (m bytes, m >= 1) in `haystack` (n bytes), or null. Compares
// the needle's first and last bytes with 16 positions at a time and checks only where both
// agree, which reads typical text several times faster than a general search.
const char* findSubstring(const char* haystack, size_t n, const char* needle, size_t m);

}  // namespace zembra
