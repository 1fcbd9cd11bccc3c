#include "redaction/blur_regions.h"
#include "redaction/image_redactor.h"
#include "support/test_images.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

RedactShape rectZone(double x, double y, double w, double h)
{
    return RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{x, y, w, h}};
}

// Zones far apart are blurred apart (a header and a footer must not blur the screen between
// them); zones close together, or inside one another, share one blur.
TEST(BlurRegions, ZonesFarApartAreBlurredApart)
{
    const QSize screen(1179, 2556);
    struct Case {
        const char* name;
        std::vector<QRect> zones;
        double sigma;
        std::vector<QRect> regions;
    };
    const std::vector<Case> cases{
        {"a header and a footer", {QRect(0, 0, 1179, 200), QRect(0, 2356, 1179, 200)}, 8,
         {QRect(0, 0, 1179, 200), QRect(0, 2356, 1179, 200)}},
        {"two small zones 2,200 px apart", {QRect(100, 100, 120, 120), QRect(100, 2320, 120, 120)}, 2,
         {QRect(100, 100, 120, 120), QRect(100, 2320, 120, 120)}},
        {"two zones side by side", {QRect(100, 100, 120, 120), QRect(225, 100, 120, 120)}, 8,
         {QRect(100, 100, 245, 120)}},
        {"a zone inside another", {QRect(100, 100, 400, 400), QRect(200, 200, 50, 50)}, 50, {QRect(100, 100, 400, 400)}},
        {"a strip along the top and one down the side", {QRect(0, 0, 1179, 60), QRect(0, 0, 60, 2556)}, 2,
         {QRect(0, 0, 1179, 60), QRect(0, 0, 60, 2556)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlurRegions::group(c.zones, c.sigma, screen), c.regions) << c.name;
}

// Blurred apart, every zone still shows the whole frosted picture: one zone's frost is never
// read as another's picture, where they overlap or lie within the blur's reach of each other.
TEST(BlurRegions, ZonesBlurredApartMatchTheWholeFrostedPicture)
{
    const QImage image = test::detailedImage(300, 700);
    const std::vector<std::vector<RedactShape>> layouts{
        {rectZone(0, 0, 1, 0.06), rectZone(0, 0.9, 1, 0.1)},
        {rectZone(0, 0, 1, 0.04), rectZone(0, 0, 0.08, 1)},
    };
    for (const double sigma : {1.5, 2.9, 6.0, 30.0}) {
        const RedactStyle style{0.2, 0.4, 0.9, 0.3, sigma};
        for (const std::vector<RedactShape>& zones : layouts) {
            ASSERT_GT(BlurRegions::group(BlurRegions::zoneRects(zones, image.size()), sigma, image.size()).size(), 1u)
                << sigma;
            const QImage mask = ImageRedactor::maskImage(zones, image.size());
            const QImage whole = ImageRedactor::blend(ImageRedactor::frostedImage(image, style), image, mask);
            EXPECT_LE(test::maxChannelDifference(ImageRedactor::redact(image, zones, style), whole), 1) << sigma;
            const std::vector<QRect> rects = BlurRegions::zoneRects(zones, image.size());
            EXPECT_LE(test::maxChannelDifference(ImageRedactor::redactMasked(image, mask, rects, style), whole), 1)
                << sigma;
        }
    }
}

}  // namespace
