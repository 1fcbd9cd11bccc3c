/*
 * Builds and inspects archives and files for tests. writeZip creates archives through libzip;
 * readZip and zipNames read them back. readsTwoWays splices two plain archives into one whose
 * final end record points at the first archive's directory, while an earlier end record, or a
 * zip64 end record with a locator, points at the second's. Other helpers write and read files,
 * list a folder tree, and get or set file times without following links. ScopedTempDirectory
 * points TMPDIR at a fresh folder for its lifetime.
 */
#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace zembra::test {

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Failing asserts return from this helper only; the test continues unless it checks for fatal
    // failures.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray read(const QString& path)
{
    QFile f(path);
    // An unreadable file yields an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeZip(const QString& path, const std::vector<ZipEntrySpec>& entries)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        throw std::runtime_error("cannot create test zip");
    std::vector<QByteArray> kept;  // libzip reads the buffers only when the archive is closed
    kept.reserve(entries.size());
    for (const auto& e : entries) {
        kept.push_back(e.data);
        zip_int64_t index;
        // Only a name ending in '/' with no data and no mode becomes a directory entry;
        // zip_dir_add is given the name without its slash.
        if (e.name.endsWith(QLatin1Char('/')) && e.data.isEmpty() && !e.unixMode) {
            index = zip_dir_add(za, e.name.chopped(1).toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(za, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
            index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
            // On success the archive owns the source; on failure it is freed here.
            if (index < 0)
                zip_source_free(src);
            else
                zip_set_file_compression(za, zip_uint64_t(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (index < 0)
            throw std::runtime_error(std::string("cannot add test entry: ") + zip_strerror(za));
        if (e.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(*e.unixMode) << 16);
    }
    // If writing fails, the archive is discarded and no partial file is relied on.
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw std::runtime_error("cannot write test zip");
    }
}

namespace {

// Reads `bytes` bytes at `at`, low byte first: the bytes 0x34, 0x12 give 0x1234.
quint64 le(const QByteArray& b, qsizetype at, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= quint64(uchar(b[at + i])) << (8 * i);
    return v;
}

void putLE(QByteArray& out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char(value >> (8 * i)));
}

// The parts of a plain archive: entries, directory, and the count the end record gives.
struct ZipParts {
    QByteArray entries;
    QByteArray directory;
    quint64 count = 0;
};

ZipParts split(const QByteArray& zip)
{
    // The last end-record signature in the data is taken as the end record. The entry count is
    // read at offset 10, the directory size at 12 and the directory offset at 16; the entries are
    // everything before the directory.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        throw std::runtime_error("no end record");
    const quint64 count = le(zip, end + 10, 2);
    const quint64 size = le(zip, end + 12, 4);
    const quint64 offset = le(zip, end + 16, 4);
    return ZipParts{zip.left(qsizetype(offset)), zip.mid(qsizetype(offset), qsizetype(size)), count};
}

// The directory with every local header offset moved by `shift`.
QByteArray shifted(QByteArray directory, quint64 shift)
{
    // Each central directory header has 46 fixed bytes, the local header offset at 42, and name,
    // extra and comment lengths at 28, 30 and 32. Walking stops once fewer than 46 bytes remain.
    for (qsizetype at = 0; at + 46 <= directory.size();) {
        const quint64 offset = le(directory, at + 42, 4) + shift;
        for (int i = 0; i < 4; ++i)
            directory[at + 42 + i] = char(offset >> (8 * i));
        at += 46 + qsizetype(le(directory, at + 28, 2) + le(directory, at + 30, 2) + le(directory, at + 32, 2));
    }
    return directory;
}

QByteArray endRecord(quint64 count, quint64 size, quint64 offset)
{
    QByteArray out;
    // The 22-byte end record: signature, two zero disk numbers, entries on this disk and in total,
    // directory size and offset, and an empty comment.
    putLE(out, 0x06054b50, 4);
    putLE(out, 0, 4);
    putLE(out, count, 2);
    putLE(out, count, 2);
    putLE(out, size, 4);
    putLE(out, offset, 4);
    putLE(out, 0, 2);
    return out;
}

}  // namespace

// Layout: the entries of `checked`, then those of `unpacked`, then the directory of `unpacked`
// with its offsets moved past `checked`'s entries. Next comes either an end record or a zip64 end
// record for `unpacked`, then the directory of `checked`, an optional zip64 locator, and the final
// end record for `checked`. `checked`'s entries come first, so its offsets need no shift.
QByteArray readsTwoWays(const QByteArray& checked, const QByteArray& unpacked, TwoWay how)
{
    const ZipParts a = split(checked);
    const ZipParts b = split(unpacked);
    QByteArray zip = a.entries + b.entries;
    const quint64 bDirectory = quint64(zip.size());
    zip += shifted(b.directory, quint64(a.entries.size()));
    // Where the record after the second directory starts; the zip64 locator points here.
    const quint64 end64 = quint64(zip.size());
    if (how == TwoWay::twoEndRecords) {
        zip += endRecord(b.count, quint64(b.directory.size()), bDirectory);
    } else {
        putLE(zip, 0x06064b50, 4);
        putLE(zip, 44, 8);      // size of the rest of the record
        putLE(zip, 0x031e, 2);  // made by
        putLE(zip, 45, 2);      // needed
        putLE(zip, 0, 4);
        putLE(zip, 0, 4);
        putLE(zip, b.count, 8);
        putLE(zip, b.count, 8);
        putLE(zip, quint64(b.directory.size()), 8);
        putLE(zip, bDirectory, 8);
    }
    const quint64 aDirectory = quint64(zip.size());
    zip += a.directory;
    if (how == TwoWay::zip64Locator) {
        // Locator: signature, disk 0, offset of the zip64 end record, and one disk in total.
        putLE(zip, 0x07064b50, 4);
        putLE(zip, 0, 4);
        putLE(zip, end64, 8);
        putLE(zip, 1, 4);
    }
    zip += endRecord(a.count, quint64(a.directory.size()), aDirectory);
    return zip;
}

std::vector<QString> zipNames(const QString& path)
{
    std::vector<QString> names;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        throw std::runtime_error("cannot open test zip");
    // Names are listed in archive order; discarding closes without writing anything back.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names.push_back(QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0)));
    zip_discard(za);
    return names;
}

std::map<QString, ZipEntryInfo> readZip(const QString& path)
{
    std::map<QString, ZipEntryInfo> out;
    int err = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on opening. An archive that still
    // fails to open counts as a test failure and gives an empty map.
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    EXPECT_NE(za, nullptr) << "unreadable archive " << path.toStdString();
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        ZipEntryInfo info;
        info.method = st.comp_method;
        const QString name = QString::fromUtf8(st.name);
        // An entry is a directory when its name ends in '/'; directory entries keep empty data.
        info.isDirectory = name.endsWith(QLatin1Char('/'));
        if (!info.isDirectory) {
            zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
            info.data.resize(qsizetype(st.size));
            const zip_int64_t got = f ? zip_fread(f, info.data.data(), st.size) : -1;
            // A short or failed read is reported per entry; the entry is still kept.
            EXPECT_EQ(got, zip_int64_t(st.size)) << name.toStdString();
            if (f)
                zip_fclose(f);
        }
        out[name] = info;
    }
    zip_discard(za);
    return out;
}

QStringList treeListing(const QString& folder)
{
    QStringList out;
    // Walks hidden and system entries recursively. Paths are relative to the folder, real
    // directories end in '/', links to directories do not, and sorting makes the listing
    // independent of walk order.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString rel = base.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            rel += QLatin1Char('/');
        out.push_back(rel);
    }
    out.sort();
    return out;
}

timespec fileTime(const QString& path)
{
    struct stat st {};
    // lstat gives a link's own time, not its target's; {-1, 0} means the path could not be read.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return timespec{-1, 0};
    return st.st_mtim;
}

void setFileTime(const QString& path, const timespec& mtime)
{
    const timespec times[2] = {mtime, mtime};
    // Sets both the access and modification times, on a link itself rather than its target.
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set test file time");
}

ScopedTempDirectory::ScopedTempDirectory()
{
    if (!dir_.isValid() || !QDir().mkpath(path()))
        throw std::runtime_error("cannot make a temporary directory");
    // Whether TMPDIR was set is recorded separately, so the destructor can tell an empty value
    // from an absent one and restore exactly what was there.
    hadPrevious_ = qEnvironmentVariableIsSet("TMPDIR");
    previous_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(path()));
}

ScopedTempDirectory::~ScopedTempDirectory()
{
    if (hadPrevious_)
        qputenv("TMPDIR", previous_);
    else
        qunsetenv("TMPDIR");
}

}  // namespace zembra::test
