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

// Around the switch to the reduced grid (2), where the grid blur is dropped (σ/step near 1)
// and where it is kept, and far past both.
INSTANTIATE_TEST_SUITE_P(Sigmas, GaussianBlurAccuracy,
                         ::testing::Values(0.7, 1.0, 1.99, 2.0, 2.6, 3.5, 4.5, 6.0, 8.0, 12.5, 25.0, 50.0, 99.0, 100.0));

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

// The redactor hands the blur only a copy of what readArea says it reads, with colours not
// premultiplied: the result must be that of the whole premultiplied picture.
TEST(GaussianBlur, ReadsOnlyItsReadAreaAndPremultipliesStraightAlpha)
{
    QImage straight = test::detailedImage(320, 280).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < straight.height(); ++y) {
        uchar* row = straight.scanLine(y);
        for (int x = 0; x < straight.width(); ++x)
            row[x * 4 + 3] = uchar((x * 5 + y * 3) % 256);
    }
    const QImage premultiplied = straight.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QRect region(150, 60, 70, 90);
    for (const double sigma : {1.0, 3.0, 8.0, 30.0, 120.0}) {
        std::vector<float> whole(size_t(region.width()) * region.height() * 4);
        GaussianBlur::blur(premultiplied.constBits(), premultiplied.bytesPerLine(), 320, 280, 4, sigma, region,
                           [&](int y, const float* v) { std::copy_n(v, region.width() * 4, whole.begin() + (y - region.top()) * region.width() * 4); });

        const QRect area = GaussianBlur::readArea(region, sigma, 320, 280);
        ASSERT_TRUE(QRect(0, 0, 320, 280).contains(area)) << sigma;
        ASSERT_TRUE(area.contains(region)) << sigma;
        const QImage held = straight.copy(area);
        const GaussianBlur::Picture part{held.constBits(), held.bytesPerLine(), 320, 280, 4, 3, area.left(), area.top()};
        float worst = 0;
        GaussianBlur::blur(part, sigma, region, [&](int y, const float* v) {
            const float* expected = whole.data() + (y - region.top()) * region.width() * 4;
            for (int i = 0; i < region.width() * 4; ++i)
                worst = std::max(worst, std::abs(v[i] - expected[i]));
        });
        // Premultiplying in floats rather than in bytes: well under a grey level apart.
        EXPECT_LT(worst, 0.75f) << sigma;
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
