/*
 * Row kernels that work on four floats at a time using GCC vector types, each ending with a scalar
 * tail for counts that are not a multiple of four. load and store go through memcpy, so the
 * pointers need no alignment. toFloats widens bytes to floats, and storeBytes and roundedByte
 * round floats back to bytes, clamped at 255.
 */
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Row kernels of the blur and the blends, written on 4-float vectors so that they stay
// vectorised whatever the optimisation level (plain loops are not at -O2).
namespace zembra::FloatRows {

// GCC vector extension: +, − and · act on each element.
typedef float Vec4 __attribute__((vector_size(16)));
typedef int Int4 __attribute__((vector_size(16)));
typedef uchar Byte4 __attribute__((vector_size(4)));

inline Vec4 load(const float* p)
{
    Vec4 v;
    // memcpy rather than a pointer cast, so p may be unaligned and no aliasing rule is broken.
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, Vec4 v) { std::memcpy(p, &v, sizeof v); }
inline Vec4 splat(float f) { return Vec4{f, f, f, f}; }

// dst += w · src
inline void axpy(float* __restrict dst, const float* __restrict src, float w, int count)
{
    const Vec4 wv = splat(w);
    int i = 0;
    // Example: with count 10, elements 0 to 7 are done as vectors and 8 and 9 by the scalar loop.
    for (; i + 4 <= count; i += 4)
        store(dst + i, load(dst + i) + wv * load(src + i));
    for (; i < count; ++i)
        dst[i] += w * src[i];
}

// dst = a + w · (b − a)
inline void lerp(float* __restrict dst, const float* __restrict a, const float* __restrict b, float w, int count)
{
    const Vec4 wv = splat(w);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const Vec4 av = load(a + i);
        store(dst + i, av + wv * (load(b + i) - av));
    }
    for (; i < count; ++i)
        dst[i] = a[i] + w * (b[i] - a[i]);
}

inline Vec4 loadBytes(const uchar* p)
{
    Byte4 b;
    std::memcpy(&b, p, sizeof b);
    // Each byte becomes a float from 0 to 255.
    return __builtin_convertvector(b, Vec4);
}

// Rounds values known to be at least −0.5 to bytes.
inline void storeBytes(uchar* p, Vec4 v)
{
    // Adding 0.5 and then truncating rounds to nearest, and inputs of at least −0.5 never truncate
    // below 0. The clamp keeps the plain path's int-to-byte narrowing from wrapping, so 300 does
    // not become 44.
    v += splat(0.5f);
    v = v < splat(255.0f) ? v : splat(255.0f);
#ifdef __SSE2__
    const __m128i n = _mm_cvttps_epi32(reinterpret_cast<__m128>(v));
    // Narrows to 16 bits and then to unsigned bytes with saturation; the low 32 bits hold the four
    // bytes in order.
    const int word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(n, n), _mm_setzero_si128()));
    std::memcpy(p, &word, 4);
#else
    const Byte4 b = __builtin_convertvector(__builtin_convertvector(v, Int4), Byte4);
    std::memcpy(p, &b, sizeof b);
#endif
}
// The same rounding for one value: 12.4 gives 12 and 12.5 gives 13.
inline uchar roundedByte(float v) { return uchar(int(std::min(v + 0.5f, 255.0f))); }

inline void toFloats(float* __restrict dst, const uchar* __restrict src, int count)
{
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // Sixteen bytes per step, widened to 16 and then 32 bits by interleaving with zero, then
    // converted to floats.
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        _mm_storeu_ps(dst + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
        _mm_storeu_ps(dst + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
        _mm_storeu_ps(dst + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
        _mm_storeu_ps(dst + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
    }
#endif
    // Example: count 23 with SSE2 runs one block of 16, one group of 4, then 3 single bytes.
    for (; i + 4 <= count; i += 4)
        store(dst + i, loadBytes(src + i));
    for (; i < count; ++i)
        dst[i] = src[i];
}

}  // namespace zembra::FloatRows
