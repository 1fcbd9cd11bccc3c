/*
 * Maps the whole archive read-only and checks its structure without the unzip library, so entries
 * are judged from the file's own bytes. findDirectory scans backwards for end records and insists
 * that exactly one leads to a central directory, cross-checking the zip64 record when a locator
 * sits in front of it. read then walks each central entry to its local header, compares name,
 * method, checksum and sizes, and works out where the entry's data and any descriptor end. Every
 * read goes through Bytes, which throws notAnArchive rather than run past the mapping, and a last
 * pass sorts entries by offset to refuse overlaps.
 */
#include "platform/zip_layout.h"

#include "platform/zip_error.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace zembra {
namespace {

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kEnd64LocatorSignature = 0x07064b50;
constexpr quint32 kEnd64Signature = 0x06064b50;
constexpr quint32 kDescriptorSignature = 0x08074b50;
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kDataDescriptorFlag = 0x0008;
constexpr quint32 kMax32 = 0xffffffff;
constexpr quint16 kMax16 = 0xffff;

// Bounds-checked little-endian reads over the mapped file.
class Bytes {
public:
    // Holds a reference to `archive`, so a Bytes must not outlive that string; read keeps both in
    // one scope.
    Bytes(const uchar* data, quint64 size, const QString& archive) : data_(data), size_(size), archive_(archive) {}

    quint64 size() const { return size_; }
    // Tests `length <= size_ - at` only after `at <= size_`, so a huge offset or length can't wrap
    // the sum round and pass.
    bool has(quint64 at, quint64 length) const { return at <= size_ && length <= size_ - at; }
    // Assembles `bytes` bytes least significant first: bytes 0x34 0x12 at `at` give 0x1234. A read
    // past the end throws before any byte is touched.
    quint64 le(quint64 at, int bytes) const
    {
        need(at, quint64(bytes));
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= quint64(data_[at + i]) << (8 * i);
        return v;
    }
    QByteArray slice(quint64 at, quint64 length) const
    {
        need(at, length);
        // The QByteArray copies the bytes, so names taken from it stay valid after the file is
        // unmapped.
        return QByteArray(reinterpret_cast<const char*>(data_ + at), qsizetype(length));
    }
    void need(quint64 at, quint64 length) const
    {
        if (!has(at, length))
            throw ZipError(ZipError::Kind::notAnArchive, archive_, QStringLiteral("a header runs past the end"));
    }

private:
    const uchar* data_;
    quint64 size_;
    const QString& archive_;
};

// The entry count, the offset of the first central header and the directory's size in bytes, from
// the plain end record or its zip64 twin.
struct Directory {
    quint64 count = 0;
    quint64 offset = 0;
    quint64 size = 0;
};

// Whether the end record at `at` leads to a central directory: one that a reader could take.
bool leadsToDirectory(const Bytes& b, quint64 at)
{
    // The 22-byte record plus the comment length stored at +20 must end inside the file; a
    // candidate whose comment runs past the end is not taken.
    if (at + 22 + b.le(at + 20, 2) > b.size())
        return false;
    const quint64 count = b.le(at + 10, 2);
    const quint64 offset = b.le(at + 16, 4);
    // An empty archive has no directory to point at, so a well-sized record with no entries is
    // enough.
    if (count == 0)
        return true;
    // With a zip64 locator 20 bytes before it, the plain offset may be an overflow marker, so the
    // check is left to findDirectory's zip64 path. Otherwise the offset must hold a central header
    // signature.
    const bool zip64 = at >= 20 && b.le(at - 20, 4) == kEnd64LocatorSignature;
    return zip64 || (b.has(offset, 4) && b.le(offset, 4) == kCentralSignature);
}

[[noreturn]] void ambiguous(const QString& archive, const char* reason)
{
    throw ZipError(ZipError::Kind::inconsistent, archive, QString::fromLatin1(reason));
}

Directory findDirectory(const Bytes& b, const QString& archive)
{
    // A record without a comment is 22 bytes, so a shorter file can't be a zip.
    if (b.size() < 22)
        throw ZipError(ZipError::Kind::notAnArchive, archive);
    // The comment length is 16 bits, so the record starts at most 22 + 65535 bytes before the end.
    // A 100 000-byte file is searched down to 34 443; a file of 65 557 bytes or less is searched
    // down to 0.
    const quint64 earliest = b.size() > 22 + kMax16 ? b.size() - 22 - kMax16 : 0;
    std::optional<quint64> found;
    // Counts down from size - 22 to `earliest` inclusive; the post-decrement test lets `at` reach
    // 0 without wrapping. It keeps scanning after a match to prove there is no second one.
    for (quint64 at = b.size() - 22 + 1; at-- > earliest;) {
        if (b.le(at, 4) != kEndSignature || !leadsToDirectory(b, at))
            continue;
        // Readers differ in which of several they take: one holds the checked entries, the
        // other unpacks its own.
        if (found)
            ambiguous(archive, "more than one end of the central directory");
        found = at;
    }
    if (!found)
        throw ZipError(ZipError::Kind::notAnArchive, archive);
    const quint64 at = *found;
    const quint64 count = b.le(at + 10, 2);
    // The offset is read from +16 and the size from +12.
    Directory d{count, b.le(at + 16, 4), b.le(at + 12, 4)};
    if (at < 20 || b.le(at - 20, 4) != kEnd64LocatorSignature)
        return d;
    // A reader that follows the zip64 locator must find the same directory as one that doesn't.
    const quint64 end64 = b.le(at - 20 + 8, 8);
    if (!b.has(end64, 56) || b.le(end64, 4) != kEnd64Signature)
        throw ZipError(ZipError::Kind::notAnArchive, archive, QStringLiteral("broken zip64 directory"));
    // Count from +32, offset from +48, size from +40.
    const Directory d64{b.le(end64 + 32, 8), b.le(end64 + 48, 8), b.le(end64 + 40, 8)};
    // A plain field must hold either the overflow marker or the same value as its wide twin. A
    // plain offset of 0xffffffff beside a zip64 offset of 5 000 000 000 agrees; a plain 1 000
    // beside 2 000 does not.
    const auto agrees = [](quint64 plain, quint64 wide, quint64 marker) { return plain == marker || plain == wide; };
    if (!agrees(b.le(at + 8, 2), b.le(end64 + 24, 8), kMax16) || !agrees(count, d64.count, kMax16)
        || !agrees(d.offset, d64.offset, kMax32) || !agrees(d.size, d64.size, kMax32))
        ambiguous(archive, "the zip64 end record disagrees with the plain one");
    // Returns the zip64 values, which keep the full width where the plain fields overflowed.
    return d64;
}

// The zip64 values of an extra block, in the order the fields that overflowed appear.
struct Zip64Values {
    bool present = false;
    quint64 uncompressed = 0, compressed = 0, offset = 0;
};

// Starts from the 32-bit header values and walks the extra blocks (2-byte id, 2-byte size). In the
// first zip64 block, only fields equal to 0xffffffff are replaced, each taking the next 8 bytes in
// the order uncompressed, compressed, offset. With only the compressed size at 0xffffffff, the
// first 8 bytes become the compressed size. A block that runs past the field ends the walk and
// leaves the plain values.
Zip64Values readZip64(const Bytes& b, quint64 at, quint64 length, quint64 uncompressed, quint64 compressed,
                      quint64 offset)
{
    Zip64Values v{false, uncompressed, compressed, offset};
    for (quint64 end = at + length; at + 4 <= end;) {
        const quint64 id = b.le(at, 2);
        const quint64 size = b.le(at + 2, 2);
        if (at + 4 + size > end)
            break;
        if (id == kZip64ExtraId) {
            v.present = true;
            quint64 p = at + 4;
            const auto take = [&](quint64& field) {
                // A marker with fewer than 8 bytes left in the block keeps the marker value.
                if (field == kMax32 && p + 8 <= at + 4 + size) {
                    field = b.le(p, 8);
                    p += 8;
                }
            };
            take(v.uncompressed);
            take(v.compressed);
            take(v.offset);
            break;
        }
        at += 4 + size;
    }
    return v;
}

// Names the entry rather than the archive in the error.
[[noreturn]] void inconsistent(const QByteArray& name, const char* reason)
{
    throw ZipError(ZipError::Kind::inconsistent, QString::fromUtf8(name), QString::fromLatin1(reason));
}

// A header value that a data descriptor defers may be left zero; otherwise it must agree.
bool agrees(quint64 local, quint64 central, bool deferred, bool zip64Marker)
{
    // With a descriptor, a local checksum of 0 agrees with a central 0x1234. The 0xffffffff marker
    // is accepted only for sizes, since the checksum call passes false.
    return local == central || (deferred && local == 0) || (zip64Marker && local == kMax32);
}

}  // namespace

ZipLayout ZipLayout::read(const QString& archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        throw ZipError(ZipError::Kind::notAnArchive, archive, file.errorString());
    const qint64 fileSize = file.size();
    // An empty file maps to nothing and is refused here. The mapping lasts as long as `file`,
    // which is until read returns.
    const uchar* mapped = fileSize > 0 ? file.map(0, fileSize) : nullptr;
    if (!mapped)
        throw ZipError(ZipError::Kind::notAnArchive, archive, file.errorString());
    const Bytes b(mapped, quint64(fileSize), archive);

    const Directory dir = findDirectory(b, archive);
    // The whole directory must lie inside the file before any entry is walked.
    b.need(dir.offset, dir.size);
    ZipLayout layout;
    // Each central header is at least 46 bytes, so the reserve is capped at what the directory's
    // size could hold. A huge declared count can't claim memory for entries that can't exist.
    layout.entries_.reserve(size_t(std::min<quint64>(dir.count, dir.size / 46)));
    quint64 at = dir.offset;
    for (quint64 i = 0; i < dir.count; ++i) {
        if (b.le(at, 4) != kCentralSignature)
            throw ZipError(ZipError::Kind::notAnArchive, archive, QStringLiteral("broken central directory"));
        const quint64 flags = b.le(at + 8, 2);
        const quint64 method = b.le(at + 10, 2);
        const quint64 crc = b.le(at + 16, 4);
        const quint64 nameLength = b.le(at + 28, 2);
        const quint64 extraLength = b.le(at + 30, 2);
        const quint64 commentLength = b.le(at + 32, 2);
        const QByteArray name = b.slice(at + 46, nameLength);
        // The central header's uncompressed size (+24), compressed size (+20) and local offset
        // (+42) go in as 32-bit values for readZip64 to widen.
        const Zip64Values sizes = readZip64(b, at + 46 + nameLength, extraLength, b.le(at + 24, 4), b.le(at + 20, 4),
                                            b.le(at + 42, 4));
        // Moves on to the next central header before the local checks below, which only throw or
        // append.
        at += 46 + nameLength + extraLength + commentLength;

        const quint64 local = sizes.offset;
        if (!b.has(local, 30) || b.le(local, 4) != kLocalSignature)
            inconsistent(name, "no local header where the directory points");
        // The local name and extra lengths can differ from the central ones, so the data start is
        // taken from these.
        const quint64 localNameLength = b.le(local + 26, 2);
        const quint64 localExtraLength = b.le(local + 28, 2);
        if (b.slice(local + 30, localNameLength) != name)
            inconsistent(name, "the local header names another file");
        // The deferral counts only when the local header's own flag says so, since only the local
        // fields may be left zero.
        const bool deferred = (b.le(local + 6, 2) & kDataDescriptorFlag) != 0;
        if (b.le(local + 8, 2) != method || !agrees(b.le(local + 14, 4), crc, deferred, false) ||
            !agrees(b.le(local + 18, 4), sizes.compressed, deferred, true) ||
            !agrees(b.le(local + 22, 4), sizes.uncompressed, deferred, true))
            inconsistent(name, "local and central headers disagree");

        const quint64 dataStart = local + 30 + localNameLength + localExtraLength;
        // The compressed bytes must lie inside the file.
        if (!b.has(dataStart, sizes.compressed))
            inconsistent(name, "the data runs past the end");
        quint64 end = dataStart + sizes.compressed;
        // A descriptor flag in either header means the data is followed by an optional signature,
        // the checksum, then two sizes of 8 bytes with zip64 or 4 without. With zip64 and a
        // signature, the end is the data end plus 4 + 4 + 16.
        if ((flags | b.le(local + 6, 2)) & kDataDescriptorFlag) {
            quint64 p = end;
            if (b.has(p, 4) && b.le(p, 4) == kDescriptorSignature)
                p += 4;
            if (!b.has(p, 4) || b.le(p, 4) != crc)
                inconsistent(name, "the data descriptor has another checksum");
            const bool zip64 = sizes.present || b.le(local + 18, 4) == kMax32;
            // Clamped to the file size, since only the checksum was checked to be present.
            end = std::min(b.size(), p + 4 + (zip64 ? 16 : 8));
        }
        layout.entries_.push_back(Entry{name, local, sizes.compressed, sizes.uncompressed, quint32(crc), quint16(method), end});
    }

    // Entries in file order must each end before the next begins, and all before the directory.
    std::vector<const Entry*> byOffset;
    byOffset.reserve(layout.entries_.size());
    for (const Entry& e : layout.entries_)
        byOffset.push_back(&e);
    std::sort(byOffset.begin(), byOffset.end(),
              [](const Entry* l, const Entry* r) { return l->localOffset < r->localOffset; });
    for (size_t i = 0; i < byOffset.size(); ++i) {
        // The last entry is bounded by the directory. Entries at 0 ending at 120 and at 100 are
        // refused. Two entries naming the same local header are refused too, since every end lies
        // at least 30 bytes past its offset.
        const quint64 next = i + 1 < byOffset.size() ? byOffset[i + 1]->localOffset : dir.offset;
        if (byOffset[i]->end > next)
            inconsistent(byOffset[i]->name, "its data overlaps another entry");
    }
    return layout;
}

}  // namespace zembra
