/*
 * Tests still-picture redaction. ImageRedactor::apply reads a picture file, frosts the pixels
 * under normalized zones with a Gaussian blur and an optional tint, and writes the result as PNG.
 * redact, frostedImage, maskImage and blend expose the separate steps, so tests can rebuild the
 * expected picture from them and compare. The ImageRedactorFiles fixture gives each test a fresh
 * temporary directory and compares file bytes before and after, which proves that a refused or
 * failed call leaves files alone. Other tests check mask geometry, pixel formats, redacting an
 * image shared with the caller, and the mock screen drawn for previews.
 */
#include "redaction/image_redactor.h"
#include "redaction/still_file.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

using namespace zembra;

namespace {

// Coordinates are fractions of the picture size, so x = 0.5 on a 200 px wide picture is column
// 100. Each shape gets a fresh id.
RedactShape zone(RedactShape::Kind kind, double x, double y, double w, double h)
{
    return RedactShape{QUuid::createUuid(), kind, NormRect{x, y, w, h}};
}

RedactShape rectZone(double x, double y, double w, double h) { return zone(RedactShape::Kind::rect, x, y, w, h); }

// The style fields run tint red, green and blue (0 to 1), tint opacity, then blur sigma. Opacity 0
// gives a pure blur with no tint.
RedactStyle plainBlur(double sigma) { return RedactStyle{1, 1, 1, 0, sigma}; }

class ImageRedactorFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString save(const QImage& image, const QString& name) const
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a function that returns a value.
        EXPECT_TRUE(image.save(path(name), "PNG"));
        return path(name);
    }
    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        // A missing or unreadable file gives an empty array, so a comparison with earlier bytes
        // fails instead of aborting the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden entries are listed too, so a leftover temporary file starting with a dot would break
    // the listing checks.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Removed with its contents when the fixture is destroyed, so each test starts from an empty
    // directory.
    QTemporaryDir dir;
};

TEST_F(ImageRedactorFiles, ZoneAtTopLeftBlursTheTopLeftQuarterOnly)
{
    const QImage image = test::detailedImage(200, 300);
    const QString file = save(image, QStringLiteral("01.png"));
    // With std::nullopt as source, the destination file itself is read, redacted and overwritten.
    ASSERT_TRUE(ImageRedactor::apply({rectZone(0, 0, 0.5, 0.5)}, file, std::nullopt, plainBlur(8)));

    const QImage out = StillFile::read(file);
    ASSERT_EQ(out.size(), image.size());
    // The zone covers 0.5 × 200 = 100 columns and 0.5 × 300 = 150 rows. The two regions outside it
    // must come back bit-identical.
    const QRect topLeft(0, 0, 100, 150), bottomLeft(0, 150, 100, 150), right(100, 0, 100, 300);
    EXPECT_LT(test::roughness(out, topLeft), test::roughness(image, topLeft) / 4);
    EXPECT_EQ(test::maxChannelDifference(out, image, bottomLeft), 0);
    EXPECT_EQ(test::maxChannelDifference(out, image, right), 0);
    // Inside the zone the pixels are those of the blurred picture.
    EXPECT_GE(test::psnr(out, test::referenceGaussian(image, 8), topLeft), 40.0);
}

TEST_F(ImageRedactorFiles, EllipseLeavesTheCornersOfItsRectangleUntouched)
{
    const QImage image = test::detailedImage(200, 200);
    const QString file = save(image, QStringLiteral("01.png"));
    ASSERT_TRUE(ImageRedactor::apply({zone(RedactShape::Kind::ellipse, 0.25, 0.25, 0.5, 0.5)}, file, std::nullopt,
                                     plainBlur(6)));
    const QImage out = StillFile::read(file);
    // The circle has radius 50 around (100, 100); the rectangle's corners lie 70 px away.
    for (const QRect corner : {QRect(50, 50, 12, 12), QRect(138, 50, 12, 12), QRect(50, 138, 12, 12), QRect(138, 138, 12, 12)})
        EXPECT_EQ(test::maxChannelDifference(out, image, corner), 0) << corner.x() << "," << corner.y();
    // This 40 px square around the centre lies well inside the radius-50 circle, so it is fully
    // blurred.
    const QRect centre(80, 80, 40, 40);
    EXPECT_LT(test::roughness(out, centre), test::roughness(image, centre) / 3);
}

TEST_F(ImageRedactorFiles, EdgesDoNotDarken)
{
    // A uniform picture blurred over its whole area must come out unchanged. Any darkening would
    // show that pixels beyond the border were counted as black rather than as copies of the edge.
    // Sigma 50 exceeds the 90 px height, so the edge handling decides most of the result.
    QImage flat(120, 90, QImage::Format_RGB32);
    flat.fill(QColor(200, 180, 160));
    const QImage out = ImageRedactor::redact(flat, {rectZone(0, 0, 1, 1)}, plainBlur(50));
    EXPECT_EQ(test::maxChannelDifference(out, flat), 0);

    // On detail too, the border matches the exact blur of the edge-extended picture.
    const QImage image = test::detailedImage(160, 240);
    const QImage frosted = ImageRedactor::frostedImage(image, plainBlur(50));
    const QImage exact = test::referenceGaussian(image, 50);
    // Six-pixel strips along each of the four edges, where the edge extension matters most.
    for (const QRect border : {QRect(0, 0, 160, 6), QRect(0, 234, 160, 6), QRect(0, 0, 6, 240), QRect(154, 0, 6, 240)})
        EXPECT_GE(test::psnr(frosted, exact, border), 40.0);
}

TEST_F(ImageRedactorFiles, TintIsLaidOverTheBlurAtItsOpacity)
{
    QImage flat(40, 40, QImage::Format_RGB32);
    flat.fill(QColor(100, 100, 100));
    const QImage out = ImageRedactor::redact(flat, {rectZone(0, 0, 1, 0.5)}, RedactStyle{1, 0, 0, 0.5, 10});
    // 100 · 0.5 + 255 · 0.5 = 177.5 for red, 50 for green and blue; below the zone untouched.
    QImage tinted(40, 20, QImage::Format_RGB32);
    // 177.5 rounds to 178. The tolerance of 1 below accepts either rounding direction.
    tinted.fill(QColor(178, 50, 50));
    EXPECT_LE(test::maxChannelDifference(out.copy(0, 0, 40, 20), tinted), 1);
    // Row 35 lies below the zone, which ends at 0.5 × 40 = 20 rows.
    EXPECT_EQ(out.pixel(20, 35), qRgb(100, 100, 100));
}

TEST_F(ImageRedactorFiles, RefusesPicturesOfOnePixelAcrossOrDown)
{
    // Both a one-pixel-wide and a one-pixel-high picture are refused.
    for (const QSize size : {QSize(1, 500), QSize(500, 1)}) {
        QImage thin(size, QImage::Format_RGB32);
        thin.fill(Qt::green);
        const QString file = save(thin, QStringLiteral("thin.png"));
        const QByteArray before = bytes(file);
        EXPECT_FALSE(ImageRedactor::apply({rectZone(0, 0, 1, 1)}, file, std::nullopt, plainBlur(5)));
        // The refusal must leave the file byte-for-byte as it was.
        EXPECT_EQ(bytes(file), before);
        EXPECT_TRUE(ImageRedactor::blurredImage(file, plainBlur(5)).isNull());
    }
}

TEST_F(ImageRedactorFiles, FailuresLeaveTheDestinationAsItWas)
{
    const QString file = save(test::detailedImage(50, 50), QStringLiteral("01.png"));
    const QByteArray before = bytes(file);
    QFile garbage(path(QStringLiteral("broken.png")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not an image");
    garbage.close();

    // An empty zone list counts as failure, not as a no-op success.
    EXPECT_FALSE(ImageRedactor::apply({}, file, std::nullopt, plainBlur(5)));
    // A source file that holds no decodable picture.
    EXPECT_FALSE(ImageRedactor::apply({rectZone(0, 0, 1, 1)}, file, path(QStringLiteral("broken.png")), plainBlur(5)));
    // A source path that does not exist.
    EXPECT_FALSE(ImageRedactor::apply({rectZone(0, 0, 1, 1)}, file, path(QStringLiteral("missing.png")), plainBlur(5)));
    // A destination inside a missing folder, with the valid picture used as the source.
    EXPECT_FALSE(ImageRedactor::apply({rectZone(0, 0, 1, 1)}, path(QStringLiteral("no/such/folder.png")), file, plainBlur(5)));
    EXPECT_EQ(bytes(file), before);
    // No temporary or partial output is left next to the files.
    EXPECT_EQ(entries(), QStringList({QStringLiteral("01.png"), QStringLiteral("broken.png")}));
}

TEST_F(ImageRedactorFiles, RendersFromTheSourceIntoTheDestination)
{
    const QImage original = test::detailedImage(80, 120);
    const QString source = save(original, QStringLiteral("01.orig.png"));
    // The destination already holds a picture. The result must be rendered from the source, not
    // from what the destination held.
    const QString target = save(test::detailedImage(80, 120, 99), QStringLiteral("01.png"));
    const QByteArray sourceBytes = bytes(source);
    const std::vector<RedactShape> zones{rectZone(0.1, 0.1, 0.3, 0.2)};

    ASSERT_TRUE(ImageRedactor::apply(zones, target, source, plainBlur(4)));
    // The source is only read and stays byte-identical.
    EXPECT_EQ(bytes(source), sourceBytes);
    EXPECT_EQ(test::maxChannelDifference(StillFile::read(target), ImageRedactor::redact(original, zones, plainBlur(4))), 0);
    // Rendering again from the untouched source gives the same file: edits never stack.
    const QByteArray first = bytes(target);
    ASSERT_TRUE(ImageRedactor::apply(zones, target, source, plainBlur(4)));
    EXPECT_EQ(bytes(target), first);
}

TEST_F(ImageRedactorFiles, InvisibleStyleStillRewritesTheFileAsPng)
{
    const QImage image = test::detailedImage(64, 64);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    // JPEG bytes are stored under a .png name, and decoded keeps what they decode to as the
    // reference.
    const QString file = path(QStringLiteral("01.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    f.close();
    const QImage decoded = StillFile::read(file);

    // Zero opacity and zero sigma change no pixels, and the second zone lies wholly off the
    // picture. apply must still succeed and rewrite the file.
    ASSERT_TRUE(ImageRedactor::apply({rectZone(0, 0, 1, 1), rectZone(5, 5, 1, 1)}, file, std::nullopt, RedactStyle{0, 0, 0, 0, 0}));
    // The PNG file signature begins with byte 0x89 followed by the letters PNG.
    EXPECT_TRUE(bytes(file).startsWith("\x89PNG"));
    EXPECT_EQ(test::maxChannelDifference(StillFile::read(file), decoded), 0);
}

TEST(ImageRedactor, ZonesOnlyLimitWhereTheWholeFrostedPictureShows)
{
    const QImage image = test::detailedImage(150, 220);
    const std::vector<RedactShape> zones{zone(RedactShape::Kind::ellipse, 0.2, 0.1, 0.5, 0.3), rectZone(0.6, 0.5, 0.7, 0.2)};
    const RedactStyle style{0.2, 0.4, 0.9, 0.3, 12};
    // The expected result: the fully frosted picture, blended into the original through the zone
    // mask.
    const QImage whole = ImageRedactor::blend(ImageRedactor::frostedImage(image, style), image,
                                              ImageRedactor::maskImage(zones, image.size()));
    // The whole picture is rounded to bytes before the blend: one level apart at most.
    EXPECT_LE(test::maxChannelDifference(ImageRedactor::redact(image, zones, style), whole), 1);
    // Guards against a trivial pass: the frost must visibly change the picture.
    EXPECT_GT(test::maxChannelDifference(whole, image), 20);
}

// Redacting a picture the caller still holds: pool threads write the frosted rows through
// pointers taken before the work is split, so none of them detaches a copy of its own (rows
// lost) and the caller's picture stays as it was.
TEST(ImageRedactor, RedactsASharedPictureWholeWithoutTouchingIt)
{
    const QImage image = test::detailedImage(600, 1400);
    // A deep copy, so any write into the data shared with image can be detected at the end.
    const QImage kept = image.copy();
    const std::vector<RedactShape> zones{rectZone(0, 0, 1, 1)};
    for (const double sigma : {1.5, 6.0}) {
        const RedactStyle style{0.1, 0.2, 0.3, 0.25, sigma};
        const QImage whole = ImageRedactor::blend(ImageRedactor::frostedImage(image, style), image,
                                                  ImageRedactor::maskImage(zones, image.size()));
        // Repeated runs, because rows lost to a race need not appear on every run.
        for (int run = 0; run < 3; ++run)
            EXPECT_LE(test::maxChannelDifference(ImageRedactor::redact(image, zones, style), whole), 1) << sigma;
    }
    // QImage equality compares pixel data, so any write into the shared picture fails here.
    EXPECT_EQ(image, kept);
}

// Decoded stills come in byte-order formats; they are redacted as they are, with the tint in
// their channel order, and a straight-alpha picture keeps every pixel outside the zones exactly
// (a round trip through premultiplied bytes would lose the colour of faint pixels).
TEST(ImageRedactor, RedactsEachPictureInItsOwnFormat)
{
    const QImage rgb32 = test::detailedImage(160, 200);
    const std::vector<RedactShape> zones{zone(RedactShape::Kind::ellipse, 0.25, 0.25, 0.5, 0.5)};
    const RedactStyle style{0.9, 0.3, 0.1, 0.4, 5};
    const QImage expected = ImageRedactor::redact(rgb32, zones, style);

    // The RGBX picture must keep its format and match the RGB32 result exactly.
    const QImage rgbx = ImageRedactor::redact(rgb32.convertToFormat(QImage::Format_RGBX8888), zones, style);
    EXPECT_EQ(rgbx.format(), QImage::Format_RGBX8888);
    EXPECT_EQ(test::maxChannelDifference(rgbx, expected), 0);

    QImage straight = rgb32.convertToFormat(QImage::Format_RGBA8888);
    // The alpha becomes (x + 2y) mod 256, so every alpha level from 0 to 255 occurs, including the
    // faint ones.
    for (int y = 0; y < straight.height(); ++y)
        for (int x = 0; x < straight.width(); ++x)
            straight.scanLine(y)[x * 4 + 3] = uchar((x + 2 * y) % 256);
    const QImage out = ImageRedactor::redact(straight, zones, style);
    EXPECT_EQ(out.format(), QImage::Format_RGBA8888);
    // The ellipse spans columns 40 to 120 and rows 50 to 150. These strips lie outside it and are
    // compared as raw bytes, 4 per pixel.
    for (const QRect outside : {QRect(0, 0, 160, 48), QRect(0, 152, 160, 48), QRect(0, 0, 38, 200), QRect(122, 0, 38, 200)})
        for (int y = outside.top(); y <= outside.bottom(); ++y)
            ASSERT_EQ(std::memcmp(out.constScanLine(y) + outside.left() * 4, straight.constScanLine(y) + outside.left() * 4,
                                  size_t(outside.width()) * 4),
                      0)
                << y;
    // Inside, the same frost as through a premultiplied copy, compared premultiplied.
    const QImage reference = ImageRedactor::redact(straight.convertToFormat(QImage::Format_ARGB32_Premultiplied), zones, style);
    const QImage ours = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int worst = 0;
    // Each byte of the 160 × 4 bytes in every row is compared. A premultiplied difference of up to
    // 2 is allowed.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 160 * 4; ++x)
            worst = std::max(worst, std::abs(int(ours.constScanLine(y)[x]) - int(reference.constScanLine(y)[x])));
    EXPECT_LE(worst, 2);
}

TEST(ImageRedactor, MaskFollowsTopLeftGeometry)
{
    struct Case {
        const char* name;
        std::vector<RedactShape> shapes;
        // A coordinate of -1 means that point is not checked for that case.
        QPoint white, black;
    };
    const std::vector<Case> cases{
        {"quarter", {rectZone(0, 0, 0.5, 0.5)}, {10, 10}, {10, 90}},
        {"negative size counts as positive", {rectZone(0.5, 0.5, -0.5, -0.5)}, {10, 10}, {90, 90}},
        {"past the edge", {rectZone(0.8, -1, 5, 1.5)}, {99, 0}, {50, 60}},
        {"overlaps stay white", {rectZone(0, 0, 0.6, 1), rectZone(0.4, 0, 0.6, 1)}, {50, 50}, {-1, -1}},
        {"huge ellipse", {zone(RedactShape::Kind::ellipse, -1e6, -1e6, 2e6 + 1, 2e6 + 1)}, {50, 50}, {-1, -1}},
        {"ellipse far outside", {zone(RedactShape::Kind::ellipse, 1e9, 1e9, 1e9, 1e9)}, {-1, -1}, {50, 50}},
        {"non-finite is skipped", {rectZone(std::nan(""), 0, 1, 1), rectZone(0, 0, 0.1, 0.1)}, {5, 5}, {50, 50}},
    };
    for (const Case& c : cases) {
        const QImage mask = ImageRedactor::maskImage(c.shapes, QSize(100, 100));
        ASSERT_EQ(mask.format(), QImage::Format_Grayscale8) << c.name;
        if (c.white.x() >= 0) {
            EXPECT_EQ(qGray(mask.pixel(c.white)), 255) << c.name;
        }
        if (c.black.x() >= 0) {
            EXPECT_EQ(qGray(mask.pixel(c.black)), 0) << c.name;
        }
    }
    // A zone edge between pixels is anti-aliased.
    const QImage mask = ImageRedactor::maskImage({rectZone(0, 0, 0.505, 1)}, QSize(100, 10));
    EXPECT_GT(qGray(mask.pixel(50, 5)), 64);
    EXPECT_LT(qGray(mask.pixel(50, 5)), 192);
    // A zero-width size gives a null mask.
    EXPECT_TRUE(ImageRedactor::maskImage({rectZone(0, 0, 1, 1)}, QSize(0, 10)).isNull());
}

TEST(ImageRedactor, SampleContentDrawsTheMockScreenFromTheBottomLeft)
{
    const QImage dark = ImageRedactor::sampleContent(260, 132, true);
    ASSERT_EQ(dark.size(), QSize(260, 132));
    // Near the bottom-left corner only the background colour shows.
    EXPECT_EQ(dark.pixel(2, 130), QColor::fromRgbF(0.1f, 0.1f, 0.12f).rgb());
    // The header bar spans rows 97.68 to 118.8 counted from the bottom: 13.2 to 34.32 from the top.
    EXPECT_EQ(dark.pixel(130, 20), QColor::fromRgbF(0.2f, 0.48f, 0.95f).rgb());
    EXPECT_EQ(dark.pixel(130, 10), QColor::fromRgbF(0.1f, 0.1f, 0.12f).rgb());
    const QImage light = ImageRedactor::sampleContent(260, 132, false);
    EXPECT_EQ(light.pixel(2, 130), QColor::fromRgbF(0.96f, 0.96f, 0.98f).rgb());
    // Green button: x 0.06 to 0.34 of the width, 0.12 to 0.28 of the height from the bottom.
    EXPECT_EQ(light.pixel(40, 132 - 26), QColor::fromRgbF(0.18f, 0.8f, 0.44f).rgb());
    // A zero width gives a null image.
    EXPECT_TRUE(ImageRedactor::sampleContent(0, 132, true).isNull());
}

}  // namespace
