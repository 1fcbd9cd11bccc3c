#pragma once

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <functional>

// A Gaussian blur whose edges are extended by repeating the border pixels, so that
// nothing darkens or thins out near the border.
//
// Past small sigmas the work is done on a reduced grid: a Gaussian prefilter decimates the
// picture by a step near sigma, the rest of the variance is blurred on the grid, and a
// Gaussian interpolation brings it back. Prefilter and interpolation are wide enough for
// aliasing to stay far below a grey level, and the cost per pixel no longer grows with sigma.
namespace zembra::GaussianBlur {

// Receives one row of the blurred region: region width × channels floats on the 0…255 scale.
// Called from several threads at once, for different rows.
using RowSink = std::function<void(int y, const float* values)>;

// The pixels the blur reads: `channels` (1 or 4) interleaved 8-bit channels.
struct Picture {
    const uchar* pixels = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
    int channels = 4;
    // Byte of the alpha channel when the colours are not premultiplied by it (they are blurred
    // premultiplied all the same, as a premultiplied copy would be); -1 when premultiplied or opaque.
    int straightAlpha = -1;
    // Where `pixels` starts within the picture, when it holds only the part the blur reads
    // (readArea); width and height stay those of the whole picture.
    int left = 0;
    int top = 0;
};

// Sigma actually used: negative, NaN or zero means no blur; past a few times the
// picture's size the clamped picture no longer changes, so the sigma is capped there.
double effectiveSigma(double sigma, int width, int height);

// Blurs the picture and hands every row of `region` (clipped to the picture) to `sink`.
// Pixels outside the region are still read, as the blur reaches them, so the pixels must
// not change until blur returns (a sink writes elsewhere). Large pictures are shared out to
// the global thread pool; the calling thread takes part.
// The pixels blur() reads to produce `region` of a width × height picture.
QRect readArea(const QRect& region, double sigma, int width, int height);

void blur(const Picture& picture, double sigma, const QRect& region, const RowSink& sink);

// True when blur() has read every pixel it needs before it hands over the first row (past
// small sigmas all reading is done into the reduced grid first), so that a sink may write
// into the very pixels being blurred.
bool readsBeforeWriting(double sigma, int width, int height);

void blur(const uchar* pixels, qsizetype stride, int width, int height, int channels, double sigma,
          const QRect& region, const RowSink& sink);

// The whole picture blurred. 32-bit formats are blurred per byte (premultiplied ones stay
// valid); other formats are converted to premultiplied ARGB first.
QImage blurred(const QImage& image, double sigma);

}  // namespace zembra::GaussianBlur
