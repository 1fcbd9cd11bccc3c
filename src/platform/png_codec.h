#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

// PNG decoding and encoding for every still the program reads or writes. Plain screenshots
// (8-bit grey, RGB or RGBA) are inflated by ISA-L and unfiltered here; every other file is
// decoded by libspng. Decoding gives the pixels, colour space, resolution, offset and texts
// Qt's reader gives; encoding writes what Qt's writer writes (colour type and depth by format,
// iCCP, pHYs, oFFs, texts) with the rows compressed by ISA-L's deflate in bands on the global
// thread pool, as one zlib stream. Stateless and safe from any thread.
namespace zembra::PngCodec {

// Compression level of stills (1 fastest … 3 smallest): within a few percent of zlib's level 3
// in size, several times faster; the smallest level costs far more time for little size.
inline constexpr int defaultLevel = 2;

// True when the bytes start with the PNG signature.
bool isPng(QByteArrayView data);

// The decoded image: RGBX8888 or RGBA8888 (straight alpha) for 8-bit and smaller colour,
// palette and grey with transparency; Grayscale8 for plain 8-bit grey; RGBX64 or RGBA64
// for 16-bit. Null for anything but a whole, valid PNG: a bad signature, chunk, checksum or
// compressed stream, data cut short, or a picture beyond QImageReader's allocation limit.
QImage decode(QByteArrayView data);

// PNG bytes of the image at compression `level` (1…3); empty for a null image or on failure.
QByteArray encode(const QImage& image, int level = defaultLevel);

}  // namespace zembra::PngCodec
