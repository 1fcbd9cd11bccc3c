#pragma once

#include <QImage>
#include <QRect>

namespace zembra::test {

// An opaque picture with detail at every scale: flat blocks, fine stripes near the
// Nyquist frequency, a checkerboard and seeded noise. Hard on any blur approximation.
QImage detailedImage(int width, int height, quint32 seed = 7);

// The exact separable Gaussian in double precision over the image extended by repeating
// its border pixels; taps reach 5 sigma. Same format as the input (32-bit, per byte).
QImage referenceGaussian(const QImage& image, double sigma);

// Peak signal-to-noise ratio in dB over the colour channels of `area` (whole image when empty).
double psnr(const QImage& a, const QImage& b, const QRect& area = {});

// Largest difference of one colour channel between the two images over `area`.
int maxChannelDifference(const QImage& a, const QImage& b, const QRect& area = {});

// Mean absolute difference between horizontally neighbouring pixels over `area`:
// high on detail, near zero once blurred.
double roughness(const QImage& image, const QRect& area);

}  // namespace zembra::test
