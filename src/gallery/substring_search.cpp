/*
 * Finds the first occurrence of a byte string using vector compares. At load time it chooses
 * between 32-wide AVX2 and 16-wide SSE scanning, and empty or one-byte needles bypass both.
 */
#include "gallery/substring_search.h"

#include <cstring>
#include <immintrin.h>

namespace zembra {
namespace {

// From position i on, 16 positions at a time: compares the needle's first and last bytes and
// checks only where both agree.
const char* findFrom(const char* haystack, size_t i, size_t positions, const char* needle, size_t m)
{
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    // With i + 16 <= n - m + 1, the second load ends at byte i + m + 14, at most n - 1, so both
    // loads stay inside the n bytes.
    for (; i + 16 <= positions; i += 16) {
        const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i));
        const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(first, atFirst), _mm_cmpeq_epi8(last, atLast))));
        while (mask != 0) {
            // Each set bit is a start where the first and last bytes agree. Only the m - 2 middle
            // bytes remain to compare, which is none when m is 2.
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(haystack + i + bit + 1, needle + 1, m - 2) == 0)
                return haystack + i + bit;
            // Clearing the lowest set bit tries candidates from left to right, so the earliest
            // match is the one returned.
            mask &= mask - 1;
        }
    }
    // Fewer than 16 starts remain, and each is checked on its own against all needle bytes after
    // the first.
    for (; i < positions; ++i) {
        if (haystack[i] == needle[0] && std::memcmp(haystack + i + 1, needle + 1, m - 1) == 0)
            return haystack + i;
    }
    return nullptr;
}

// The same, 32 positions at a time while they last: the short queries of a word's first keys
// read nearly all the library's text.
__attribute__((target("avx2"))) const char* findWide(const char* haystack, size_t positions, const char* needle,
                                                     size_t m)
{
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[m - 1]);
    size_t i = 0;
    for (; i + 32 <= positions; i += 32) {
        const __m256i atFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i));
        const __m256i atLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i + m - 1));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, atFirst), _mm256_cmpeq_epi8(last, atLast))));
        while (mask != 0) {
            const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(haystack + i + bit + 1, needle + 1, m - 2) == 0)
                return haystack + i + bit;
            mask &= mask - 1;
        }
    }
    // Leftover starts, fewer than 32, go to the 16-wide loop and then to the byte loop.
    return findFrom(haystack, i, positions, needle, m);
}

// Tested once at load, so each search picks its path without querying the CPU again.
const bool wide = __builtin_cpu_supports("avx2");

}  // namespace

const char* findSubstring(const char* haystack, size_t n, const char* needle, size_t m)
{
    if (m == 0 || m > n)
        return m == 0 ? haystack : nullptr;
    if (m == 1)
        return static_cast<const char*>(std::memchr(haystack, needle[0], n));
    // Example: n = 10, m = 3 gives starts 0 through 7. That is too few for a vector block, so only
    // the byte loop runs.
    const size_t positions = n - m + 1;  // where a match may start
    return wide ? findWide(haystack, positions, needle, m) : findFrom(haystack, 0, positions, needle, m);
}

}  // namespace zembra
