/*
 * Checks how ImagePatcher cuts a piece out of a screen by a normalised rectangle, stretches a
 * patch onto another rectangle, and writes patches into a still file. The in-memory tests pin the
 * pixel geometry with the `quarters` picture, whose markers would show a flip or a misplaced
 * quarter. The file tests check several things: patches applied with no last argument pile up in
 * the same file, a file is always rewritten as PNG, and a failed apply leaves the folder byte for
 * byte as it was. The last test checks that a zone frosted afterwards blurs the patched pixels,
 * not those under the patch.
 */
#include "redaction/image_patcher.h"
#include "redaction/image_redactor.h"
#include "redaction/still_file.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Four flat quarters with a marker near the top-left corner of each, so that a flip or a
// misplaced quarter shows.
QImage quarters(int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    QPainter p(&image);
    // For size 200, h is 100, and each marker is a 20×10 black bar 10 px in from its quarter's
    // top-left corner. The marker sits off-centre, so an upside-down or mirrored copy of a quarter
    // no longer matches.
    const int h = size / 2;
    p.fillRect(0, 0, h, h, Qt::red);
    p.fillRect(h, 0, h, h, Qt::green);
    p.fillRect(0, h, h, h, Qt::blue);
    p.fillRect(h, h, h, h, Qt::yellow);
    for (const QPoint corner : {QPoint(0, 0), QPoint(h, 0), QPoint(0, h), QPoint(h, h)})
        p.fillRect(QRect(corner + QPoint(h / 10, h / 10), QSize(h / 5, h / 10)), Qt::black);
    return image;
}

TEST(ImagePatcher, CropsRoundingOutwardInImageOrder)
{
    const QImage image = test::detailedImage(1000, 1000);
    // On a 1000 px square, 0.25 to 0.75 covers pixels 250 to 750, a 500×500 piece.
    const QImage middle = ImagePatcher::crop(image, NormRect{0.25, 0.25, 0.5, 0.5});
    ASSERT_EQ(middle.size(), QSize(500, 500));
    EXPECT_EQ(test::maxChannelDifference(middle, image.copy(250, 250, 500, 500)), 0);

    // A width of 0.0001 is a tenth of a pixel. Rounding outward turns it into a whole pixel, so
    // the crop is the single pixel at (100, 100) rather than nothing.
    const QImage sliver = ImagePatcher::crop(image, NormRect{0.1, 0.1, 0.0001, 0.0001});
    ASSERT_EQ(sliver.size(), QSize(1, 1));
    EXPECT_EQ(sliver.pixel(0, 0), image.pixel(100, 100));
    // Reaching past the edge keeps only what lies on the image.
    EXPECT_EQ(ImagePatcher::crop(image, NormRect{0.9, 0.9, 0.5, 0.5}).size(), QSize(100, 100));

    // Each of these yields a null image: a zero width, a rectangle starting past the right edge,
    // one lying wholly above the top (y from -0.5 to -0.2), and a NaN width.
    for (const NormRect none : {NormRect{0.3, 0.3, 0, 0.2}, NormRect{1.5, 0.2, 0.2, 0.2}, NormRect{0.2, -0.5, 0.2, 0.3},
                                NormRect{0.2, 0.2, std::nan(""), 0.1}})
        EXPECT_TRUE(ImagePatcher::crop(image, none).isNull()) << none.x << "," << none.y << "," << none.width;
}

TEST(ImagePatcher, PatchFromTopLeftLandsUprightInBottomRight)
{
    const QImage screen = quarters(200);
    const QImage patch = ImagePatcher::crop(screen, NormRect{0, 0, 0.5, 0.5});
    // The top-left quarter is drawn into the bottom-right one. That quarter must then match the
    // original top-left quarter, marker included, so the patch landed upright and unflipped.
    const QImage out = ImagePatcher::draw(screen, patch, NormRect{0.5, 0.5, 0.5, 0.5});
    EXPECT_EQ(test::maxChannelDifference(out.copy(100, 100, 100, 100), screen.copy(0, 0, 100, 100)), 0);
    // The top half lies outside the patch rectangle and must be untouched.
    EXPECT_EQ(test::maxChannelDifference(out.copy(0, 0, 200, 100), screen.copy(0, 0, 200, 100)), 0);
}

TEST(ImagePatcher, PatchIsStretchedToFillItsRectangle)
{
    QImage patch(10, 10, QImage::Format_RGB32);
    QPainter(&patch).fillRect(0, 0, 5, 10, Qt::red);
    QPainter(&patch).fillRect(5, 0, 5, 10, Qt::blue);
    QImage screen(200, 200, QImage::Format_RGB32);
    screen.fill(Qt::white);
    // The target is 200×100, so each patch column becomes 20 px wide. The red half covers x 0 to
    // 99 and the blue half x 100 to 199. Row 150 lies below the rectangle and stays white.
    const QImage out = ImagePatcher::draw(screen, patch, NormRect{0, 0, 1, 0.5});
    EXPECT_EQ(out.pixel(40, 50), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(160, 10), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(160, 90), qRgb(0, 0, 255));
    EXPECT_EQ(out.pixel(100, 150), qRgb(255, 255, 255));
}

TEST(ImagePatcher, TransparentPatchPixelsLetTheScreenShow)
{
    QImage patch(20, 20, QImage::Format_ARGB32);
    patch.fill(Qt::transparent);
    QPainter(&patch).fillRect(0, 0, 10, 20, Qt::black);
    QImage screen(100, 100, QImage::Format_RGB32);
    screen.fill(Qt::green);
    // The rectangle is 20×20, the patch's own size. Its left 10 columns are black; at x 15 the
    // patch is transparent, so the green screen shows through. The RGB32 screen keeps the result
    // free of alpha.
    const QImage out = ImagePatcher::draw(screen, patch, NormRect{0, 0, 0.2, 0.2});
    EXPECT_EQ(out.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(15, 5), qRgb(0, 255, 0));
    EXPECT_FALSE(out.hasAlphaChannel());
}

class ImagePatcherFiles : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST_F(ImagePatcherFiles, PatchesAccumulateInPlace)
{
    const QImage screen = quarters(100);
    const QString file = path(QStringLiteral("01.png"));
    ASSERT_TRUE(screen.save(file));
    QImage black(4, 4, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(4, 4, QImage::Format_RGB32);
    white.fill(Qt::white);

    // The black patch covers pixels 0 to 49 and the white one 25 to 74. Pixel (50, 50) lies only
    // in the white patch; (90, 90) lies in neither.
    ASSERT_TRUE(ImagePatcher::apply(black, NormRect{0, 0, 0.5, 0.5}, file, std::nullopt));
    ASSERT_TRUE(ImagePatcher::apply(white, NormRect{0.25, 0.25, 0.5, 0.5}, file, std::nullopt));
    const QImage out = StillFile::read(file);
    EXPECT_EQ(out.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(50, 50), qRgb(255, 255, 255));  // the later patch covers the earlier one
    EXPECT_EQ(out.pixel(90, 90), screen.pixel(90, 90));
}

TEST_F(ImagePatcherFiles, JpegNamedPngIsRewrittenAsPng)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The file holds JPEG bytes under a .png name.
    ASSERT_TRUE(quarters(64).save(&buffer, "JPEG"));
    const QString file = path(QStringLiteral("01.png"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg);
    f.close();
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    ASSERT_TRUE(ImagePatcher::apply(dot, NormRect{0, 0, 0.1, 0.1}, file, std::nullopt));
    EXPECT_TRUE(bytes(file).startsWith("\x89PNG"));
}

TEST_F(ImagePatcherFiles, FailuresLeaveTheDestinationAsItWas)
{
    const QString file = path(QStringLiteral("01.png"));
    ASSERT_TRUE(quarters(40).save(file));
    const QByteArray before = bytes(file);
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::white);
    // Three failures: a null patch, a last argument naming a file that does not exist, and a
    // destination in a folder that does not exist.
    EXPECT_FALSE(ImagePatcher::apply(QImage(), NormRect{0, 0, 1, 1}, file, std::nullopt));
    EXPECT_FALSE(ImagePatcher::apply(dot, NormRect{0, 0, 1, 1}, file, path(QStringLiteral("missing.png"))));
    EXPECT_FALSE(ImagePatcher::apply(dot, NormRect{0, 0, 1, 1}, path(QStringLiteral("none/01.png")), file));
    EXPECT_EQ(bytes(file), before);
    // Listing hidden files too shows that no temporary file was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("01.png")});
}

TEST_F(ImagePatcherFiles, ZonesDrawnAfterPatchesFrostThePatch)
{
    const QImage original = test::detailedImage(120, 160, 3);
    const QString file = path(QStringLiteral("01.png"));
    ASSERT_TRUE(original.save(file));
    // A patch of sharp stripes, then a zone over it: the stripes must come out frosted.
    QImage stripes(30, 30, QImage::Format_RGB32);
    for (int x = 0; x < 30; ++x)
        QPainter(&stripes).fillRect(x, 0, 1, 30, x % 2 ? Qt::black : Qt::white);
    // On the 120×160 picture this is the pixel rectangle (30, 40, 60, 80), and `inside` lies
    // wholly within it.
    const NormRect where{0.25, 0.25, 0.5, 0.5};
    const std::vector<RedactShape> zones{RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, where}};
    // The last field is the blur sigma, 6 here.
    const RedactStyle style{1, 1, 1, 0.2, 6};

    ASSERT_TRUE(ImagePatcher::apply(stripes, where, file, std::nullopt));
    ASSERT_TRUE(ImageRedactor::apply(zones, file, std::nullopt, style));

    const QImage out = StillFile::read(file);
    // The file must equal the in-memory result of patching first and frosting second, exactly.
    // Without the blur, the one-pixel stripes measure over 50 in roughness; after it they must
    // measure under 10.
    const QImage expected = ImageRedactor::redact(ImagePatcher::draw(original, stripes, where), zones, style);
    EXPECT_EQ(test::maxChannelDifference(out, expected), 0);
    const QRect inside(40, 50, 40, 60);
    EXPECT_LT(test::roughness(out, inside), 10.0);
    EXPECT_GT(test::roughness(ImagePatcher::draw(original, stripes, where), inside), 50.0);
}

}  // namespace
