#include "redaction/gaussian_blur.h"

#include "redaction/float_rows.h"

#include <QColorSpace>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <vector>

namespace zembra::GaussianBlur {
namespace {

// Sigma over decimation step: keeps what is blurred on the small grid wide enough (about
// three grid steps) for bilinear interpolation to stay well under one grey level.
constexpr double kSigmaPerStep = 3.0;
// Prefilter sigma in steps: removes what would alias into the passband before decimating.
constexpr double kPrefilterPerStep = 0.8;
// Kernels end where the Gaussian's tail no longer moves an 8-bit value.
constexpr double kRadiusInSigmas = 3.7;
constexpr double kMaxSigmaPerSize = 16.0;

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int ceilDiv(int a, int b) { return -floorDiv(-a, b); }

// A normalised sampled Gaussian with prefix sums, so that the weight of every tap that
// falls past a border (and thus reads the border pixel) is one lookup.
struct Kernel {
    int radius = 0;
    std::vector<float> weights{1.0f};
    std::vector<double> prefix{0.0, 1.0};

    explicit Kernel(double sigma)
    {
        if (!(sigma > 0))
            return;
        radius = std::max(1, int(std::ceil(kRadiusInSigmas * sigma)));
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

// out[0..C) = Σ_t k(t) · src(clamp(p + t, 0, n - 1)); src(i) points at C floats.
template <int C, typename Src>
void convolveAt(const Kernel& k, int p, int n, Src src, float* out)
{
    float acc[C] = {};
    if (n == 1) {
        std::copy_n(src(0), C, out);
        return;
    }
    const int r = k.radius;
    if (p - r <= 0) {
        const float w = k.sum(-r, -p);
        const float* v = src(0);
        for (int c = 0; c < C; ++c)
            acc[c] += w * v[c];
    }
    const int t0 = std::max(-r, -p + 1);
    const int t1 = std::min(r, n - 2 - p);
    for (int t = t0; t <= t1; ++t) {
        const float w = k.weights[t + r];
        const float* v = src(p + t);
        for (int c = 0; c < C; ++c)
            acc[c] += w * v[c];
    }
    if (p + r >= n - 1) {
        const float w = k.sum(n - 1 - p, r);
        const float* v = src(n - 1);
        for (int c = 0; c < C; ++c)
            acc[c] += w * v[c];
    }
    std::copy_n(acc, C, out);
}

using FloatRows::axpy;
using FloatRows::lerp;

// Runs body(begin, end) over [0, count) in chunks of at least `grain`, on the calling
// thread and on whichever pool threads are free right now. Nothing waits for a thread that
// is busy, so this never deadlocks when called from pool threads itself.
template <typename Body>
void parallelFor(int count, int grain, const Body& body)
{
    const int chunks = std::min(QThread::idealThreadCount(), count / std::max(1, grain));
    if (chunks <= 1) {
        if (count > 0)
            body(0, count);
        return;
    }
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < chunks;) {
            try {
                body(int(qint64(count) * i / chunks), int(qint64(count) * (i + 1) / chunks));
            } catch (...) {
                const std::lock_guard<std::mutex> guard(failureLock);
                failure = std::current_exception();
            }
        }
    };
    QSemaphore finished;
    int helpers = 0;
    while (helpers < chunks - 1 && QThreadPool::globalInstance()->tryStart([&] {
        work();
        finished.release();
    }))
        ++helpers;
    work();
    finished.acquire(helpers);
    if (failure)
        std::rethrow_exception(failure);
}

template <int C>
void blurChannels(const uchar* pixels, qsizetype stride, int width, int height, double sigma, const QRect& region,
                  const RowSink& sink)
{
    const int rx0 = region.left(), rx1 = region.right(), ry0 = region.top(), ry1 = region.bottom();
    const int regionWidth = rx1 - rx0 + 1;

    if (sigma <= 0) {
        std::vector<float> out(size_t(regionWidth) * C);
        for (int y = ry0; y <= ry1; ++y) {
            FloatRows::toFloats(out.data(), pixels + y * stride + rx0 * C, regionWidth * C);
            sink(y, out.data());
        }
        return;
    }

    const int step = std::max(1, int(std::floor(sigma / kSigmaPerStep)));
    const double prefilterSigma = step > 1 ? kPrefilterPerStep * step : 0.0;
    // Bilinear interpolation back to full size adds about step²/12 of variance.
    const double interpolationVariance = step > 1 ? step * step / 12.0 : 0.0;
    const double restVariance = sigma * sigma - prefilterSigma * prefilterSigma - interpolationVariance;
    const Kernel prefilter(prefilterSigma);
    const Kernel rest(std::sqrt(std::max(0.0, restVariance)) / step);
    const int r1 = prefilter.radius;
    const int r2 = rest.radius;

    // Grid sample j sits at pixel j·step. Past jMin/jMax every sample equals the one at the
    // limit (all prefilter taps read the border), so clamping the grid there is exact.
    const int jMinX = -ceilDiv(r1, step), jMaxX = ceilDiv(width - 1 + r1, step);
    const int jMinY = -ceilDiv(r1, step), jMaxY = ceilDiv(height - 1 + r1, step);
    // Samples the interpolation reads, and the wider range the grid blur reads for them.
    const int ix0 = rx0 / step, ix1 = ceilDiv(rx1, step);
    const int iy0 = ry0 / step, iy1 = ceilDiv(ry1, step);
    const int gx0 = std::max(ix0 - r2, jMinX), gx1 = std::min(ix1 + r2, jMaxX);
    const int gy0 = std::max(iy0 - r2, jMinY), gy1 = std::min(iy1 + r2, jMaxY);
    const int nx = gx1 - gx0 + 1, ny = gy1 - gy0 + 1;
    // Source columns and rows the prefilter reaches for those samples.
    const int cx0 = std::max(0, gx0 * step - r1), cx1 = std::min(width - 1, gx1 * step + r1);
    const int sy0 = std::max(0, gy0 * step - r1), sy1 = std::min(height - 1, gy1 * step + r1);
    const int cw = cx1 - cx0 + 1;

    // 1–2. The decimated grid: vertical prefilter at the grid rows, full resolution across
    //      (every source row converted once and added to each grid row it reaches), then
    //      the horizontal prefilter at the grid columns. A step of 1 needs no grid: its
    //      rows are read straight from the picture below.
    std::vector<float> grid;
    if (step > 1) {
        std::vector<float> columns(size_t(ny) * cw * C, 0.0f);
        parallelFor(cw, 64, [&](int begin, int end) {
            std::vector<float> rowValues(size_t(end - begin) * C);
            for (int y = sy0; y <= sy1; ++y) {
                FloatRows::toFloats(rowValues.data(), pixels + y * stride + (cx0 + begin) * C, (end - begin) * C);
                const int jFirst = std::max(gy0, y == 0 ? gy0 : ceilDiv(y - r1, step));
                const int jLast = std::min(gy1, y == height - 1 ? gy1 : floorDiv(y + r1, step));
                for (int j = jFirst; j <= jLast; ++j) {
                    const float w = prefilter.clampedWeight(j * step, y, height);
                    if (w != 0.0f)
                        axpy(columns.data() + (size_t(j - gy0) * cw + begin) * C, rowValues.data(), w, (end - begin) * C);
                }
            }
        });
        grid.resize(size_t(ny) * nx * C);
        parallelFor(ny, 4, [&](int begin, int end) {
            for (int j = begin; j < end; ++j) {
                const float* line = columns.data() + size_t(j) * cw * C;
                for (int i = 0; i < nx; ++i)
                    convolveAt<C>(prefilter, (gx0 + i) * step, width, [&](int x) { return line + (x - cx0) * C; },
                                  grid.data() + (size_t(j) * nx + i) * C);
            }
        });
    }

    // 3–4. Bands of region rows in parallel. Each band blurs the grid rows it reads
    //      horizontally (every tap adds a shifted copy of the row extended by its end
    //      samples), then vertically (whole rows added), and interpolates back to pixels:
    //      each grid row widened once, every region row a mix of two widened rows.
    const int mx = ix1 - ix0 + 1;
    parallelFor(ry1 - ry0 + 1, 16, [&](int begin, int end) {
        const int by0 = ry0 + begin, by1 = ry0 + end - 1;
        const int jo0 = by0 / step, jo1 = std::min(ceilDiv(by1, step), iy1);  // smooth rows needed
        const int ja0 = std::max(0, jo0 - gy0 - r2), ja1 = std::min(ny - 1, jo1 - gy0 + r2);  // grid rows read
        std::vector<float> padded(size_t(nx + 2 * r2) * C);
        std::vector<float> across(size_t(ja1 - ja0 + 1) * mx * C, 0.0f);
        for (int j = ja0; j <= ja1; ++j) {
            float* ext = padded.data() + size_t(r2) * C;
            if (step > 1)
                std::copy_n(grid.data() + size_t(j) * nx * C, nx * C, ext);
            else
                FloatRows::toFloats(ext, pixels + (gy0 + j) * stride + gx0 * C, nx * C);
            for (int k = 1; k <= r2; ++k) {
                std::copy_n(ext, C, ext - k * C);
                std::copy_n(ext + (nx - 1) * C, C, ext + (nx - 1 + k) * C);
            }
            float* target = across.data() + size_t(j - ja0) * mx * C;
            for (int t = -r2; t <= r2; ++t)
                axpy(target, padded.data() + size_t(ix0 - gx0 + t + r2) * C, rest.at(t), mx * C);
        }
        const int smoothRows = jo1 - jo0 + 1;
        std::vector<float> smooth(size_t(smoothRows) * mx * C, 0.0f);
        for (int jo = jo0; jo <= jo1; ++jo) {
            float* target = smooth.data() + size_t(jo - jo0) * mx * C;
            const int p = jo - gy0;
            for (int y = std::max(0, p - r2); y <= std::min(ny - 1, p + r2); ++y) {
                const float w = rest.clampedWeight(p, y, ny);
                if (w != 0.0f)
                    axpy(target, across.data() + size_t(y - ja0) * mx * C, w, mx * C);
            }
        }
        if (step == 1) {
            for (int y = by0; y <= by1; ++y)
                sink(y, smooth.data() + size_t(y - jo0) * mx * C + size_t(rx0 - ix0) * C);
            return;
        }
        std::vector<float> wide(size_t(smoothRows) * regionWidth * C);
        for (int j = 0; j < smoothRows; ++j) {
            const float* a = smooth.data() + size_t(j) * mx * C;
            float* target = wide.data() + size_t(j) * regionWidth * C;
            for (int x = rx0; x <= rx1; ++x) {
                const int i0 = x / step - ix0;
                const int i1 = std::min(i0 + 1, mx - 1);
                const float wx = float(x % step) / step;
                for (int c = 0; c < C; ++c)
                    target[(x - rx0) * C + c] = a[i0 * C + c] + wx * (a[i1 * C + c] - a[i0 * C + c]);
            }
        }
        std::vector<float> out(size_t(regionWidth) * C);
        for (int y = by0; y <= by1; ++y) {
            const int j0 = y / step - jo0;
            const int j1 = std::min(j0 + 1, smoothRows - 1);
            lerp(out.data(), wide.data() + size_t(j0) * regionWidth * C, wide.data() + size_t(j1) * regionWidth * C,
                 float(y % step) / step, regionWidth * C);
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

void blur(const uchar* pixels, qsizetype stride, int width, int height, int channels, double sigma,
          const QRect& region, const RowSink& sink)
{
    const QRect area = region.intersected(QRect(0, 0, width, height));
    if (area.isEmpty() || pixels == nullptr)
        return;
    const double s = effectiveSigma(sigma, width, height);
    if (channels == 4)
        blurChannels<4>(pixels, stride, width, height, s, area, sink);
    else if (channels == 1)
        blurChannels<1>(pixels, stride, width, height, s, area, sink);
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
    blur(source.constBits(), source.bytesPerLine(), source.width(), source.height(), 4, sigma, source.rect(),
         [&](int y, const float* values) {
             uchar* row = result.scanLine(y);
             for (int i = 0; i < source.width() * 4; ++i)
                 row[i] = uchar(values[i] + 0.5f);
         });
    return result;
}

}  // namespace zembra::GaussianBlur
