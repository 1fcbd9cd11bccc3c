#pragma once

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <functional>

// A Gaussian blur whose edges are extended by repeating the border pixels, so that
// nothing darkens or thins out near the border.
//
// Large sigmas are computed at a reduced scale: a Gaussian prefilter decimates the
// picture, the rest of the variance is blurred on the small grid and the result is
// interpolated back. The picture after a wide Gaussian holds no fine detail, so this
// stays within a fraction of a grey level of the exact separable convolution while the
// cost hardly depends on sigma.
namespace zembra::GaussianBlur {

// Receives one row of the blurred region: region width × channels floats on the 0…255 scale.
// Called from several threads at once, for different rows.
using RowSink = std::function<void(int y, const float* values)>;

// Sigma actually used: negative, NaN or zero means no blur; past a few times the
// picture's size the clamped picture no longer changes, so the sigma is capped there.
double effectiveSigma(double sigma, int width, int height);

// Blurs `channels` (1 or 4) interleaved 8-bit channels of a width × height picture and
// hands every row of `region` (clipped to the picture) to `sink`, top to bottom.
// Pixels outside the region are still read, as the blur reaches them, so `pixels` must not
// change until blur returns (a sink writes elsewhere). Large pictures are shared out to the
// global thread pool; the calling thread takes part.
void blur(const uchar* pixels, qsizetype stride, int width, int height, int channels, double sigma,
          const QRect& region, const RowSink& sink);

// The whole picture blurred. 32-bit formats are blurred per byte (premultiplied ones stay
// valid); other formats are converted to premultiplied ARGB first.
QImage blurred(const QImage& image, double sigma);

}  // namespace zembra::GaussianBlur
