/*
 * Tests a zip writer and extractor end to end. Each test builds a source folder or raw archive
 * bytes in a temporary directory. It archives them with ZipWriter or the fixture's writeZip, then
 * unpacks them with ZipExtractor and checks names, contents, times, reports and the ZipError kind.
 * The helpers above the tests make repeatable random data, patch 32-bit fields in raw headers,
 * compute the zip CRC-32, and assemble an archive whose entries overlap. Most refusal cases also
 * check that the target is still empty afterwards, so a throwing extraction may leave no partial
 * output.
 */
#include "platform/zip_error.h"
#include "platform/zip_extractor.h"
#include "platform/zip_writer.h"
#include "platform/file_error.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Returns size bytes from a generator with a fixed seed, so each run sees the same data. fillRange
// writes size / 4 whole 32-bit words, and every size these tests pass is a multiple of four, so
// all bytes get filled.
QByteArray noise(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// Patches a little-endian 32-bit field of every header with `signature` at `offset`.
void patchHeaders(QByteArray& zip, quint32 signature, int offset, quint32 value)
{
    // Takes the signature's bytes as they sit in memory. On a little-endian host this is the
    // on-disk order, for example 0x04034b50 becomes "PK\x03\x04".
    const QByteArray sig(reinterpret_cast<const char*>(&signature), 4);
    // Resumes the search at at + 4, so each match is patched once and the search moves forward
    // past it.
    for (qsizetype at = zip.indexOf(sig); at >= 0; at = zip.indexOf(sig, at + 4))
        for (int i = 0; i < 4; ++i)
            zip[at + offset + i] = char(value >> (8 * i));
}

// The bitwise CRC-32 that zip headers carry. It uses the reflected polynomial 0xedb88320, starts
// from all ones and inverts the result at the end.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffff;
    for (const char c : data) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// Appends the low bytes bytes of value, least significant first; higher bits are dropped. For
// example, putLE(out, 0x0102, 2) appends 0x02, 0x01.
void putLE(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

// A stored archive whose entry k's data is the local headers and data of entries k+1..n-1
// behind it: every entry is valid on its own, and the archive unpacks to n times the body
// while holding it once.
QByteArray overlapBomb(int n, const QByteArray& body)
{
    // Keeps per entry what the central directory must repeat from the local header.
    struct Header {
        QByteArray name;
        quint32 crc;
        quint32 size;
    };
    std::vector<Header> headers(static_cast<size_t>(n));
    QByteArray tail = body;
    // Builds from the last entry backwards, so that tail always holds everything after entry k's
    // header. With n = 2, f1's data is body and f0's data is f1's header + "f1" + body.
    for (int k = n - 1; k >= 0; --k) {
        Header& h = headers[size_t(k)];
        // The CRC and size are taken over the whole current tail. Each entry is therefore valid by
        // itself, and its declared data is exactly the bytes behind its own header.
        h = Header{QByteArray("f") + QByteArray::number(k), crc32(tail), quint32(tail.size())};
        QByteArray local;
        putLE(local, 0x04034b50, 4);
        putLE(local, 10, 2);  // version needed
        putLE(local, 0, 2);   // flags
        putLE(local, 0, 2);   // stored
        putLE(local, 0, 4);   // DOS time and date
        putLE(local, h.crc, 4);
        putLE(local, h.size, 4);
        // Compressed and uncompressed sizes are equal because the method is stored.
        putLE(local, h.size, 4);
        putLE(local, quint64(h.name.size()), 2);
        putLE(local, 0, 2);
        // Each local header is a fixed 30 bytes plus the name. No extra field is written, so the
        // next entry's offsets can be computed.
        tail = local + h.name + tail;
    }
    // After the loop, entry 0's header sits at offset 0, and the central directory begins right
    // after the last body byte.
    QByteArray zip = tail;
    const quint64 directoryOffset = quint64(zip.size());
    quint64 offset = 0;
    // Entry k's local header begins where entry k-1's header and name end, because its data starts
    // with the following headers. With names f0, f1 and f2, the offsets are 0, 32 and 64.
    for (const Header& h : headers) {
        putLE(zip, 0x02014b50, 4);
        putLE(zip, 0x031e, 2);  // made by Unix
        putLE(zip, 10, 2);
        putLE(zip, 0, 2);
        putLE(zip, 0, 2);
        putLE(zip, 0, 4);
        putLE(zip, h.crc, 4);
        putLE(zip, h.size, 4);
        putLE(zip, h.size, 4);
        putLE(zip, quint64(h.name.size()), 2);
        putLE(zip, 0, 2);  // extra
        putLE(zip, 0, 2);  // comment
        putLE(zip, 0, 2);  // disk
        putLE(zip, 0, 2);  // internal attributes
        // The upper 16 bits of the external attributes carry the Unix mode, here a regular file
        // 0644. This matches the made-by value whose high byte 3 means Unix.
        putLE(zip, quint64(S_IFREG | 0644) << 16, 4);
        putLE(zip, offset, 4);
        zip += h.name;
        offset += 30 + quint64(h.name.size());
    }
    const quint64 directorySize = quint64(zip.size()) - directoryOffset;
    // The end-of-central-directory record: two zero disk numbers, the entry count on this disk and
    // in total, then the directory size and offset, then an empty comment.
    putLE(zip, 0x06054b50, 4);
    putLE(zip, 0, 4);
    putLE(zip, quint64(n), 2);
    putLE(zip, quint64(n), 2);
    putLE(zip, directorySize, 4);
    putLE(zip, directoryOffset, 4);
    putLE(zip, 0, 2);
    return zip;
}

}  // namespace

TEST(ZipArchive, RoundTripKeepsContentHiddenFilesAndNanosecondTimes)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    const QByteArray png = noise(300'000);
    write(src + "/01.png", png);
    write(src + "/01.orig.png", noise(1000));
    write(src + "/02.mov", noise(5000));
    write(src + "/meta.json", QByteArray(4000, '{'));
    write(src + "/.thumbs/v1/01.jpg", noise(100));
    write(src + "/.hidden", "h");
    QDir().mkpath(src + "/empty");
    // A symlink leading outside the source and a FIFO; the expected entry names below show that
    // neither is archived.
    write(dir.path() + "/outside.txt", "secret");
    ASSERT_TRUE(QFile::link(dir.path() + "/outside.txt", src + "/link.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + "/pipe").constData(), 0600), 0);

    // Gives each item distinct times. The braced list evaluates left to right, so the first item
    // gets seconds 1'700'000'789 and nanoseconds 123'456'789, and the next gets ...790 and
    // 123'456'790.
    long ns = 123'456'789;
    QStringList items = treeListing(src);
    for (const QString& item : items) {
        if (!item.contains("link") && !item.contains("pipe"))
            setFileTime(src + "/" + item, timespec{1'700'000'000 + ns % 1000, ns++});
    }

    const QString archive = dir.path() + "/out.zip";
    // "Root" becomes the top folder of every entry name; directories appear with a trailing slash.
    ZipWriter::zipFolder(src, archive, "Root");

    const auto entries = readZip(archive);
    QStringList names;
    for (const auto& [name, info] : entries)
        names.push_back(name);
    EXPECT_EQ(names, QStringList({"Root/", "Root/.hidden", "Root/.thumbs/", "Root/.thumbs/v1/", "Root/.thumbs/v1/01.jpg",
                                  "Root/01.orig.png", "Root/01.png", "Root/02.mov", "Root/empty/", "Root/meta.json"}));
    // Pins the method per entry: the image and movie entries stored, the JSON deflated.
    EXPECT_EQ(entries.at("Root/01.png").method, ZIP_CM_STORE);
    EXPECT_EQ(entries.at("Root/02.mov").method, ZIP_CM_STORE);
    EXPECT_EQ(entries.at("Root/.thumbs/v1/01.jpg").method, ZIP_CM_STORE);
    EXPECT_EQ(entries.at("Root/meta.json").method, ZIP_CM_DEFLATE);
    EXPECT_EQ(entries.at("Root/01.png").data, png);

    const QString out = dir.path() + "/out";
    QDir().mkpath(out);
    const ZipExtractor::Report report = ZipExtractor::extract(archive, out);
    // The six files are 01.png, 01.orig.png, 02.mov, meta.json, .thumbs/v1/01.jpg and .hidden. The
    // four directories are Root/, .thumbs/, .thumbs/v1/ and empty/.
    EXPECT_EQ(report.files, 6);
    EXPECT_EQ(report.directories, 4);
    EXPECT_TRUE(report.skipped.isEmpty());

    items.removeAll("link.png");
    items.removeAll("pipe");
    QStringList expected;
    for (const QString& item : items)
        expected.push_back("Root/" + item);
    // treeListing of out also lists the Root folder itself.
    expected.push_back("Root/");
    expected.sort();
    ASSERT_EQ(treeListing(out), expected);
    for (const QString& item : items) {
        const QString a = src + "/" + item, b = out + "/Root/" + item;
        EXPECT_EQ(read(a), read(b)) << item.toStdString();
        // Seconds and nanoseconds are both compared, for directories as well as files.
        EXPECT_EQ(fileTime(a).tv_sec, fileTime(b).tv_sec) << item.toStdString();
        EXPECT_EQ(fileTime(a).tv_nsec, fileTime(b).tv_nsec) << item.toStdString();
    }
}

TEST(ZipArchive, ArchiveReplacesDestinationOnlyWhenComplete)
{
    QTemporaryDir dir;
    const QString dest = dir.path() + "/out/archive.zip";
    write(dest, "earlier archive");
    write(dir.path() + "/src/a.txt", "a");

    {   // A source that vanishes before the archive is written.
        // The file is removed after addFile and before commit, so commit finds a missing source.
        ZipWriter writer(dest);
        writer.addFile(dir.path() + "/src/a.txt", "a.txt");
        QFile::remove(dir.path() + "/src/a.txt");
        EXPECT_THROW(writer.commit(), ZipError);
    }
    EXPECT_EQ(read(dest), "earlier archive");
    // Only the old archive remains next to the destination, so no temporary file is left behind
    // after the failure.
    EXPECT_EQ(treeListing(dir.path() + "/out"), QStringList({"archive.zip"}));

    EXPECT_THROW(ZipWriter::zipFolder(dir.path() + "/missing", dest, "Root"), FileError);
    try {
        // a.txt was removed above, so src is empty. An empty root name adds no folder entry
        // either, leaving nothing to archive.
        ZipWriter::zipFolder(dir.path() + "/src", dest, QString());  // empty folder: no entry at all
        ADD_FAILURE() << "an empty archive was reported as written";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.kind(), ZipError::Kind::nothingToArchive);
    }
    EXPECT_EQ(read(dest), "earlier archive");

    write(dir.path() + "/src/b.txt", "b");
    // With an empty root name, entries sit at the top level, so the file is found as "b.txt".
    ZipWriter::zipFolder(dir.path() + "/src", dest, QString());
    EXPECT_EQ(readZip(dest).at("b.txt").data, "b");
    EXPECT_EQ(treeListing(dir.path() + "/out"), QStringList({"archive.zip"}));
}

TEST(ZipArchive, NamesTheExtractorWouldRefuseAreNotWritten)
{
    QTemporaryDir dir;
    // A backslash in a file name is refused when writing, and no output file is created.
    write(dir.path() + "/src/a\\b.png", "x");
    EXPECT_THROW(ZipWriter::zipFolder(dir.path() + "/src", dir.path() + "/out.zip", "Root"), ZipError);
    EXPECT_FALSE(QFile::exists(dir.path() + "/out.zip"));
}

TEST(ZipArchive, HostileNamesRefuseTheWholeArchive)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/sandbox/target";
    QDir().mkpath(target);
    // Parent references, an absolute path rebuilt from the temporary directory, backslash forms of
    // both, a "./" component, an empty component and a bare "..".
    const QString hostile[] = {
        "../evil", "a/../../evil", "/" + dir.path().mid(1) + "/sandbox/abs-evil", "..\\evil", "a\\..\\..\\evil",
        "./evil", "a//evil", "..", "../",
    };
    for (const QString& name : hostile) {
        const QString archive = dir.path() + "/hostile.zip";
        // good.txt comes first. Since the sandbox must still hold only target/, names are judged
        // before anything is written.
        writeZip(archive, {{"good.txt", "fine"}, {name, "evil"}});
        try {
            ZipExtractor::extract(archive, target);
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind(), ZipError::Kind::unsafeEntry) << name.toStdString();
            EXPECT_TRUE(e.text().contains(name)) << e.text().toStdString();
        }
        EXPECT_EQ(treeListing(dir.path() + "/sandbox"), QStringList({"target/"})) << name.toStdString();
    }
}

TEST(ZipArchive, LinksAreNeitherCreatedNorFollowed)
{
    QTemporaryDir dir;
    const QString outside = dir.path() + "/outside";
    const QString target = dir.path() + "/target";
    QDir().mkpath(outside);
    QDir().mkpath(target);
    const QString archive = dir.path() + "/links.zip";
    // A symlink entry whose data is the outside path, a regular entry beneath that name, a FIFO
    // and a plain file.
    writeZip(archive, {{"link", outside.toUtf8(), S_IFLNK | 0777},
                       {"link/evil", "through the link"},
                       {"fifo", "", S_IFIFO | 0644},
                       {"file.txt", "plain", S_IFREG | 0644}});

    const auto report = ZipExtractor::extract(archive, target);
    // The link and the FIFO are skipped and reported. link/evil then creates a real directory
    // named link, so nothing reaches outside.
    EXPECT_EQ(report.skipped, QStringList({"link", "fifo"}));
    EXPECT_EQ(treeListing(target), QStringList({"file.txt", "link/", "link/evil"}));
    EXPECT_FALSE(QFileInfo(target + "/link").isSymLink());
    EXPECT_TRUE(treeListing(outside).isEmpty());

    // Links already in the target are not written through either.
    const QString second = dir.path() + "/second";
    QDir().mkpath(second);
    write(outside + "/victim.txt", "untouched");
    // Links that already exist in the target, one to a directory and one to a file. Writing
    // through either must throw.
    ASSERT_TRUE(QFile::link(outside, second + "/dirlink"));
    ASSERT_TRUE(QFile::link(outside + "/victim.txt", second + "/filelink"));
    for (const char* name : {"dirlink/evil", "filelink"}) {
        writeZip(archive, {{name, "overwritten"}});
        EXPECT_THROW(ZipExtractor::extract(archive, second), ZipError) << name;
    }
    EXPECT_EQ(treeListing(outside), QStringList({"victim.txt"}));
    EXPECT_EQ(read(outside + "/victim.txt"), "untouched");
}

TEST(ZipArchive, CapsOnCountAndSizeHoldEvenWhenHeadersLie)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    QDir().mkpath(target);
    const QString archive = dir.path() + "/bomb.zip";
    ZipExtractor::Limits limits;
    // An 8 MiB cap on unpacked bytes and a cap of ten entries.
    limits.maxTotalBytes = 8 << 20;
    limits.maxEntries = 10;

    writeZip(archive, {{"small.txt", "ok"}, {"zeros.bin", QByteArray(32 << 20, '\0'), std::nullopt, true}});
    // The 32 MiB of zeros compresses to under 1 MiB, so only the unpacked size can trip the cap.
    ASSERT_LT(QFileInfo(archive).size(), 1 << 20);
    try {
        ZipExtractor::extract(archive, target, limits);
        ADD_FAILURE() << "bomb accepted";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.kind(), ZipError::Kind::tooLarge);
    }
    // The target stays empty, including small.txt, which was within the limits.
    EXPECT_TRUE(treeListing(target).isEmpty());

    // The same bomb declaring a harmless size in both of its headers.
    writeZip(archive, {{"zeros.bin", QByteArray(32 << 20, '\0'), std::nullopt, true}});
    QByteArray bytes = read(archive);
    // Offset 22 in a local header and offset 24 in a central header hold the uncompressed size.
    // Both now claim 1000 bytes while the data still inflates to 32 MiB, so the cap must count the
    // bytes actually produced.
    patchHeaders(bytes, 0x04034b50, 22, 1000);
    patchHeaders(bytes, 0x02014b50, 24, 1000);
    write(archive, bytes);
    EXPECT_THROW(ZipExtractor::extract(archive, target, limits), ZipError);
    EXPECT_TRUE(treeListing(target).isEmpty());

    std::vector<ZipEntrySpec> many;
    // Eleven entries, one more than maxEntries.
    for (int i = 0; i < 11; ++i)
        many.push_back({QString("f%1").arg(i), "x"});
    writeZip(archive, many);
    try {
        ZipExtractor::extract(archive, target, limits);
        ADD_FAILURE() << "too many entries accepted";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.kind(), ZipError::Kind::tooManyEntries);
    }
    EXPECT_TRUE(treeListing(target).isEmpty());
}

TEST(ZipArchive, BrokenArchivesFailClearlyAndLeaveNothing)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    QDir().mkpath(target);
    const QString archive = dir.path() + "/broken.zip";

    struct Case {
        const char* what;
        QByteArray bytes;
        ZipError::Kind kind;
    };
    writeZip(archive, {{"dir/a.txt", "first entry"}, {"dir/b.txt", "hello checksum"}});
    QByteArray corrupt = read(archive);
    // Turns the first 'h' of the stored text into 'j'. The headers stay intact, so only the CRC
    // check can catch it.
    corrupt[corrupt.indexOf("hello checksum")] = 'j';
    const Case cases[] = {
        {"not a zip", "plain text, not an archive", ZipError::Kind::notAnArchive},
        {"empty file", "", ZipError::Kind::notAnArchive},
        {"wrong checksum", corrupt, ZipError::Kind::readFailed},
    };
    for (const Case& c : cases) {
        write(archive, c.bytes);
        try {
            ZipExtractor::extract(archive, target);
            ADD_FAILURE() << c.what;
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what;
        }
        EXPECT_TRUE(treeListing(target).isEmpty()) << c.what;
    }
    EXPECT_THROW(ZipExtractor::extract(dir.path() + "/missing.zip", target), ZipError);
}

TEST(ZipArchive, EntriesSharingBytesRefuseTheArchive)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    QDir().mkpath(target);
    const QString archive = dir.path() + "/overlap.zip";
    const QByteArray body = noise(64 << 10);
    // 100 entries over a 64 KiB body take under 100 KiB on disk but would unpack to more than 6
    // MiB.
    write(archive, overlapBomb(100, body));
    ASSERT_LT(QFileInfo(archive).size(), 100 << 10);

    try {
        ZipExtractor::extract(archive, target);
        ADD_FAILURE() << "overlapping entries accepted";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.kind(), ZipError::Kind::inconsistent) << e.text().toStdString();
    }
    EXPECT_TRUE(treeListing(target).isEmpty());

    // The innermost entry alone is a sound archive: the bytes, not the builder, are refused.
    write(archive, overlapBomb(1, body));
    ZipExtractor::extract(archive, target);
    EXPECT_EQ(read(target + "/f0"), body);
}

// One archive, two readings: the checks see a hundred one-byte files, libzip the overlap bomb
// of the same names, found through an earlier end record or a zip64 locator. Refused before
// anything is written.
TEST(ZipArchive, AnArchiveThatReadsTwoWaysIsRefused)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    QDir().mkpath(target);
    const QString archive = dir.path() + "/two-ways.zip";
    std::vector<ZipEntrySpec> small;
    for (int k = 0; k < 100; ++k)
        small.push_back({QString("f%1").arg(k), "x"});
    writeZip(archive, small);
    const QByteArray checked = read(archive);
    const QByteArray bomb = overlapBomb(100, noise(64 << 10));

    // Each variant builds the two-way archive differently from the same pair of readings.
    for (const TwoWay how : {TwoWay::twoEndRecords, TwoWay::zip64Locator}) {
        SCOPED_TRACE(how == TwoWay::twoEndRecords ? "two end records" : "zip64 locator");
        write(archive, readsTwoWays(checked, bomb, how));
        ASSERT_LT(QFileInfo(archive).size(), 100 << 10);
        // What libzip would unpack: the bomb, so the archive does go around the checks.
        {
            int err = 0;
            // Opens the archive with libzip directly to confirm that its reading is the bomb
            // rather than the checked one-byte files.
            zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
            ASSERT_TRUE(za);
            zip_stat_t st;
            ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
            // Entry 0 of the bomb holds all later headers plus the body, so it is larger than the
            // body alone.
            EXPECT_GT(st.size, zip_uint64_t(64 << 10));
            zip_discard(za);
        }
        try {
            ZipExtractor::extract(archive, target);
            ADD_FAILURE() << "an archive that reads two ways was unpacked";
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind(), ZipError::Kind::inconsistent) << e.text().toStdString();
        }
        EXPECT_TRUE(treeListing(target).isEmpty());
    }
}

// A NUL in an entry name shows in the error text instead of ending it there.
TEST(ZipArchive, ANulInAnEntryNameShowsInTheError)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    QDir().mkpath(target);
    const QString archive = dir.path() + "/nul.zip";
    // The placeholder X has the same length as the NUL, so the 7-byte replacement keeps every
    // length and offset valid. replace changes both the local and the central copy of the name.
    writeZip(archive, {{"aXb.png", "x"}});
    QByteArray bytes = read(archive);
    bytes.replace("aXb.png", QByteArray("a\0b.png", 7));
    write(archive, bytes);
    try {
        ZipExtractor::extract(archive, target);
        ADD_FAILURE() << "accepted";
    } catch (const ZipError& e) {
        // Expects the NUL written as a backslash and a zero in what(), with the rest of the name
        // following it.
        EXPECT_NE(std::string(e.what()).find("a\\0b.png"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(treeListing(target).isEmpty());
}

TEST(ZipArchive, UnpackingKeepsTheReserveFreeOnTheTargetFileSystem)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/target";
    QDir().mkpath(target);
    const QString archive = dir.path() + "/big.zip";
    std::vector<ZipEntrySpec> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({QString("d/part%1.bin").arg(i), QByteArray(6 << 20, char('a' + i)), std::nullopt, true});
    writeZip(archive, entries);
    const qint64 declared = 4 * (6 << 20);

    ZipExtractor::Limits limits;
    limits.reserveBytes = 1 << 20;
    QStringList askedFor;
    qint64 free = 0;
    // Replaces the real free-space query: it records each folder asked about and returns whatever
    // free is set to.
    limits.freeSpace = [&](const QString& folder) {
        askedFor.push_back(folder);
        return free;
    };

    struct Case {
        const char* what;
        qint64 freeAtStart;
        bool fits;
    };
    // With declared = 25'165'824 and reserve = 1'048'576, the second case offers 26'214'399 bytes
    // and must fail; the third offers exactly 26'214'400 and fits.
    const Case cases[] = {
        {"declared size beyond the free space", declared / 2, false},
        {"declared size eating into the reserve", declared + limits.reserveBytes - 1, false},
        {"declared size and reserve fit", declared + limits.reserveBytes, true},
    };
    for (const Case& c : cases) {
        free = c.freeAtStart;
        askedFor.clear();
        try {
            ZipExtractor::extract(archive, target, limits);
            EXPECT_TRUE(c.fits) << c.what;
            // Five items: d/ and its four parts.
            EXPECT_EQ(treeListing(target).size(), 5) << c.what;
        } catch (const ZipError& e) {
            EXPECT_FALSE(c.fits) << c.what << ": " << e.text().toStdString();
            EXPECT_EQ(e.kind(), ZipError::Kind::noSpace) << c.what;
            EXPECT_TRUE(treeListing(target).isEmpty()) << c.what;
        }
        // The first query is about the target folder itself.
        EXPECT_EQ(askedFor.value(0), target) << c.what;
        QDir(target + "/d").removeRecursively();
    }

    // Space that other writers take while it unpacks stops it, and what it wrote goes.
    int calls = 0;
    // The first call reports 1 GiB, so the up-front check passes; every later call reports one
    // byte under the reserve. The failure must therefore come from a check made while unpacking,
    // and calls >= 2 confirms that it happened.
    limits.freeSpace = [&](const QString&) { return ++calls == 1 ? qint64(1) << 30 : limits.reserveBytes - 1; };
    try {
        ZipExtractor::extract(archive, target, limits);
        ADD_FAILURE() << "kept unpacking with the file system nearly full";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.kind(), ZipError::Kind::noSpace);
    }
    EXPECT_GE(calls, 2);
    EXPECT_TRUE(treeListing(target).isEmpty());

    EXPECT_GT(ZipExtractor::availableSpace(target), 0);
    // The real query returns -1 for a path that does not exist.
    EXPECT_EQ(ZipExtractor::availableSpace(dir.path() + "/missing"), -1);
}
