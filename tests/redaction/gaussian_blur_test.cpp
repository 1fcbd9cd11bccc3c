#include "redaction/gaussian_blur.h"
#include "support/test_images.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace zembra;

namespace {

class GaussianBlurAccuracy : public ::testing::TestWithParam<double> {};

TEST_P(GaussianBlurAccuracy, MatchesExactSeparableGaussian)
{
    const double sigma = GetParam();
    const QImage image = test::detailedImage(240, 400);
    const QImage ours = GaussianBlur::blurred(image, sigma);
    const QImage exact = test::referenceGaussian(image, sigma);
    const double quality = test::psnr(ours, exact);
    RecordProperty("psnr", std::to_string(quality));
    EXPECT_GE(quality, 40.0);
}

INSTANTIATE_TEST_SUITE_P(Sigmas, GaussianBlurAccuracy, ::testing::Values(0.7, 2.0, 3.5, 6.0, 12.5, 25.0, 50.0, 100.0));

// Blurring only a region gives the pixels of the whole blur there, for single planes too.
TEST(GaussianBlur, RegionMatchesTheWholeBlur)
{
    const QImage image = test::detailedImage(300, 260);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    for (const double sigma : {3.0, 20.0}) {
        const QImage whole = GaussianBlur::blurred(image, sigma);
        const QRect region(170, 40, 90, 150);
        int worst = 0;
        GaussianBlur::blur(image.constBits(), image.bytesPerLine(), 300, 260, 4, sigma, region, [&](int y, const float* v) {
            const uchar* row = whole.constScanLine(y) + region.left() * 4;
            for (int i = 0; i < region.width() * 4; ++i)
                worst = std::max(worst, int(std::abs(v[i] - row[i])));
        });
        EXPECT_LE(worst, 1) << sigma;

        std::vector<float> plane(300 * 260);
        GaussianBlur::blur(grey.constBits(), grey.bytesPerLine(), 300, 260, 1, sigma, grey.rect(),
                           [&](int y, const float* v) { std::copy_n(v, 300, plane.begin() + y * 300); });
        QImage reference = test::referenceGaussian(grey.convertToFormat(QImage::Format_RGB32), sigma);
        int planeWorst = 0;
        for (int y = 0; y < 260; ++y)
            for (int x = 0; x < 300; ++x)
                planeWorst = std::max(planeWorst, int(std::lround(std::abs(plane[y * 300 + x] - qRed(reference.pixel(x, y))))));
        EXPECT_LE(planeWorst, 1) << sigma;
    }
}

TEST(GaussianBlur, OutOfRangeSigmasStayBounded)
{
    const QImage image = test::detailedImage(60, 40);
    EXPECT_EQ(test::maxChannelDifference(GaussianBlur::blurred(image, std::nan("")), image), 0);
    EXPECT_EQ(test::maxChannelDifference(GaussianBlur::blurred(image, -4), image), 0);
    // An absurd sigma from a damaged record is capped: quick, and a flat picture.
    const QImage flat = GaussianBlur::blurred(image, 1e300);
    ASSERT_EQ(flat.size(), image.size());
    EXPECT_LT(test::roughness(flat, flat.rect()), 0.5);
    EXPECT_EQ(GaussianBlur::effectiveSigma(1e300, 60, 40), 16.0 * 60);
}

}  // namespace
