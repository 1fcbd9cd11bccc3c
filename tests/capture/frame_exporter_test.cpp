/*
 * Checks FrameExporter::pngData: a frame becomes a PNG that decodes back to the same size and
 * pixels, tagged sRGB when the frame has no colour space of its own. A frame's own colour space is
 * kept, the caller's image is not modified, and a null image gives empty data.
 */
#include "capture/frame_exporter.h"
#include "support/synthetic_frame_source.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

QImage decode(const QByteArray& png)
{
    // Copies the bytes because QBuffer takes a pointer to a non-const QByteArray.
    QByteArray data = png;
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

}  // namespace

TEST(FrameExporter, APhoneSizedFrameBecomesALosslessSRGBPngOfTheSameSize)
{
    const QImage frame = test::SyntheticFrameSource::pattern(QSize(1179, 2556), 9);
    const QByteArray png = FrameExporter::pngData(frame);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage back = decode(png);
    EXPECT_EQ(back.size(), QSize(1179, 2556));
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::SRgb));
    QImage expected = frame.copy();
    expected.setColorSpace(QColorSpace::SRgb);
    // The expected image gets the sRGB tag the export adds, so the comparison checks only that no
    // pixel was changed.
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), expected) << "lossless";
    EXPECT_FALSE(frame.colorSpace().isValid()) << "the caller's frame is left as it was";
}

TEST(FrameExporter, AFrameKeepsItsOwnColourSpaceAndANullFrameGivesNothing)
{
    QImage frame = test::SyntheticFrameSource::pattern(QSize(31, 17), 1);
    frame.setColorSpace(QColorSpace::DisplayP3);
    EXPECT_EQ(decode(FrameExporter::pngData(frame)).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_TRUE(FrameExporter::pngData(QImage()).isEmpty());
}
