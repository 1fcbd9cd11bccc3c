#include "platform/png_codec.h"
#include "redaction/still_file.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>

using namespace zembra;

namespace {

// A PNG written by libspng's own encoder, so that the files under test come from
// another writer than ours: any colour type, depth, interlacing and colour chunk.
struct Fixture {
    const char* name;
    uint8_t colorType;
    uint8_t depth;
    bool interlaced = false;
    std::function<void(spng_ctx*)> chunks = {};
};

int channelsOf(uint8_t colorType)
{
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

QByteArray makePng(const Fixture& f, int width, int height)
{
    const int bitsPerPixel = channelsOf(f.colorType) * f.depth;
    const int rowBytes = (width * bitsPerPixel + 7) / 8;
    QByteArray pixels(qsizetype(rowBytes) * height, '\0');
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        uchar* row = reinterpret_cast<uchar*>(pixels.data()) + qsizetype(y) * rowBytes;
        for (int i = 0; i < rowBytes; ++i) {
            // Gradients in the upper half, noise in the lower: both filters and both kinds of content.
            row[i] = y < height / 2 ? uchar(i * 7 + y * 3) : uchar(random.bounded(256));
        }
    }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{uint32_t(width), uint32_t(height), f.depth, f.colorType, 0, 0, uint8_t(f.interlaced ? 1 : 0)};
    EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0) << f.name;
    if (f.colorType == 3) {
        spng_plte plte{};
        plte.n_entries = 1u << f.depth;
        for (uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {uchar(i * 37), uchar(255 - i), uchar(i * 11), 255};
        EXPECT_EQ(spng_set_plte(ctx, &plte), 0) << f.name;
    }
    if (f.chunks)
        f.chunks(ctx);
    const int status = spng_encode_image(ctx, pixels.constData(), size_t(pixels.size()), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    EXPECT_EQ(status, 0) << f.name << ": " << spng_strerror(status);
    size_t length = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &length, &error);
    QByteArray png(static_cast<const char*>(buffer), qsizetype(length));
    std::free(buffer);
    spng_ctx_free(ctx);
    return png;
}

// Pixels compared at 16 bits per channel, so an 8-bit drop of a 16-bit file shows.
QImage wide(const QImage& image) { return image.convertToFormat(QImage::Format_RGBA64); }

QImage readWithQt(const QByteArray& png)
{
    QByteArray copy = png;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

bool toolOpens(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    const QString path = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/bin")});
    if (path.isEmpty())
        return false;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForFinished(30000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The pixels libpng itself reads from the file, as straight RGBA; null when it refuses it.
QImage readWithLibpng(const QByteArray& png)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.constData(), size_t(png.size())))
        return {};
    image.format = PNG_FORMAT_RGBA;
    QImage out(int(image.width), int(image.height), QImage::Format_RGBA8888);
    if (!png_image_finish_read(&image, nullptr, out.bits(), png_int_32(out.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return {};
    }
    return out;
}

void putUint32(QByteArray& out, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char(v >> shift));
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out;
    putUint32(out, quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    putUint32(out, quint32(crc32_z(0, reinterpret_cast<const Bytef*>(body.constData()), size_t(body.size()))));
    return out;
}

// The chunks of a PNG file in order, as (type, whole chunk bytes).
std::vector<std::pair<QByteArray, QByteArray>> chunksOf(const QByteArray& png)
{
    std::vector<std::pair<QByteArray, QByteArray>> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = (quint32(uchar(png[at])) << 24) | (quint32(uchar(png[at + 1])) << 16)
                               | (quint32(uchar(png[at + 2])) << 8) | quint32(uchar(png[at + 3]));
        chunks.emplace_back(png.mid(at + 4, 4), png.mid(at, 12 + qsizetype(length)));
        at += 12 + qsizetype(length);
    }
    return chunks;
}

int paethOf(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit file whose rows take the five filters in turn (None, Sub, Up, Average, Paeth),
// written here byte by byte, in one zlib stream at `level` split over IDATs of `idatSize`.
QByteArray filteredPng(int width, int height, uint8_t colorType, int level = 6, qsizetype idatSize = 1 << 20)
{
    const int bpp = channelsOf(colorType);
    const qsizetype rowBytes = qsizetype(width) * bpp;
    QRandomGenerator random(5);
    std::vector<uchar> above(static_cast<size_t>(rowBytes), 0), row(static_cast<size_t>(rowBytes));
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        for (qsizetype i = 0; i < rowBytes; ++i)
            row[size_t(i)] = (y / 7) % 2 ? uchar(random.bounded(256)) : uchar(i / bpp * 5 + y * 3 + (i % bpp) * 60);
        const int filter = y % 5;
        raw.append(char(filter));
        for (qsizetype i = 0; i < rowBytes; ++i) {
            const int x = row[size_t(i)], a = i >= bpp ? row[size_t(i - bpp)] : 0, b = above[size_t(i)],
                      c = i >= bpp ? above[size_t(i - bpp)] : 0;
            const int predicted = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : filter == 4 ? paethOf(a, b, c) : 0;
            raw.append(char(uchar(x - predicted)));
        }
        std::swap(row, above);
    }
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray stream(qsizetype(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                        uLong(raw.size()), level),
              Z_OK);
    stream.resize(qsizetype(size));
    QByteArray ihdr;
    putUint32(ihdr, quint32(width));
    putUint32(ihdr, quint32(height));
    ihdr.append(char(8)).append(char(colorType)).append(3, '\0');
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr);
    for (qsizetype at = 0; at < stream.size(); at += idatSize)
        png += chunk("IDAT", stream.mid(at, idatSize));
    return png + chunk("IEND", {});
}

const std::vector<Fixture>& fixtures()
{
    static const std::vector<Fixture> all{
        {"rgb8", 2, 8},
        {"rgba8", 6, 8},
        {"rgb16", 2, 16},
        {"rgba16", 6, 16},
        {"grey8", 0, 8},
        {"grey16", 0, 16},
        {"grey2", 0, 2},
        {"grey-alpha8", 4, 8},
        {"palette8", 3, 8},
        {"palette4", 3, 4},
        {"palette8 with transparency", 3, 8, false,
         [](spng_ctx* ctx) {
             spng_trns trns{};
             trns.n_type3_entries = 40;
             for (int i = 0; i < 40; ++i)
                 trns.type3_alpha[i] = uchar(i * 6);
             spng_set_trns(ctx, &trns);
         }},
        {"rgb8 with a transparent colour", 2, 8, false,
         [](spng_ctx* ctx) {
             spng_trns trns{};
             trns.red = 7;
             trns.green = 7;
             trns.blue = 7;
             spng_set_trns(ctx, &trns);
         }},
        {"interlaced rgb8", 2, 8, true},
        {"interlaced rgba16", 6, 16, true},
        {"interlaced palette8", 3, 8, true},
        {"sRGB chunk", 2, 8, false, [](spng_ctx* ctx) { spng_set_srgb(ctx, 0); }},
        {"gAMA chunk", 6, 8, false, [](spng_ctx* ctx) { spng_set_gama(ctx, 1 / 2.2); }},
        {"gAMA and cHRM chunks", 2, 8, false,
         [](spng_ctx* ctx) {
             spng_set_gama(ctx, 1 / 1.8);
             spng_chrm chrm{0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06};
             spng_set_chrm(ctx, &chrm);
         }},
        {"iCCP chunk", 2, 8, false,
         [](spng_ctx* ctx) {
             static QByteArray profile = QColorSpace(QColorSpace::DisplayP3).iccProfile();
             spng_iccp iccp{};
             std::strcpy(iccp.profile_name, "Display P3");
             iccp.profile_len = size_t(profile.size());
             iccp.profile = profile.data();
             spng_set_iccp(ctx, &iccp);
         }},
    };
    return all;
}

// Every kind of file decodes to the pixels and colour space Qt's reader gives, and what we
// write of it reads back in Qt to those same pixels, passes pngcheck and opens in ImageMagick.
TEST(PngCodec, RoundTripsEveryKindOfFileLikeQtsReader)
{
    QTemporaryDir dir;
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.name);
        const QByteArray png = makePng(f, 61, 300);
        const QImage qt = readWithQt(png);
        ASSERT_FALSE(qt.isNull());

        const QImage ours = PngCodec::decode(png);
        ASSERT_FALSE(ours.isNull());
        EXPECT_EQ(wide(ours), wide(qt));
        EXPECT_EQ(ours.colorSpace(), qt.colorSpace());

        const QByteArray written = PngCodec::encode(ours);
        ASSERT_TRUE(PngCodec::isPng(written));
        const QImage reread = readWithQt(written);
        EXPECT_EQ(wide(reread), wide(qt));
        EXPECT_EQ(reread.colorSpace(), qt.colorSpace());
        EXPECT_EQ(wide(PngCodec::decode(written)), wide(qt));

        const QString file = dir.filePath(QStringLiteral("written.png"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(written);
        out.close();
        EXPECT_TRUE(toolOpens(QStringLiteral("pngcheck"), {QStringLiteral("-q"), file}));
        QByteArray size;
        EXPECT_TRUE(toolOpens(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h"), file}, &size));
        EXPECT_EQ(size, QByteArray("61 300"));
    }
}

// Pictures as the program holds them, in every format the renderers hand over, written as
// Qt's writer writes them: same pixels, same colour type and depth class, same metadata.
TEST(PngCodec, WritesWhatQtsWriterWrites)
{
    QImage base = test::detailedImage(90, 400);
    QImage alpha = base.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < alpha.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < alpha.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), (x * 3 + y) % 256);
    }
    const std::vector<std::pair<const char*, QImage>> cases{
        {"RGB32", base},
        {"RGBX8888", base.convertToFormat(QImage::Format_RGBX8888)},
        {"RGB888", base.convertToFormat(QImage::Format_RGB888)},
        {"ARGB32", alpha},
        {"ARGB32 premultiplied", alpha.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"RGBA8888", alpha.convertToFormat(QImage::Format_RGBA8888)},
        {"RGBA8888 premultiplied", alpha.convertToFormat(QImage::Format_RGBA8888_Premultiplied)},
        {"Grayscale8", base.convertToFormat(QImage::Format_Grayscale8)},
        {"Grayscale16", base.convertToFormat(QImage::Format_Grayscale16)},
        {"RGBX64", base.convertToFormat(QImage::Format_RGBX64)},
        {"RGBA64 premultiplied", alpha.convertToFormat(QImage::Format_RGBA64_Premultiplied)},
        {"Indexed8", base.convertToFormat(QImage::Format_Indexed8)},
        {"RGB16", base.convertToFormat(QImage::Format_RGB16)},
    };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        QByteArray byQt;
        QBuffer buffer(&byQt);
        ASSERT_TRUE(QImageWriter(&buffer, "png").write(image));
        const QImage expected = readWithQt(byQt);
        const QImage got = readWithQt(PngCodec::encode(image));
        EXPECT_EQ(got.format(), expected.format());
        EXPECT_EQ(wide(got), wide(expected));
    }

    QImage tagged = base;
    tagged.setColorSpace(QColorSpace::SRgb);
    tagged.setDotsPerMeterX(5669);
    tagged.setDotsPerMeterY(2835);
    tagged.setOffset(QPoint(-3, 12));
    tagged.setText(QStringLiteral("Title"), QStringLiteral("Checkout"));
    tagged.setText(QStringLiteral("Comment"), QStringLiteral("A longer comment that is worth compressing, %1").arg(QString(60, 'x')));
    tagged.setText(QStringLiteral("Author"), QStringLiteral("Zoë 星"));
    const QImage back = readWithQt(PngCodec::encode(tagged));
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(back.dotsPerMeterX(), 5669);
    EXPECT_EQ(back.dotsPerMeterY(), 2835);
    EXPECT_EQ(back.offset(), QPoint(-3, 12));
    for (const QString& key : tagged.textKeys())
        EXPECT_EQ(back.text(key), tagged.text(key)) << key.toStdString();
    const QImage ours = PngCodec::decode(PngCodec::encode(tagged));
    EXPECT_EQ(ours.offset(), QPoint(-3, 12));
    for (const QString& key : tagged.textKeys())
        EXPECT_EQ(ours.text(key), tagged.text(key)) << key.toStdString();
}

// A tall picture is compressed in bands in parallel; the bands must join into one stream that
// a strict reader takes whole, and the join must cost next to nothing in size.
TEST(PngCodec, BandsJoinIntoOneStream)
{
    const QImage screen = test::detailedImage(500, 3000);
    const QByteArray ours = PngCodec::encode(screen);
    EXPECT_EQ(wide(readWithQt(ours)), wide(screen));
    // One zlib stream across every IDAT: inflate it in one go and check it ends exactly.
    QByteArray stream;
    for (qsizetype at = 8; at + 12 <= ours.size();) {
        const quint32 length = (quint32(uchar(ours[at])) << 24) | (quint32(uchar(ours[at + 1])) << 16)
                               | (quint32(uchar(ours[at + 2])) << 8) | quint32(uchar(ours[at + 3]));
        if (ours.mid(at + 4, 4) == "IDAT")
            stream += ours.mid(at + 8, length);
        at += 12 + length;
    }
    const qsizetype rowBytes = 500 * 3 + 1;
    QByteArray raw(rowBytes * 3000 + 1, '\0');
    uLongf rawSize = uLongf(raw.size());
    uLong used = uLong(stream.size());
    EXPECT_EQ(uncompress2(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(stream.constData()), &used),
              Z_OK);
    EXPECT_EQ(rawSize, uLongf(rowBytes * 3000));
    EXPECT_EQ(used, uLong(stream.size()));

    QByteArray single;
    QBuffer buffer(&single);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(31);  // zlib level 3
    ASSERT_TRUE(writer.write(screen));
    EXPECT_LT(ours.size(), single.size() * 11 / 10);
}

// What we write decodes back to the very pixels, in every layout a screen comes in: RGB,
// RGBA with straight alpha, grey; odd widths; a picture large enough for many IDAT chunks and
// bands. Qt's reader and libpng take the same pixels from it.
TEST(PngCodec, RoundTripsExactlyInEveryLayout)
{
    const auto noise = [](int width, int height, QImage::Format format) {
        QImage image(width, height, format);
        QRandomGenerator random(3);
        for (int y = 0; y < height; ++y)
            for (qsizetype i = 0; i < image.bytesPerLine(); ++i)
                image.scanLine(y)[i] = (y / 50) % 2 ? uchar(random.bounded(256)) : uchar(i / 7 + y);
        return format == QImage::Format_RGBX8888 ? image.convertToFormat(QImage::Format_RGB32).convertToFormat(format) : image;
    };
    struct Case {
        const char* name;
        QImage image;
        bool manyChunks = false;
    };
    const std::vector<Case> cases{
        {"RGB 1 wide", noise(1, 9, QImage::Format_RGBX8888)},
        {"RGB odd width", test::detailedImage(1001, 37).convertToFormat(QImage::Format_RGBX8888)},
        {"RGB32 odd width", test::detailedImage(333, 70)},
        {"RGBA odd width", noise(61, 300, QImage::Format_RGBA8888)},
        {"grey odd width", noise(3, 40, QImage::Format_Grayscale8)},
        {"grey 1 × 1", noise(1, 1, QImage::Format_Grayscale8)},
        {"large RGB", noise(1179, 2556, QImage::Format_RGBX8888), true},
        {"large RGBA", noise(1500, 1400, QImage::Format_RGBA8888), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = PngCodec::encode(c.image);
        const auto chunks = chunksOf(png);
        const auto idats = std::count_if(chunks.begin(), chunks.end(), [](const auto& chunk) { return chunk.first == "IDAT"; });
        if (c.manyChunks) {
            EXPECT_GT(idats, 2);
        }
        const QImage back = PngCodec::decode(png);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.convertToFormat(c.image.format()), c.image);
        EXPECT_EQ(readWithQt(png).convertToFormat(c.image.format()), c.image);
        EXPECT_EQ(readWithLibpng(png), c.image.convertToFormat(QImage::Format_RGBA8888));
    }
}

// Files written by another encoder with every filter on its rows, in one IDAT or many small
// ones, decode to what Qt's reader gives, in each layout that the fast way takes.
TEST(PngCodec, DecodesEveryFilterLikeQtsReader)
{
    for (const uint8_t colorType : {uint8_t(0), uint8_t(2), uint8_t(6)}) {
        for (const qsizetype idatSize : {qsizetype(1) << 20, qsizetype(97)}) {
            SCOPED_TRACE(testing::Message() << "colour type " << int(colorType) << ", IDATs of " << idatSize);
            const QByteArray png = filteredPng(77, 120, colorType, 6, idatSize);
            const QImage qt = readWithQt(png);
            ASSERT_FALSE(qt.isNull());
            const QImage ours = PngCodec::decode(png);
            ASSERT_FALSE(ours.isNull());
            EXPECT_EQ(wide(ours), wide(qt));
        }
    }
}

// Metadata goes on as it came, wherever the file keeps it: a text after the image data (which
// the fast way leaves to libspng) is read as Qt reads it, and what we write of a tagged
// picture reads back with its colour space, resolution, offset and texts.
TEST(PngCodec, MetadataStaysWhereverTheFileKeepsIt)
{
    QImage tagged = test::detailedImage(90, 400);
    tagged.setColorSpace(QColorSpace::DisplayP3);
    tagged.setDotsPerMeterX(5669);
    tagged.setDotsPerMeterY(2835);
    tagged.setOffset(QPoint(-3, 12));
    tagged.setText(QStringLiteral("Title"), QStringLiteral("Checkout"));
    tagged.setText(QStringLiteral("Author"), QStringLiteral("Zoë 星"));
    const QByteArray png = PngCodec::encode(tagged);
    const QImage back = PngCodec::decode(png);
    EXPECT_EQ(back.colorSpace(), readWithQt(png).colorSpace());
    EXPECT_TRUE(back.colorSpace().isValid());
    EXPECT_EQ(back.dotsPerMeterX(), 5669);
    EXPECT_EQ(back.dotsPerMeterY(), 2835);
    EXPECT_EQ(back.offset(), QPoint(-3, 12));
    for (const QString& key : tagged.textKeys())
        EXPECT_EQ(back.text(key), tagged.text(key)) << key.toStdString();

    // The title moved after the image data.
    QByteArray moved = png.left(8), title;
    for (const auto& [type, bytes] : chunksOf(png)) {
        if (type == "tEXt" && bytes.contains("Title"))
            title = bytes;
        else if (type == "IEND")
            moved += title + bytes;
        else
            moved += bytes;
    }
    ASSERT_FALSE(title.isEmpty());
    ASSERT_EQ(moved.size(), png.size());
    EXPECT_EQ(readWithQt(moved).text(QStringLiteral("Title")), QStringLiteral("Checkout"));
    const QImage fromMoved = PngCodec::decode(moved);
    EXPECT_EQ(fromMoved.text(QStringLiteral("Title")), QStringLiteral("Checkout"));
    EXPECT_EQ(wide(fromMoved), wide(back));
}

// Damaged files fail cleanly: no image, no crash, whatever part is missing or wrong.
TEST(PngCodec, CorruptOrTruncatedFilesFailCleanly)
{
    const QByteArray good = PngCodec::encode(test::detailedImage(64, 200));
    ASSERT_FALSE(PngCodec::decode(good).isNull());
    const qsizetype idat = good.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    // A flipped byte inside the compressed data, with the chunk's checksum made right again,
    // so that only the zlib stream is wrong.
    QByteArray badStream = good;
    const quint32 idatLength = (quint32(uchar(good[idat - 4])) << 24) | (quint32(uchar(good[idat - 3])) << 16)
                               | (quint32(uchar(good[idat - 2])) << 8) | quint32(uchar(good[idat - 1]));
    badStream[idat + 4 + 40] = char(badStream[idat + 4 + 40] ^ 0x5a);
    const quint32 crc = quint32(crc32_z(0, reinterpret_cast<const Bytef*>(badStream.constData() + idat), idatLength + 4));
    for (int i = 0; i < 4; ++i)
        badStream[idat + 4 + idatLength + i] = char(crc >> (24 - 8 * i));
    QByteArray badCrc = good;
    badCrc[idat + 10] = char(badCrc[idat + 10] ^ 1);
    QByteArray badHeader = good;
    badHeader[16] = char(0x7f);  // a width over 2^31

    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"signature only", good.left(8)},
        {"cut in the header", good.left(20)},
        {"cut in the image data", good.left(good.size() / 2)},
        {"no IEND", good.left(good.size() - 12)},
        {"IEND cut short", good.left(good.size() - 9)},
        {"damaged compressed data", badStream},
        {"checksum mismatch", badCrc},
        {"impossible header", badHeader},
        {"empty", QByteArray()},
        {"not a PNG", QByteArray("GIF89a not a png at all")},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_TRUE(PngCodec::decode(bytes).isNull()) << name;
        EXPECT_TRUE(StillFile::decode(bytes).isNull()) << name;
    }
}

}  // namespace
