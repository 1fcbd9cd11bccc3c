#include "gallery/substring_search.h"

#include <cstring>
#include <emmintrin.h>

namespace zembra {

const char* findSubstring(const char* haystack, size_t n, const char* needle, size_t m)
{
    if (m == 0 || m > n)
        return m == 0 ? haystack : nullptr;
    if (m == 1)
        return static_cast<const char*>(std::memchr(haystack, needle[0], n));

    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    const size_t positions = n - m + 1;  // where a match may start
    size_t i = 0;
    for (; i + 16 <= positions; i += 16) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, atFirst), _mm_cmpeq_epi8(last, atLast))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(haystack + i + bit + 1, needle + 1, m - 2) == 0)
                return haystack + i + bit;
            mask &= mask - 1;
        }
    }
    for (; i < positions; ++i) {
        if (haystack[i] == needle[0] && std::memcmp(haystack + i + 1, needle + 1, m - 1) == 0)
            return haystack + i;
    }
    return nullptr;
}

}  // namespace zembra
