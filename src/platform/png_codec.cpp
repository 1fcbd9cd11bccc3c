#include "platform/png_codec.h"

#include "platform/parallel_for.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace zembra::PngCodec {
namespace {

constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
// Chunks we keep (texts, profiles) are small; anything past this is refused, not allocated.
constexpr size_t kChunkLimit = 64u << 20;
// Rows each compressed band holds at least; fewer bands cost a little size for priming.
constexpr int kMinBandRows = 64;
constexpr size_t kWindow = 32768;
constexpr qsizetype kIdatSize = 1 << 20;
// Filtered rows are handed to the compressor in batches of about this many bytes.
constexpr qsizetype kBatchBytes = 64 << 10;
// Bytes of a row whose filter costs are summed in 32 bits (at most 128 a byte).
constexpr qsizetype kCostSpan = 1 << 16;

using Context = std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)>;

// The row kernels are built twice, for any x86-64 and for AVX2, and the program picks one
// when it starts: PNG's filters are worked out 16 or 32 bytes at a time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define WIDE_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define WIDE_KERNEL
#endif

inline int paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// RGB samples to RGBX pixels, and back.
WIDE_KERNEL void addFiller(const uchar* __restrict in, uchar* __restrict out, qsizetype width)
{
    for (qsizetype x = 0; x < width; ++x) {
        out[x * 4] = in[x * 3];
        out[x * 4 + 1] = in[x * 3 + 1];
        out[x * 4 + 2] = in[x * 3 + 2];
        out[x * 4 + 3] = 255;
    }
}

WIDE_KERNEL void dropFiller(const uchar* __restrict in, uchar* __restrict out, qsizetype width)
{
    for (qsizetype x = 0; x < width; ++x) {
        out[x * 3] = in[x * 4];
        out[x * 3 + 1] = in[x * 4 + 1];
        out[x * 3 + 2] = in[x * 4 + 2];
    }
}

// --- decoding -------------------------------------------------------------------------

void readColorSpace(spng_ctx* ctx, QImage& image)
{
    // Precedence as in Qt's reader: an ICC profile, then sRGB, then gAMA with cHRM.
    spng_iccp iccp{};
    if (spng_get_iccp(ctx, &iccp) == 0) {
        QColorSpace space = QColorSpace::fromIccProfile(QByteArray(iccp.profile, qsizetype(iccp.profile_len)));
        if (space.isValid()) {
            if (space.description().isEmpty())
                space.setDescription(QString::fromLatin1(iccp.profile_name));
            image.setColorSpace(space);
            return;
        }
    }
    uint8_t intent = 0;
    if (spng_get_srgb(ctx, &intent) == 0 && intent <= 3) {
        image.setColorSpace(QColorSpace::SRgb);
        return;
    }
    double fileGamma = 0;
    if (spng_get_gama(ctx, &fileGamma) != 0 || !(fileGamma > 0))
        return;
    // gAMA holds the encoding exponent; the colour space takes the decoding one.
    const float gamma = 1.0f / float(fileGamma);
    spng_chrm chrm{};
    QColorSpace space;
    if (spng_get_chrm(ctx, &chrm) == 0)
        space = QColorSpace(QPointF(chrm.white_point_x, chrm.white_point_y), QPointF(chrm.red_x, chrm.red_y),
                            QPointF(chrm.green_x, chrm.green_y), QPointF(chrm.blue_x, chrm.blue_y),
                            QColorSpace::TransferFunction::Gamma, gamma);
    if (!space.isValid())
        space = QColorSpace(QColorSpace::Primaries::SRgb, QColorSpace::TransferFunction::Gamma, gamma);
    if (space.isValid())
        image.setColorSpace(space);
}

void readMetadata(spng_ctx* ctx, QImage& image)
{
    readColorSpace(ctx, image);
    spng_phys phys{};
    if (spng_get_phys(ctx, &phys) == 0 && phys.unit_specifier == 1) {
        if (phys.ppu_x > 0 && phys.ppu_x <= uint32_t(INT_MAX))
            image.setDotsPerMeterX(int(phys.ppu_x));
        if (phys.ppu_y > 0 && phys.ppu_y <= uint32_t(INT_MAX))
            image.setDotsPerMeterY(int(phys.ppu_y));
    }
    spng_offs offs{};
    if (spng_get_offs(ctx, &offs) == 0 && offs.unit_specifier == 0)
        image.setOffset(QPoint(offs.x, offs.y));
    uint32_t count = 0;
    if (spng_get_text(ctx, nullptr, &count) != 0 || count == 0)
        return;
    std::vector<spng_text> texts(count);
    if (spng_get_text(ctx, texts.data(), &count) != 0)
        return;
    for (const spng_text& text : texts) {
        const QString value = text.type == SPNG_ITXT ? QString::fromUtf8(text.text, qsizetype(text.length))
                                                     : QString::fromLatin1(text.text, qsizetype(text.length));
        image.setText(QString::fromLatin1(text.keyword), value);
    }
}

// Whether a picture of this size may be allocated: the limits Qt's reader applies.
bool withinLimits(uint32_t width, uint32_t height, int bytesPerPixel)
{
    const qint64 bytes = qint64(width) * height * bytesPerPixel;
    const int limit = QImageReader::allocationLimit();
    return width <= uint32_t(INT_MAX / 8) && height <= uint32_t(INT_MAX)
           && !(limit > 0 && bytes > qint64(limit) * 1024 * 1024);
}

quint32 bigEndian(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// A plain screenshot: 8-bit grey, RGB or RGBA, not interlaced, no transparent colour, laid out
// simply (IHDR, ancillary chunks, consecutive IDATs, IEND at the very end), every checksum
// right. Anything else is left to libspng.
struct PlainFile {
    uint32_t width = 0, height = 0;
    int bytesPerPixel = 0;
    std::vector<QByteArrayView> idat;
};

bool readPlainFile(QByteArrayView data, PlainFile& file)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.data());
    const qsizetype size = data.size();
    bool inImageData = false;
    for (qsizetype at = 8; at + 12 <= size;) {
        const quint32 length = bigEndian(bytes + at);
        if (length > quint32(INT_MAX) || qsizetype(length) > size - at - 12)
            return false;
        const uchar* type = bytes + at + 4;
        const uchar* body = type + 4;
        if (crc32_gzip_refl(0, type, uint64_t(length) + 4) != bigEndian(body + length))
            return false;
        const auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (at == 8) {
            if (!is("IHDR") || length != 13)
                return false;
            file.width = bigEndian(body);
            file.height = bigEndian(body + 4);
            const uchar depth = body[8], colorType = body[9];
            file.bytesPerPixel = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 6 ? 4 : 0;
            if (file.width == 0 || file.height == 0 || depth != 8 || file.bytesPerPixel == 0 || body[10] != 0
                || body[11] != 0 || body[12] != 0)
                return false;
        } else if (is("IDAT")) {
            file.idat.emplace_back(reinterpret_cast<const char*>(body), qsizetype(length));
            inImageData = true;
        } else if (is("IEND")) {
            return inImageData && length == 0 && at + 12 == size;
        } else if (inImageData || (type[0] & 0x20) == 0 || is("tRNS")) {
            return false;  // chunks after the image, critical chunks, a transparent colour
        }
        at += 12 + qsizetype(length);
    }
    return false;
}

// Undoes a row's filter (PNG's None, Sub, Up, Average, Paeth) into `out`, with `prior` the
// row above as reconstructed (zeros for the first). False for an unknown filter.
template <int Bpp>
bool unfilterRow(uchar filter, const uchar* in, const uchar* prior, uchar* out, qsizetype n)
{
    switch (filter) {
    case 0:
        std::memcpy(out, in, size_t(n));
        return true;
    case 1:
        for (qsizetype i = 0; i < Bpp; ++i)
            out[i] = in[i];
        for (qsizetype i = Bpp; i < n; ++i)
            out[i] = uchar(in[i] + out[i - Bpp]);
        return true;
    case 2:
        for (qsizetype i = 0; i < n; ++i)
            out[i] = uchar(in[i] + prior[i]);
        return true;
    case 3:
        for (qsizetype i = 0; i < Bpp; ++i)
            out[i] = uchar(in[i] + (prior[i] >> 1));
        for (qsizetype i = Bpp; i < n; ++i)
            out[i] = uchar(in[i] + ((out[i - Bpp] + prior[i]) >> 1));
        return true;
    case 4:
        for (qsizetype i = 0; i < Bpp; ++i)
            out[i] = uchar(in[i] + prior[i]);
        for (qsizetype i = Bpp; i < n; ++i)
            out[i] = uchar(in[i] + paeth(out[i - Bpp], prior[i], prior[i - Bpp]));
        return true;
    default:
        return false;
    }
}

bool unfilterRow(int bpp, uchar filter, const uchar* in, const uchar* prior, uchar* out, qsizetype n)
{
    return bpp == 1 ? unfilterRow<1>(filter, in, prior, out, n)
           : bpp == 3 ? unfilterRow<3>(filter, in, prior, out, n)
                      : unfilterRow<4>(filter, in, prior, out, n);
}

// The rows of a plain file inflated by ISA-L a batch at a time and unfiltered straight into the
// picture (RGB widened to RGBX). Null when anything in the stream is wrong or left over.
QImage decodePlain(const PlainFile& file)
{
    const int bpp = file.bytesPerPixel;
    const QImage::Format format = bpp == 1 ? QImage::Format_Grayscale8 : bpp == 3 ? QImage::Format_RGBX8888
                                                                                 : QImage::Format_RGBA8888;
    if (!withinLimits(file.width, file.height, bpp == 1 ? 1 : 4))
        return {};
    QImage image(int(file.width), int(file.height), format);
    if (image.isNull())
        return {};
    const qsizetype rowBytes = qsizetype(file.width) * bpp, lineBytes = rowBytes + 1;
    const int batchRows = int(std::clamp<qsizetype>(kBatchBytes * 2 / lineBytes, 1, file.height));
    std::vector<uchar> batch(size_t(batchRows * lineBytes)), zeros(size_t(rowBytes), 0);
    // RGB rows are rebuilt here, the row above kept for the next, then widened into the picture.
    std::vector<uchar> row(bpp == 3 ? size_t(rowBytes) : 0), above(bpp == 3 ? size_t(rowBytes) : 0);

    const auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_ZLIB;
    size_t nextChunk = 0;
    // One step of inflation into the room given; false on a wrong stream, or when neither the
    // input left nor the bits the state holds move it on.
    const auto step = [&] {
        const bool fed = state->avail_in == 0 && nextChunk < file.idat.size();
        if (fed) {
            const QByteArrayView chunk = file.idat[nextChunk++];
            state->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(chunk.data()));
            state->avail_in = uint32_t(chunk.size());
        }
        const uint32_t in = state->avail_in, out = state->avail_out;
        return isal_inflate(state.get()) == ISAL_DECOMP_OK
               && (fed || state->avail_in != in || state->avail_out != out || state->block_state == ISAL_BLOCK_FINISH);
    };
    const uchar* prior = zeros.data();
    for (int y0 = 0; y0 < int(file.height); y0 += batchRows) {
        const int rows = std::min(batchRows, int(file.height) - y0);
        state->next_out = batch.data();
        state->avail_out = uint32_t(rows * lineBytes);
        while (state->avail_out > 0) {
            if (state->block_state == ISAL_BLOCK_FINISH || !step())
                return {};
        }
        for (int r = 0; r < rows; ++r) {
            const uchar* line = batch.data() + r * lineBytes;
            uchar* target = image.scanLine(y0 + r);
            if (bpp != 3) {
                if (!unfilterRow(bpp, line[0], line + 1, prior, target, rowBytes))
                    return {};
                prior = target;
                continue;
            }
            if (!unfilterRow(3, line[0], line + 1, prior, row.data(), rowBytes))
                return {};
            addFiller(row.data(), target, file.width);
            std::swap(row, above);
            prior = above.data();
        }
    }
    // The end of the stream and its checksum, with no byte of image data over.
    uchar spare = 0;
    while (state->block_state != ISAL_BLOCK_FINISH) {
        state->next_out = &spare;
        state->avail_out = 1;
        if (!step() || state->avail_out == 0)
            return {};
    }
    if (state->avail_in != 0 || nextChunk != file.idat.size())
        return {};
    return image;
}

// A libspng reader of the file; null when it cannot start.
Context reader(QByteArrayView data)
{
    Context ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx)
        return ctx;
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    if (spng_set_png_buffer(ctx.get(), data.data(), size_t(data.size())) != 0)
        ctx.reset();
    return ctx;
}

QImage decodeWithSpng(QByteArrayView data)
{
    const Context ctx = reader(data);
    if (!ctx)
        return {};
    spng_ihdr ihdr{};
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0)
        return {};
    spng_trns trns{};
    const bool transparent = spng_get_trns(ctx.get(), &trns) == 0;
    const bool alpha = ihdr.color_type == 4 || ihdr.color_type == 6 || transparent;
    int format = SPNG_FMT_RGBA8;
    QImage::Format imageFormat = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
    int bytesPerPixel = 4;
    if (ihdr.bit_depth == 16) {
        format = SPNG_FMT_RGBA16;
        imageFormat = alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
        bytesPerPixel = 8;
    } else if (ihdr.color_type == 0 && ihdr.bit_depth == 8 && !transparent) {
        format = SPNG_FMT_G8;
        imageFormat = QImage::Format_Grayscale8;
        bytesPerPixel = 1;
    }
    // Screenshots are 8-bit RGB or RGBA without interlacing: their rows are taken as stored
    // (libspng's own widening to RGBA costs more than the rest of the decoding).
    const bool asStored = ihdr.bit_depth == 8 && ihdr.interlace_method == 0
                          && ((ihdr.color_type == 2 && !transparent) || ihdr.color_type == 6 || format == SPNG_FMT_G8);
    if (!withinLimits(ihdr.width, ihdr.height, bytesPerPixel))
        return {};
    QImage image(int(ihdr.width), int(ihdr.height), imageFormat);
    if (image.isNull())
        return {};
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const bool widen = asStored && ihdr.color_type == 2;
    const size_t rowLength = size_t(ihdr.width) * size_t(widen ? 3 : bytesPerPixel);
    std::vector<uchar> stored(widen ? rowLength : 0);
    if (spng_decode_image(ctx.get(), nullptr, 0, asStored ? int(SPNG_FMT_PNG) : format,
                          SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)
        != 0)
        return {};
    int status = 0;
    do {
        spng_row_info row{};
        status = spng_get_row_info(ctx.get(), &row);
        if (status != 0)
            break;
        uchar* target = bits + qsizetype(row.row_num) * stride;
        status = spng_decode_row(ctx.get(), widen ? stored.data() : target, rowLength);
        if (widen)
            addFiller(stored.data(), target, qsizetype(ihdr.width));
    } while (status == 0);
    // Every row, then the chunks after the image up to IEND: a file cut short anywhere fails.
    if (status != SPNG_EOI || spng_decode_chunks(ctx.get()) != 0)
        return {};
    readMetadata(ctx.get(), image);
    return image;
}

// --- encoding -------------------------------------------------------------------------

// How an image's rows become PNG rows.
struct Layout {
    uint8_t colorType = 2;  // 0 grey, 2 RGB, 6 RGBA
    uint8_t depth = 8;
    int bytesPerPixel = 3;
    // Rows are packed from this format; others are converted to it a band at a time.
    QImage::Format source = QImage::Format_RGBX8888;
};

bool layoutFor(const QImage& image, Layout& layout)
{
    switch (image.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return false;
    case QImage::Format_Grayscale8:
        layout = {0, 8, 1, QImage::Format_Grayscale8};
        return true;
    case QImage::Format_Grayscale16:
        layout = {0, 16, 2, QImage::Format_Grayscale16};
        return true;
    case QImage::Format_RGBX64:
        layout = {2, 16, 6, QImage::Format_RGBX64};
        return true;
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
        layout = {6, 16, 8, QImage::Format_RGBA64};
        return true;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB888:
        layout = image.hasAlphaChannel() ? Layout{6, 8, 4, image.format()} : Layout{2, 8, 3, image.format()};
        return true;
    default:
        layout = image.hasAlphaChannel() ? Layout{6, 8, 4, QImage::Format_RGBA8888} : Layout{2, 8, 3, QImage::Format_RGBX8888};
        return true;
    }
}

void putBigEndian(const quint16* words, qsizetype count, uchar* out)
{
    for (qsizetype i = 0; i < count; ++i) {
        out[2 * i] = uchar(words[i] >> 8);
        out[2 * i + 1] = uchar(words[i]);
    }
}

// Rows [y0, y1) as PNG samples, back to back.
void packRows(const QImage& image, const Layout& layout, int y0, int y1, uchar* out)
{
    const int width = image.width();
    const qsizetype rowBytes = qsizetype(width) * layout.bytesPerPixel;
    QImage converted;
    const uchar* bits = image.constBits() + y0 * image.bytesPerLine();
    qsizetype stride = image.bytesPerLine();
    if (image.format() != layout.source) {
        // A view of the band (no copy), converted as Qt's writer converts it.
        converted = QImage(bits, width, y1 - y0, stride, image.format()).convertToFormat(layout.source);
        bits = converted.constBits();
        stride = converted.bytesPerLine();
    }
    for (int y = 0; y < y1 - y0; ++y, out += rowBytes) {
        const uchar* in = bits + y * stride;
        switch (layout.source) {
        case QImage::Format_RGBX8888:
            dropFiller(in, out, width);
            break;
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32: {
            const auto* px = reinterpret_cast<const QRgb*>(in);
            if (layout.bytesPerPixel == 3) {
                for (int x = 0; x < width; ++x) {
                    out[x * 3] = uchar(qRed(px[x]));
                    out[x * 3 + 1] = uchar(qGreen(px[x]));
                    out[x * 3 + 2] = uchar(qBlue(px[x]));
                }
            } else {
                for (int x = 0; x < width; ++x) {
                    out[x * 4] = uchar(qRed(px[x]));
                    out[x * 4 + 1] = uchar(qGreen(px[x]));
                    out[x * 4 + 2] = uchar(qBlue(px[x]));
                    out[x * 4 + 3] = uchar(qAlpha(px[x]));
                }
            }
            break;
        }
        case QImage::Format_Grayscale16:
        case QImage::Format_RGBA64:
            putBigEndian(reinterpret_cast<const quint16*>(in), qsizetype(width) * layout.bytesPerPixel / 2, out);
            break;
        case QImage::Format_RGBX64: {
            const auto* words = reinterpret_cast<const quint16*>(in);
            for (int x = 0; x < width; ++x)
                putBigEndian(words + x * 4, 3, out + x * 6);  // the filler dropped
            break;
        }
        default:  // RGBA8888, RGB888, Grayscale8: already PNG samples
            std::memcpy(out, in, size_t(rowBytes));
            break;
        }
    }
}

inline int magnitude(int v)
{
    v = int(int8_t(v));
    return v < 0 ? -v : v;
}

// Each filter's bytes over the row, read as signed and summed in magnitude.
WIDE_KERNEL void filterCosts(const uchar* __restrict row, const uchar* __restrict above, qsizetype n, int bpp,
                             quint64* __restrict cost)
{
    for (qsizetype i = 0; i < std::min<qsizetype>(bpp, n); ++i) {
        const int x = row[i], b = above[i];
        cost[0] += magnitude(x);
        cost[1] += magnitude(x);
        cost[2] += magnitude(x - b);
        cost[3] += magnitude(x - (b >> 1));
        cost[4] += magnitude(x - b);
    }
    // In spans whose sums fit 32 bits, which keep more of them to a vector.
    for (qsizetype start = bpp; start < n; start += kCostSpan) {
        const qsizetype end = std::min(n, start + kCostSpan);
        quint32 none = 0, sub = 0, up = 0, average = 0, predicted = 0;
        for (qsizetype i = start; i < end; ++i) {
            const int x = row[i], a = row[i - bpp], b = above[i], c = above[i - bpp];
            none += quint32(magnitude(x));
            sub += quint32(magnitude(x - a));
            up += quint32(magnitude(x - b));
            average += quint32(magnitude(x - ((a + b) >> 1)));
            predicted += quint32(magnitude(x - paeth(a, b, c)));
        }
        cost[0] += none;
        cost[1] += sub;
        cost[2] += up;
        cost[3] += average;
        cost[4] += predicted;
    }
}

// The row under filter 1…4 (Sub, Up, Average, Paeth).
WIDE_KERNEL void writeFiltered(int filter, const uchar* __restrict row, const uchar* __restrict above, qsizetype n,
                               int bpp, uchar* __restrict out)
{
    const qsizetype head = std::min<qsizetype>(bpp, n);
    for (qsizetype i = 0; i < head; ++i)
        out[i] = uchar(filter == 1 ? row[i] : filter == 3 ? row[i] - (above[i] >> 1) : row[i] - above[i]);
    switch (filter) {
    case 1:
        for (qsizetype i = head; i < n; ++i)
            out[i] = uchar(row[i] - row[i - bpp]);
        break;
    case 2:
        for (qsizetype i = head; i < n; ++i)
            out[i] = uchar(row[i] - above[i]);
        break;
    case 3:
        for (qsizetype i = head; i < n; ++i)
            out[i] = uchar(row[i] - ((row[i - bpp] + above[i]) >> 1));
        break;
    default:
        for (qsizetype i = head; i < n; ++i)
            out[i] = uchar(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
        break;
    }
}

// Picks the filter whose bytes, read as signed, sum smallest in magnitude (libpng's choice):
// flat areas go to zero runs and gradients to small repeats, which deflate takes best. Only
// the chosen filter is written.
void filterRow(const uchar* row, const uchar* above, qsizetype n, int bpp, uchar* out)
{
    quint64 cost[5] = {};
    filterCosts(row, above, n, bpp, cost);
    const int best = int(std::min_element(cost, cost + 5) - cost);
    out[0] = uchar(best);
    if (best == 0)
        std::memcpy(out + 1, row, size_t(n));
    else
        writeFiltered(best, row, above, n, bpp, out + 1);
}

struct Band {
    QByteArray deflated;
    quint32 adler = 1;
    qsizetype length = 0;
    bool ok = false;
};

// The compression level of ISA-L's deflate for ours (1 fastest … 3 smallest), and its working memory.
int engineLevel(int level) { return std::clamp(level, 1, 3); }

size_t levelBufferSize(int level)
{
    return level == 1 ? ISAL_DEF_LVL1_DEFAULT : level == 2 ? ISAL_DEF_LVL2_DEFAULT : ISAL_DEF_LVL3_DEFAULT;
}

// Compresses rows [y0, y1) as a run of the image's zlib stream: primed with the filtered
// rows before it (the window the single stream would have), ended on a byte boundary by a
// sync flush, or finished when it is the last. Rows are filtered a batch at a time into a
// buffer that stays in cache: nothing of the size of the image is allocated or cleared.
void compressBand(const QImage& image, const Layout& layout, int level, int y0, int y1, bool last, Band& band)
{
    const qsizetype rowBytes = qsizetype(image.width()) * layout.bytesPerPixel;
    const qsizetype lineBytes = rowBytes + 1;
    const int batchRows = int(std::max<qsizetype>(1, kBatchBytes / lineBytes));
    std::vector<uchar> above(static_cast<size_t>(rowBytes), 0), row(static_cast<size_t>(rowBytes)),
        batch(static_cast<size_t>(std::min(batchRows, y1 - y0) * lineBytes));
    const auto pack = [&](int y, std::vector<uchar>& into) { packRows(image, layout, y, y + 1, into.data()); };

    const auto z = std::make_unique<isal_zstream>();
    isal_deflate_init(z.get());
    z->level = uint32_t(engineLevel(level));
    const std::unique_ptr<uint8_t[]> levelBuffer(new uint8_t[levelBufferSize(int(z->level))]);
    z->level_buf = levelBuffer.get();
    z->level_buf_size = uint32_t(levelBufferSize(int(z->level)));
    z->gzip_flag = IGZIP_DEFLATE;
    std::vector<uchar> primed;
    if (y0 > 0) {
        const int primeRows = int(std::min<qsizetype>(y0, (qsizetype(kWindow) + lineBytes - 1) / lineBytes));
        const int first = y0 - primeRows;
        primed.resize(size_t(primeRows * lineBytes));
        if (first > 0)
            pack(first - 1, above);
        for (int y = first; y < y0; ++y) {
            pack(y, row);
            filterRow(row.data(), above.data(), rowBytes, layout.bytesPerPixel, primed.data() + (y - first) * lineBytes);
            std::swap(row, above);
        }
        const size_t size = std::min(primed.size(), kWindow);
        if (isal_deflate_set_dict(z.get(), primed.data() + primed.size() - size, uint32_t(size)) != COMP_OK)
            return;
    }
    band.length = (y1 - y0) * lineBytes;
    // Noise may come out a little larger than it went in; untouched pages of the room cost nothing.
    band.deflated = QByteArray(band.length + band.length / 16 + 4096, Qt::Uninitialized);
    qsizetype written = 0;
    quint32 adler = 1;
    for (int start = y0; start < y1; start += batchRows) {
        const int end = std::min(y1, start + batchRows);
        for (int y = start; y < end; ++y) {
            pack(y, row);
            filterRow(row.data(), above.data(), rowBytes, layout.bytesPerPixel, batch.data() + (y - start) * lineBytes);
            std::swap(row, above);
        }
        const qsizetype size = (end - start) * lineBytes;
        adler = isal_adler32(adler, batch.data(), uint64_t(size));
        z->next_in = batch.data();
        z->avail_in = uint32_t(size);
        const bool final = end == y1;
        z->flush = final && !last ? SYNC_FLUSH : NO_FLUSH;
        z->end_of_stream = final && last ? 1 : 0;
        // The batch goes in whole before the next is filtered; a flush is done once it leaves
        // room unused. Room grows when noise would not fit.
        for (;;) {
            if (band.deflated.size() - written < 4096)
                band.deflated.resize(band.deflated.size() * 3 / 2);
            z->next_out = reinterpret_cast<uint8_t*>(band.deflated.data()) + written;
            z->avail_out = uint32_t(std::min<qsizetype>(band.deflated.size() - written, INT_MAX));
            const uint32_t room = z->avail_out, input = z->avail_in;
            if (isal_deflate(z.get()) != COMP_OK)
                return;
            written += room - z->avail_out;
            const bool done = !final ? z->avail_in == 0
                              : last ? z->internal_state.state == ZSTATE_END
                                     : z->avail_in == 0 && z->avail_out != 0;
            if (done)
                break;
            if (z->avail_out == room && z->avail_in == input)
                return;  // no progress: never loop for ever
        }
    }
    band.adler = adler;
    band.deflated.resize(written);
    band.ok = true;
}

void putUint32(QByteArray& out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void putChunk(QByteArray& out, const char* type, QByteArrayView data)
{
    putUint32(out, quint32(data.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data.data(), data.size());
    putUint32(out, crc32_gzip_refl(0, reinterpret_cast<const uint8_t*>(out.constData() + start), uint64_t(out.size() - start)));
}

QByteArray zlibCompressed(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  uLong(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// A chunk keyword: Latin-1 letters, digits, punctuation and single inner spaces, 1 to 79 long.
QByteArray keyword(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 33 && u <= 126) || (u >= 161 && u <= 255))
            out.append(char(u));
        else if (u == ' ' && !out.isEmpty() && !out.endsWith(' '))
            out.append(' ');
    }
    while (out.endsWith(' '))
        out.chop(1);
    return out.left(79);
}

void putMetadata(QByteArray& out, const QImage& image)
{
    const QColorSpace space = image.colorSpace();
    if (space.isValid()) {
        QByteArray name = keyword(space.description());
        if (name.isEmpty())
            name = "Custom";
        const QByteArray profile = zlibCompressed(space.iccProfile());
        if (!profile.isEmpty())
            putChunk(out, "iCCP", name + '\0' + '\0' + profile);
    }
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray phys;
        putUint32(phys, quint32(std::max(0, image.dotsPerMeterX())));
        putUint32(phys, quint32(std::max(0, image.dotsPerMeterY())));
        phys.append('\1');
        putChunk(out, "pHYs", phys);
    }
    if (!image.offset().isNull()) {
        QByteArray offs;
        putUint32(offs, quint32(image.offset().x()));
        putUint32(offs, quint32(image.offset().y()));
        offs.append('\0');
        putChunk(out, "oFFs", offs);
    }
    for (const QString& key : image.textKeys()) {
        const QByteArray name = keyword(key);
        if (name.isEmpty())
            continue;
        const QString value = image.text(key);
        bool latin1 = true;
        for (const QChar c : value) {
            const ushort u = c.unicode();
            if (u > 255 || (u < 0x20 && u != '\n') || (u > 0x7e && u < 0xa0))
                latin1 = false;
        }
        const bool compressed = value.size() >= 40;
        if (latin1 && !compressed) {
            putChunk(out, "tEXt", name + '\0' + value.toLatin1());
        } else if (latin1) {
            putChunk(out, "zTXt", name + '\0' + '\0' + zlibCompressed(value.toLatin1()));
        } else {
            const QByteArray utf8 = value.toUtf8();
            // Keyword, compression flag and method, empty language tag, translated keyword.
            putChunk(out, "iTXt", name + '\0' + (compressed ? '\1' : '\0') + '\0' + '\0' + key.toUtf8() + '\0'
                                      + (compressed ? zlibCompressed(utf8) : utf8));
        }
    }
}

QByteArray encodeWithQt(const QImage& image, int level)
{
    QByteArray data;
    QBuffer buffer(&data);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(level * 91 / 9 + 1);
    return writer.write(image) ? data : QByteArray();
}

}  // namespace

bool isPng(QByteArrayView data)
{
    return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

QImage decode(QByteArrayView data)
{
    if (!isPng(data))
        return {};
    // Screenshots take the fast way: ISA-L inflates the image, libspng reads the chunks before
    // it (a plain file has none after it). Whatever that way refuses is decoded by libspng alone,
    // which judges a damaged file as it always has.
    if (PlainFile plain; readPlainFile(data, plain)) {
        const Context ctx = reader(data);
        if (ctx && spng_decode_chunks(ctx.get()) == 0) {
            QImage image = decodePlain(plain);
            if (!image.isNull()) {
                readMetadata(ctx.get(), image);
                return image;
            }
        }
    }
    return decodeWithSpng(data);
}


QByteArray encode(const QImage& image, int level)
{
    if (image.isNull())
        return {};
    level = engineLevel(level);
    Layout layout;
    if (!layoutFor(image, layout))
        return encodeWithQt(image, level);

    const int height = image.height();
    const int bands = std::clamp(height / kMinBandRows, 1, std::max(1, QThread::idealThreadCount()));
    std::vector<Band> parts(static_cast<size_t>(bands));
    parallelFor(
        bands, 1,
        [&](int begin, int end) {
            for (int b = begin; b < end; ++b)
                compressBand(image, layout, level, int(qint64(height) * b / bands), int(qint64(height) * (b + 1) / bands),
                             b == bands - 1, parts[size_t(b)]);
        },
        bands);

    qsizetype streamSize = 6;
    uLong adler = adler32_z(0, nullptr, 0);
    for (const Band& band : parts) {
        if (!band.ok)
            return {};
        streamSize += band.deflated.size();
        adler = adler32_combine(adler, uLong(band.adler), z_off_t(band.length));
    }
    QByteArray stream;
    stream.reserve(streamSize);
    const int flevel = level < 2 ? 0 : 1;  // "fastest" or "fast", for the record
    const int header = (0x78 << 8) | (flevel << 6);
    stream.append(char(0x78));
    stream.append(char((header + (31 - header % 31) % 31) & 0xff));
    for (const Band& band : parts)
        stream.append(band.deflated);
    putUint32(stream, quint32(adler));

    QByteArray out;
    out.reserve(streamSize + streamSize / kIdatSize * 12 + 4096);
    out.append(kSignature, 8);
    QByteArray ihdr;
    putUint32(ihdr, quint32(image.width()));
    putUint32(ihdr, quint32(height));
    ihdr.append(char(layout.depth));
    ihdr.append(char(layout.colorType));
    ihdr.append(3, '\0');  // deflate, adaptive filtering, no interlace
    putChunk(out, "IHDR", ihdr);
    putMetadata(out, image);
    for (qsizetype at = 0; at < stream.size(); at += kIdatSize)
        putChunk(out, "IDAT", QByteArrayView(stream).sliced(at, std::min(kIdatSize, stream.size() - at)));
    putChunk(out, "IEND", {});
    return out;
}

}  // namespace zembra::PngCodec
