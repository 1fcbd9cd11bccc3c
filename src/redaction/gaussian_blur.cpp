#include "redaction/gaussian_blur.h"

#include "platform/parallel_for.h"
#include "redaction/float_rows.h"
#include "redaction/scratch_floats.h"

#include <QColorSpace>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace zembra::GaussianBlur {
namespace {

// Kernels end where the Gaussian's tail no longer moves an 8-bit value.
constexpr double kRadiusInSigmas = 3.7;
constexpr double kMaxSigmaPerSize = 16.0;
// Below this sigma the kernel is short enough to convolve directly at full size.
constexpr double kGridFromSigma = 3.0;
// Prefilter and interpolation sigma in grid steps: what aliases through the decimation and
// what the interpolation leaves of the grid's spectrum stay under 1e-4 of the contrast.
constexpr double kResampleSigmaPerStep = 0.7;
// A sampled Gaussian narrower than this (in samples) no longer has the variance asked of it.
constexpr double kMinGridSigma = 0.8;

using FloatRows::Vec4;

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int ceilDiv(int a, int b) { return -floorDiv(-a, b); }
int radiusOf(double sigma) { return sigma > 0 ? std::max(1, int(std::ceil(kRadiusInSigmas * sigma))) : 0; }

// A normalised sampled Gaussian with prefix sums, so that the weight of every tap that
// falls past a border (and thus reads the border pixel) is one lookup.
struct Kernel {
    double sigma = 0;
    int radius = 0;
    std::vector<float> weights{1.0f};
    std::vector<double> prefix{0.0, 1.0};

    explicit Kernel(double s) : sigma(s)
    {
        if (!(sigma > 0))
            return;
        radius = radiusOf(sigma);
        std::vector<double> w(2 * radius + 1);
        double total = 0;
        for (int t = -radius; t <= radius; ++t)
            total += w[t + radius] = std::exp(-double(t) * t / (2 * sigma * sigma));
        weights.resize(w.size());
        prefix.assign(w.size() + 1, 0.0);
        for (size_t i = 0; i < w.size(); ++i) {
            weights[i] = float(w[i] / total);
            prefix[i + 1] = prefix[i] + w[i] / total;
        }
    }

    float at(int t) const { return t < -radius || t > radius ? 0.0f : weights[t + radius]; }
    // Total weight of the taps t in [a, b].
    float sum(int a, int b) const
    {
        a = std::max(a, -radius);
        b = std::min(b, radius);
        return a > b ? 0.0f : float(prefix[b + radius + 1] - prefix[a + radius]);
    }
    // Weight with which source index `i` of an n-long clamped line enters the output at `p`.
    float clampedWeight(int p, int i, int n) const
    {
        if (n == 1)
            return 1.0f;
        if (i == 0)
            return sum(-radius, -p);
        if (i == n - 1)
            return sum(n - 1 - p, radius);
        return at(i - p);
    }
};

// Interpolation from grid samples every `step` pixels back to pixels: for each phase of a
// pixel within its step, the weights of the grid samples around it (normalised per phase).
struct Resampler {
    int step = 1;
    std::vector<int> first;                 // offset of the first tap from the pixel's own grid sample
    std::vector<std::vector<float>> taps;

    Resampler(const Kernel& k, int s) : step(s), first(s), taps(s)
    {
        for (int phase = 0; phase < s; ++phase) {
            first[phase] = ceilDiv(phase - k.radius, s);
            double total = 0;
            std::vector<double> w;
            for (int j = first[phase]; j <= floorDiv(phase + k.radius, s); ++j) {
                const double d = phase - j * s;
                w.push_back(std::exp(-d * d / (2 * k.sigma * k.sigma)));
                total += w.back();
            }
            for (const double v : w)
                taps[phase].push_back(float(v / total));
        }
    }
};

template <int C>
struct Pixel;
template <>
struct Pixel<4> {
    Vec4 v = FloatRows::splat(0.0f);
    void add(float w, const float* p) { v += FloatRows::splat(w) * FloatRows::load(p); }
    void store(float* out) const { FloatRows::store(out, v); }
};
template <>
struct Pixel<1> {
    float v = 0.0f;
    void add(float w, const float* p) { v += w * *p; }
    void store(float* out) const { *out = v; }
};

// out = Σ_t k(t) · src(clamp(p + t, 0, n - 1)); src(i) points at C floats.
template <int C, typename Src>
void convolveAt(const Kernel& k, int p, int n, Src src, float* out)
{
    Pixel<C> acc;
    if (n == 1) {
        std::copy_n(src(0), C, out);
        return;
    }
    const int r = k.radius;
    if (p - r <= 0)
        acc.add(k.sum(-r, -p), src(0));
    const int t0 = std::max(-r, -p + 1);
    const int t1 = std::min(r, n - 2 - p);
    for (int t = t0; t <= t1; ++t)
        acc.add(k.weights[t + r], src(p + t));
    if (p + r >= n - 1)
        acc.add(k.sum(n - 1 - p, r), src(n - 1));
    acc.store(out);
}

// Columns x0 .. x0 + count - 1 of row y as floats, premultiplied.
template <int C>
void fetchRow(const Picture& p, int y, int x0, int count, float* out)
{
    FloatRows::toFloats(out, p.pixels + (y - p.top) * p.stride + qsizetype(x0 - p.left) * C, count * C);
    if (C != 4 || p.straightAlpha < 0)
        return;
    const int a = p.straightAlpha;
    for (int i = 0; i < count; ++i) {
        float* px = out + i * 4;
        const float f = px[a] / 255.0f;
        for (int c = 0; c < 4; ++c)
            px[c] = c == a ? px[c] : px[c] * f;
    }
}

// The row kernels below are built twice, for any x86-64 and for AVX2, and the program picks
// one when it starts: on eight floats at a time they do half the work per pixel.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define WIDE_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WIDE_KERNEL
#endif

// The helpers are always inlined into the kernels, so their vector returns never cross a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
typedef float Vec8 __attribute__((vector_size(32)));
__attribute__((always_inline)) inline Vec8 load8(const float* p)
{
    Vec8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
__attribute__((always_inline)) inline void store8(float* p, Vec8 v) { std::memcpy(p, &v, sizeof v); }
__attribute__((always_inline)) inline Vec8 splat8(float f) { return Vec8{f, f, f, f, f, f, f, f}; }
#pragma GCC diagnostic pop

// out[i] = Σ_t half[|t|] · in[i + t·stride] for i in [0, count), t in [-r, r]: a symmetric
// kernel along a row whose pixels lie `stride` floats apart; `in` reaches r pixels either
// side. Accumulated in registers, so each output is written once however many taps it has.
WIDE_KERNEL void convolveAlong(const float* half, int r, const float* __restrict in, float* __restrict out, int count,
                               int stride)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        Vec8 a = splat8(half[0]) * load8(in + i), b = splat8(half[0]) * load8(in + i + 8);
        for (int t = 1; t <= r; ++t) {
            const Vec8 w = splat8(half[t]);
            a += w * (load8(in + i - t * stride) + load8(in + i + t * stride));
            b += w * (load8(in + i + 8 - t * stride) + load8(in + i + 8 + t * stride));
        }
        store8(out + i, a);
        store8(out + i + 8, b);
    }
    for (; i < count; ++i) {
        float v = half[0] * in[i];
        for (int t = 1; t <= r; ++t)
            v += half[t] * (in[i - t * stride] + in[i + t * stride]);
        out[i] = v;
    }
}

// out[i] = Σ_t half[|t|] · mid[t][i]: the same kernel down a column of rows (mid[-r] … mid[r]),
// `count` floats across, thirty-two at a time in registers.
WIDE_KERNEL void convolveDown(const float* half, int r, const float* const* mid, float* __restrict out, int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const Vec8 w0 = splat8(half[0]);
        Vec8 a = w0 * load8(mid[0] + i), b = w0 * load8(mid[0] + i + 8), c = w0 * load8(mid[0] + i + 16),
             d = w0 * load8(mid[0] + i + 24);
        for (int t = 1; t <= r; ++t) {
            const Vec8 w = splat8(half[t]);
            const float* up = mid[-t] + i;
            const float* down = mid[t] + i;
            a += w * (load8(up) + load8(down));
            b += w * (load8(up + 8) + load8(down + 8));
            c += w * (load8(up + 16) + load8(down + 16));
            d += w * (load8(up + 24) + load8(down + 24));
        }
        store8(out + i, a);
        store8(out + i + 8, b);
        store8(out + i + 16, c);
        store8(out + i + 24, d);
    }
    for (; i < count; ++i) {
        float v = half[0] * mid[0][i];
        for (int t = 1; t <= r; ++t)
            v += half[t] * (mid[-t][i] + mid[t][i]);
        out[i] = v;
    }
}

// out[i] = Σ_k weights[k] · rows[k][i] over `count` floats, thirty-two at a time in registers.
WIDE_KERNEL void sumRows(const float* const* rows, const float* weights, int n, float* __restrict out, int count)
{
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        Vec8 a = splat8(0.0f), b = a, c = a, d = a;
        for (int k = 0; k < n; ++k) {
            const Vec8 w = splat8(weights[k]);
            const float* row = rows[k] + i;
            a += w * load8(row);
            b += w * load8(row + 8);
            c += w * load8(row + 16);
            d += w * load8(row + 24);
        }
        store8(out + i, a);
        store8(out + i + 8, b);
        store8(out + i + 16, c);
        store8(out + i + 24, d);
    }
    for (; i < count; ++i) {
        float v = 0;
        for (int k = 0; k < n; ++k)
            v += weights[k] * rows[k][i];
        out[i] = v;
    }
}

// dst += w · src over `count` floats.
WIDE_KERNEL void addScaled(float* __restrict dst, const float* __restrict src, float w, int count)
{
    const Vec8 wv = splat8(w);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store8(dst + i, load8(dst + i) + wv * load8(src + i));
    for (; i < count; ++i)
        dst[i] += w * src[i];
}

// Small sigmas: a separable convolution at full size, in bands of output rows. Each band
// blurs across the rows it reads (each extended by its border pixels), then down them.
template <int C>
void blurDirect(const Picture& p, const Kernel& k, const QRect& region, const RowSink& sink)
{
    const int r = k.radius;
    const int rx0 = region.left(), rx1 = region.right(), ry0 = region.top(), ry1 = region.bottom();
    const int rw = rx1 - rx0 + 1;
    const int cx0 = std::max(0, rx0 - r), cx1 = std::min(p.width - 1, rx1 + r);
    parallelFor(ry1 - ry0 + 1, 32, [&](int begin, int end) {
        const int b0 = ry0 + begin, b1 = ry0 + end - 1;
        const size_t across = size_t(rw) * C;
        // The rows blurred across so far, in a ring just deep enough for the kernel: a band
        // streams through the cache instead of holding all its rows at once.
        const int depth = 2 * r + 2;
        ScratchFloats padded(ScratchFloats::Use::line, size_t(rw + 2 * r) * C);
        ScratchFloats ring(ScratchFloats::Use::rows, size_t(depth) * across);
        ScratchFloats out(ScratchFloats::Use::rowsOut, across);
        const auto slot = [&](int y) { return ring.data() + size_t(y % depth) * across; };
        float* column0 = padded.data() + size_t(r) * C;  // column x at column0 + (x - rx0) · C
        std::vector<const float*> taps(size_t(2 * r + 1));
        for (int y = b0, ready = std::max(0, b0 - r) - 1; y <= b1; ++y) {
            for (const int need = std::min(p.height - 1, y + r); ready < need;) {
                ++ready;
                fetchRow<C>(p, ready, cx0, cx1 - cx0 + 1, column0 + (cx0 - rx0) * C);
                for (int x = rx0 - r; x < cx0; ++x)
                    std::copy_n(column0 + (cx0 - rx0) * C, C, column0 + (x - rx0) * C);
                for (int x = cx1 + 1; x <= rx1 + r; ++x)
                    std::copy_n(column0 + (cx1 - rx0) * C, C, column0 + (x - rx0) * C);
                convolveAlong(k.weights.data() + r, r, column0, slot(ready), int(across), C);
            }
            for (int t = -r; t <= r; ++t)
                taps[size_t(t + r)] = slot(std::clamp(y + t, 0, p.height - 1));
            convolveDown(k.weights.data() + r, r, taps.data() + r, out.data(), int(across));
            sink(y, out.data());
        }
    });
}

// Larger sigmas: decimated by a step near sigma. The prefilter runs as rows stream past
// (each source row converted once and added into the few grid rows it reaches), the grid is
// blurred with what variance is left, and the interpolation widens grid rows to pixels.
// How a blur on the reduced grid is laid out for one region.
struct GridPlan {
    int s;
    double resample;
    double gridSigma;
    // Samples the interpolation reads (i*), the wider range the grid blur reads for them (g*),
    // and the source columns and rows the prefilter reaches for those (c*).
    int ix0, ix1, iy0, iy1, gx0, gx1, gy0, gy1, cx0, cx1, cy0, cy1;

    GridPlan(double sigma, const QRect& region, int W, int H) : s(int(std::floor(sigma)))
    {
        resample = kResampleSigmaPerStep * s;
        double gridVariance = (sigma * sigma - 2 * resample * resample) / (double(s) * s);
        if (gridVariance < kMinGridSigma * kMinGridSigma) {
            resample = sigma / std::sqrt(2.0);
            gridVariance = 0;
        }
        gridSigma = std::sqrt(gridVariance);
        const int rp = radiusOf(resample), rg = radiusOf(gridSigma);
        // Grid sample j sits at pixel j·s. Past jMin/jMax every sample equals the one at the
        // limit (all prefilter taps read the border), so clamping the grid there is exact.
        const int jMinX = -ceilDiv(rp, s), jMaxX = ceilDiv(W - 1 + rp, s);
        const int jMinY = -ceilDiv(rp, s), jMaxY = ceilDiv(H - 1 + rp, s);
        ix0 = std::max(floorDiv(region.left() - rp, s), jMinX);
        ix1 = std::min(ceilDiv(region.right() + rp, s), jMaxX);
        iy0 = std::max(floorDiv(region.top() - rp, s), jMinY);
        iy1 = std::min(ceilDiv(region.bottom() + rp, s), jMaxY);
        gx0 = std::max(ix0 - rg, jMinX), gx1 = std::min(ix1 + rg, jMaxX);
        gy0 = std::max(iy0 - rg, jMinY), gy1 = std::min(iy1 + rg, jMaxY);
        cx0 = std::clamp(gx0 * s - rp, 0, W - 1), cx1 = std::clamp(gx1 * s + rp, 0, W - 1);
        cy0 = std::clamp(gy0 * s - rp, 0, H - 1), cy1 = std::clamp(gy1 * s + rp, 0, H - 1);
    }
};

// Larger sigmas: decimated by a step near sigma. The prefilter runs as rows stream past
// (each source row converted once and added into the few grid rows it reaches), the grid is
// blurred with what variance is left, and the interpolation widens grid rows to pixels.
template <int C>
void blurOnGrid(const Picture& p, double sigma, const QRect& region, const RowSink& sink)
{
    const int W = p.width, H = p.height;
    const GridPlan plan(sigma, region, W, H);
    const int s = plan.s;
    const Kernel pre(plan.resample);  // prefilter and interpolation alike
    const Kernel grid(plan.gridSigma);
    const Resampler back(pre, s);
    const int rp = pre.radius, rg = grid.radius;
    const int rx0 = region.left(), rx1 = region.right(), ry0 = region.top(), ry1 = region.bottom();
    const int rw = rx1 - rx0 + 1;
    const int ix0 = plan.ix0, ix1 = plan.ix1, iy0 = plan.iy0, iy1 = plan.iy1;
    const int gx0 = plan.gx0, gy0 = plan.gy0;
    const int nx = plan.gx1 - gx0 + 1, ny = plan.gy1 - gy0 + 1;
    const int mx = ix1 - ix0 + 1, my = iy1 - iy0 + 1;
    const int cx0 = plan.cx0, cw = plan.cx1 - plan.cx0 + 1;

    // 1. Prefilter into the grid, in runs of grid rows. A ring of accumulating rows holds the
    //    grid rows still receiving source rows; a finished one is filtered across into the grid.
    ScratchFloats samples(ScratchFloats::Use::grid, size_t(ny) * nx * C);
    const int ring = 2 * ceilDiv(rp, s) + 3;
    parallelFor(ny, 8, [&](int begin, int end) {
        const int ja = gy0 + begin, jb = gy0 + end - 1;
        ScratchFloats line(ScratchFloats::Use::line, size_t(cw) * C);
        ScratchFloats pending(ScratchFloats::Use::ring, size_t(ring) * cw * C);
        std::fill_n(pending.data(), size_t(ring) * cw * C, 0.0f);
        const auto slot = [&](int j) { return pending.data() + size_t(((j % ring) + ring) % ring) * cw * C; };
        const int yA = std::clamp(ja * s - rp, 0, H - 1), yB = std::clamp(jb * s + rp, 0, H - 1);
        int next = ja;
        for (int y = yA; y <= yB; ++y) {
            fetchRow<C>(p, y, cx0, cw, line.data());
            const int jlo = std::max(ja, y == 0 ? ja : ceilDiv(y - rp, s));
            const int jhi = std::min(jb, y == H - 1 ? jb : floorDiv(y + rp, s));
            for (int j = jlo; j <= jhi; ++j) {
                const float w = pre.clampedWeight(j * s, y, H);
                if (w != 0.0f)
                    addScaled(slot(j), line.data(), w, cw * C);
            }
            for (; next <= jb && (next * s + rp <= y || y == yB); ++next) {
                float* row = slot(next);
                float* out = samples.data() + size_t(next - gy0) * nx * C;
                for (int i = 0; i < nx; ++i)
                    convolveAt<C>(pre, (gx0 + i) * s, W, [&](int x) { return row + size_t(x - cx0) * C; },
                                  out + size_t(i) * C);
                std::fill_n(row, size_t(cw) * C, 0.0f);
            }
        }
    });

    // 2. The rest of the variance on the grid: across, then down.
    ScratchFloats smooth(ScratchFloats::Use::gridSmooth, size_t(my) * mx * C);
    if (rg == 0) {
        for (int j = 0; j < my; ++j)
            std::copy_n(samples.data() + (size_t(iy0 - gy0 + j) * nx + (ix0 - gx0)) * C, size_t(mx) * C,
                        smooth.data() + size_t(j) * mx * C);
    } else {
        ScratchFloats across(ScratchFloats::Use::gridAcross, size_t(ny) * mx * C);
        parallelFor(ny, 16, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                const float* row = samples.data() + size_t(j) * nx * C;
                for (int i = ix0; i <= ix1; ++i)
                    convolveAt<C>(grid, i - gx0, nx, [&](int x) { return row + size_t(x) * C; },
                                  across.data() + (size_t(j) * mx + (i - ix0)) * C);
            }
        });
        parallelFor(my, 16, [&](int begin, int end) {
            std::vector<const float*> rows;
            std::vector<float> weights;
            for (int j = begin; j < end; ++j) {
                rows.clear();
                weights.clear();
                const int at = iy0 + j - gy0;
                for (int y = std::max(0, at - rg); y <= std::min(ny - 1, at + rg); ++y) {
                    const float w = grid.clampedWeight(at, y, ny);
                    if (w != 0.0f) {
                        rows.push_back(across.data() + size_t(y) * mx * C);
                        weights.push_back(w);
                    }
                }
                sumRows(rows.data(), weights.data(), int(rows.size()), smooth.data() + size_t(j) * mx * C, mx * C);
            }
        });
    }

    // 3. Back to pixels in bands of region rows: the grid rows a band reads widened once,
    //    every region row a weighted sum of a few widened rows.
    // Where each region column starts reading its grid row, and with which taps: worked out
    // once, not per row (a division per pixel costs more than its taps).
    struct Column {
        int first;  // grid sample of the first tap, relative to ix0
        const std::vector<float>* taps;
        bool clamped;  // some tap falls past the samples kept
    };
    std::vector<Column> columns(static_cast<size_t>(rw));
    for (int x = rx0; x <= rx1; ++x) {
        const int phase = x % s;
        const int first = x / s + back.first[phase];
        const std::vector<float>& taps = back.taps[phase];
        columns[size_t(x - rx0)] = {first - ix0, &taps, first < ix0 || first + int(taps.size()) - 1 > ix1};
    }
    size_t mostTaps = 0;
    for (const std::vector<float>& taps : back.taps)
        mostTaps = std::max(mostTaps, taps.size());
    parallelFor(ry1 - ry0 + 1, 32, [&](int begin, int end) {
        const int b0 = ry0 + begin, b1 = ry0 + end - 1;
        // Grid rows widened to pixels as the band's rows reach them, in a ring as deep as the
        // interpolation reads.
        const int depth = int(mostTaps) + 2;
        ScratchFloats ring(ScratchFloats::Use::rows, size_t(depth) * rw * C);
        const auto slot = [&](int j) { return ring.data() + size_t(((j % depth) + depth) % depth) * rw * C; };
        const auto widen = [&](int j) {
            const float* row = smooth.data() + size_t(j - iy0) * mx * C;
            float* target = slot(j);
            for (int x = 0; x < rw; ++x) {
                const Column& column = columns[size_t(x)];
                const std::vector<float>& w = *column.taps;
                const int n = int(w.size());
                Pixel<C> acc;
                if (!column.clamped) {
                    const float* at = row + size_t(column.first) * C;
                    for (int k = 0; k < n; ++k)
                        acc.add(w[size_t(k)], at + size_t(k) * C);
                } else {
                    for (int k = 0; k < n; ++k)
                        acc.add(w[size_t(k)], row + size_t(std::clamp(column.first + k, 0, mx - 1)) * C);
                }
                acc.store(target + size_t(x) * C);
            }
        };
        ScratchFloats out(ScratchFloats::Use::rowsOut, size_t(rw) * C);
        std::vector<const float*> rows;
        int ready = INT_MIN;  // the last grid row widened
        for (int y = b0; y <= b1; ++y) {
            const int phase = y % s;
            const int base = y / s + back.first[phase];
            const std::vector<float>& w = back.taps[phase];
            const int lo = std::clamp(base, iy0, iy1), hi = std::clamp(base + int(w.size()) - 1, iy0, iy1);
            for (int j = std::max(lo, ready == INT_MIN ? lo : ready + 1); j <= hi; ++j)
                widen(j);
            ready = std::max(ready, hi);
            rows.resize(w.size());
            for (size_t k = 0; k < w.size(); ++k)
                rows[k] = slot(std::clamp(base + int(k), iy0, iy1));
            sumRows(rows.data(), w.data(), int(w.size()), out.data(), rw * C);
            sink(y, out.data());
        }
    });
}

}  // namespace

double effectiveSigma(double sigma, int width, int height)
{
    if (!(sigma > 0))
        return 0.0;
    return std::min(sigma, kMaxSigmaPerSize * std::max({width, height, 1}));
}

QRect readArea(const QRect& region, double sigma, int width, int height)
{
    const QRect area = region.intersected(QRect(0, 0, width, height));
    if (area.isEmpty())
        return {};
    const double s = effectiveSigma(sigma, width, height);
    if (s < kGridFromSigma) {
        const int r = radiusOf(s);
        return area.adjusted(-r, -r, r, r).intersected(QRect(0, 0, width, height));
    }
    const GridPlan plan(s, area, width, height);
    return QRect(QPoint(plan.cx0, plan.cy0), QPoint(plan.cx1, plan.cy1));
}

void blur(const Picture& picture, double sigma, const QRect& region, const RowSink& sink)
{
    const QRect area = region.intersected(QRect(0, 0, picture.width, picture.height));
    if (area.isEmpty() || picture.pixels == nullptr || (picture.channels != 1 && picture.channels != 4))
        return;
    const double s = effectiveSigma(sigma, picture.width, picture.height);
    const bool direct = s < kGridFromSigma;
    if (picture.channels == 4) {
        if (direct)
            blurDirect<4>(picture, Kernel(s), area, sink);
        else
            blurOnGrid<4>(picture, s, area, sink);
    } else {
        if (direct)
            blurDirect<1>(picture, Kernel(s), area, sink);
        else
            blurOnGrid<1>(picture, s, area, sink);
    }
}

bool readsBeforeWriting(double sigma, int width, int height)
{
    return effectiveSigma(sigma, width, height) >= kGridFromSigma;
}

void blur(const uchar* pixels, qsizetype stride, int width, int height, int channels, double sigma,
          const QRect& region, const RowSink& sink)
{
    blur(Picture{pixels, stride, width, height, channels, -1}, sigma, region, sink);
}

QImage blurred(const QImage& image, double sigma)
{
    if (image.isNull())
        return {};
    QImage source = image;
    if (image.depth() != 32 || image.format() == QImage::Format_ARGB32)
        source = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    QImage result(source.size(), source.format());
    if (result.isNull())
        return {};
    result.setColorSpace(source.colorSpace());
    // Row pointers taken here, once: pool threads must not call the detaching scanLine().
    uchar* const bits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    const int count = source.width() * 4;
    blur(source.constBits(), source.bytesPerLine(), source.width(), source.height(), 4, sigma, source.rect(),
         [&](int y, const float* values) {
             uchar* row = bits + y * stride;
             for (int i = 0; i < count; ++i)
                 row[i] = FloatRows::roundedByte(values[i]);
         });
    return result;
}

}  // namespace zembra::GaussianBlur
