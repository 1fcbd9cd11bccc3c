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
    std::printf("sigma %.1f psnr %.2f max %d\n", sigma, quality, test::maxChannelDifference(ours, exact));
    EXPECT_GE(quality, 40.0);
}

INSTANTIATE_TEST_SUITE_P(Sigmas, GaussianBlurAccuracy, ::testing::Values(0.7, 2.0, 3.5, 6.0, 12.5, 25.0, 50.0, 100.0));

}  // namespace
