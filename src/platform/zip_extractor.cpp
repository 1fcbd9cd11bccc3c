/*
 * Unpacks a zip archive into an existing folder in two passes. Extraction::plan reads the whole
 * central directory and cross-checks every entry against ZipLayout. It refuses unsafe names, too
 * many entries and too many bytes, drops special file types, and checks free space.
 * Extraction::run then creates folders and files through descriptors opened relative to the
 * target, never following a link. Files are created exclusively, sizes and the running total are
 * enforced again as bytes are written, and folder times are set last. When run fails, extract
 * removes every top-level name this extraction created.
 */
#include "platform/zip_extractor.h"

#include "platform/zip_error.h"
#include "platform/zip_layout.h"
#include "platform/zip_timestamps.h"
#include "platform/library_paths.h"

#include <QFile>
#include <QSet>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace zembra {
namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// One entry to be written. index is libzip's, size is the checked uncompressed size (0 for
// folders), and mtime is set only when ZipTimestamps::read returned one.
struct PlannedEntry {
    zip_uint64_t index = 0;
    QString name;        // without a trailing "/"
    QStringList parts;   // its components
    bool isDirectory = false;
    zip_uint64_t size = 0;
    std::optional<timespec> mtime;
};

// Owns the open archive and the folder descriptors of one extraction.
class Extraction {
public:
    // Fails before any work is done: the archive must be a non-empty regular file that libzip
    // opens, and the target must already be a folder. The target is opened, never created.
    Extraction(const QString& archive, QString target, const ZipExtractor::Limits& limits)
        : archivePath_(archive), target_(std::move(target)), limits_(limits)
    {
        struct stat st {};
        const QByteArray path = QFile::encodeName(archive);
        if (::stat(path.constData(), &st) != 0)
            throw ZipError(ZipError::Kind::notAnArchive, archive, errnoText(errno));
        if (!S_ISREG(st.st_mode) || st.st_size == 0)
            throw ZipError(ZipError::Kind::notAnArchive, archive);
        int err = 0;
        // No ZIP_CHECKCONS: it refuses archives with data descriptors; ZipLayout checks instead.
        zip_ = zip_open(path.constData(), ZIP_RDONLY, &err);
        if (!zip_) {
            zip_error_t error;
            zip_error_init_with_code(&error, err);
            const QString reason = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw ZipError(ZipError::Kind::notAnArchive, archive, reason);
        }
        rootFd_ = ::open(QFile::encodeName(target_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (rootFd_ < 0) {
            const int err = errno;
            zip_discard(zip_);  // no destructor runs for a constructor that throws
            throw ZipError(ZipError::Kind::writeFailed, target_, errnoText(err));
        }
    }

    // closeFd never closes rootFd_, and openFolder hands out a dup rather than rootFd_ itself, so
    // each descriptor is closed exactly once here.
    ~Extraction()
    {
        closeCachedParent();
        if (rootFd_ >= 0)
            ::close(rootFd_);
        if (zip_)
            zip_discard(zip_);
    }

    // Reads the whole directory first: a hostile name or size refuses the archive before
    // anything is written.
    std::vector<PlannedEntry> plan(ZipExtractor::Report& report) const
    {
        const zip_int64_t count = zip_get_num_entries(zip_, 0);
        if (count < 0)
            throw ZipError(ZipError::Kind::notAnArchive, archivePath_);
        // The entry cap is tested on libzip's count before ZipLayout reads the file.
        if (count > limits_.maxEntries)
            throw ZipError(ZipError::Kind::tooManyEntries, QString::number(limits_.maxEntries));
        const ZipLayout layout = ZipLayout::read(archivePath_);
        // Counts that differ mean that libzip and the layout read different directories.
        if (layout.entries().size() != size_t(count))
            throw ZipError(ZipError::Kind::notAnArchive, archivePath_, QStringLiteral("the entry count disagrees"));

        std::vector<PlannedEntry> entries;
        entries.reserve(size_t(count));
        zip_uint64_t declaredTotal = 0;
        zip_uint64_t wantedTotal = 0;
        for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(zip_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
                throw ZipError(ZipError::Kind::readFailed, QStringLiteral("#%1").arg(i), QString::fromUtf8(zip_strerror(zip_)));
            // libzip unpacks what its reading of the directory says; only when it agrees with the
            // checked one on every entry is what it unpacks what was checked. (It tells no
            // offsets; both read the one directory that the layout found unambiguous.)
            const ZipLayout::Entry& checked = layout.entries()[i];
            const char* stored = zip_get_name(zip_, i, ZIP_FL_ENC_RAW);
            if (!stored || checked.name != QByteArray(stored))
                throw ZipError(ZipError::Kind::inconsistent, QString::fromUtf8(checked.name), QStringLiteral("unexpected name"));
            const zip_uint64_t needed = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
            if ((st.valid & needed) != needed || st.size != checked.uncompressedSize
                || st.comp_size != checked.compressedSize || st.crc != checked.crc
                || st.comp_method != checked.method)
                throw ZipError(ZipError::Kind::inconsistent, QString::fromUtf8(checked.name),
                               QStringLiteral("the archive reads two ways"));
            const QString rawName = QString::fromUtf8(st.name);
            PlannedEntry entry;
            entry.index = i;
            // Folder entries lose their trailing '/': "docs/" becomes "docs" before the path
            // check.
            entry.name = rawName.endsWith(QLatin1Char('/')) ? rawName.chopped(1) : rawName;
            if (!LibraryPaths::isSafeRelativePath(entry.name))
                throw ZipError(ZipError::Kind::unsafeEntry, rawName);

            zip_uint8_t opsys = 0;
            zip_uint32_t attributes = 0;
            zip_file_get_external_attributes(zip_, i, 0, &opsys, &attributes);
            // Unix external attributes carry the file type in their high 16 bits. Other systems
            // give 0, which is taken as a plain file or a folder.
            const mode_t type = opsys == ZIP_OPSYS_UNIX ? mode_t(attributes >> 16) & S_IFMT : 0;
            // Links, devices and other special types are listed in report.skipped and never
            // written. They are dropped before their sizes are counted.
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                report.skipped.push_back(rawName);
                continue;
            }
            // A folder is a name ending in '/', a Unix directory mode, or, from other systems, the
            // DOS directory attribute 0x10.
            entry.isDirectory = rawName.endsWith(QLatin1Char('/')) || type == S_IFDIR ||
                                (opsys != ZIP_OPSYS_UNIX && (attributes & 0x10));
            if (!entry.isDirectory) {
                // What was checked caps what is written, whatever libzip says later.
                entry.size = checked.uncompressedSize;
                declaredTotal += entry.size;
                // Testing the entry alone keeps the sum from wrapping: each added size is at most
                // the cap, and so is the sum before it.
                if (entry.size > zip_uint64_t(limits_.maxTotalBytes) || declaredTotal > zip_uint64_t(limits_.maxTotalBytes))
                    throw ZipError(ZipError::Kind::tooLarge, QString::number(limits_.maxTotalBytes));
            }
            // The caps hold for the whole archive; only what is unpacked needs room.
            if (limits_.wanted && !limits_.wanted(entry.name))
                continue;
            // Folders and entries filtered out by wanted need no room. Wanted files of 40 MB and
            // 60 MB need 100 MB beyond the reserve.
            if (!entry.isDirectory)
                wantedTotal += entry.size;
            entry.parts = entry.name.split(QLatin1Char('/'));
            entry.mtime = ZipTimestamps::read(zip_, i);
            entries.push_back(std::move(entry));
        }
        if (!spaceFor(qint64(wantedTotal)))
            throw ZipError(ZipError::Kind::noSpace, target_);
        return entries;
    }

    // Whether `more` bytes still leave the reserve free (true when the free space is unknown).
    bool spaceFor(qint64 more) const
    {
        const qint64 free = limits_.freeSpace ? limits_.freeSpace(target_) : -1;
        // 500 MB free with a 100 MB reserve allows up to 400 MB more. Free space below the reserve
        // fails even for 0 bytes.
        return free < 0 || (free >= limits_.reserveBytes && free - limits_.reserveBytes >= more);
    }

    void run(const std::vector<PlannedEntry>& entries, ZipExtractor::Report& report)
    {
        std::vector<const PlannedEntry*> directoryTimes;
        std::vector<char> buffer(1 << 20);
        for (const PlannedEntry& entry : entries) {
            // Cancellation is checked here between entries and, inside copyData, between chunks.
            stopIfCancelled();
            if (entry.isDirectory) {
                // The folder's descriptor is only needed to create the path, so it is closed at
                // once. An existing folder is reused, since EEXIST is accepted.
                closeFd(openFolder(entry.parts, entry.parts.size()));
                if (entry.mtime)
                    directoryTimes.push_back(&entry);
                ++report.directories;
                continue;
            }
            writeFile(entry, buffer, report);
            ++report.files;
        }
        // Last, since every file written into a folder changes the folder's time.
        for (const PlannedEntry* entry : directoryTimes) {
            // UTIME_OMIT keeps the access time, so only the modification time changes. A link at
            // the last step is not followed, and failures are ignored.
            const timespec times[2] = {{0, UTIME_OMIT}, *entry->mtime};
            ::utimensat(rootFd_, QFile::encodeName(entry->name).constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }

    // Removes what this extraction created at the top of the target folder.
    void removeCreated() const
    {
        // Only top-level names are recorded, so removing each one recursively clears everything
        // beneath it. Errors are ignored.
        for (const QString& name : created_) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(target_ + QLatin1Char('/') + name).toStdString()),
                                        ignored);
        }
    }

private:
    void stopIfCancelled() const
    {
        if (limits_.cancelled && limits_.cancelled())
            throw ZipError(ZipError::Kind::cancelled, target_);
    }

    void writeFile(const PlannedEntry& entry, std::vector<char>& buffer, ZipExtractor::Report& report)
    {
        const qsizetype depth = entry.parts.size() - 1;
        const int parent = cachedParentFor(entry);
        const QByteArray leaf = QFile::encodeName(entry.parts.last());
        // O_EXCL refuses an existing file and O_NOFOLLOW a link in the leaf's place, so nothing
        // already in the target is overwritten or written through.
        const int fd = ::openat(parent, leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            throw ZipError(ZipError::Kind::writeFailed, entry.name, errnoText(errno));
        // The name is recorded only after the create succeeded, so removeCreated never deletes a
        // file that was already there.
        if (depth == 0)
            created_.insert(entry.parts.last());
        // On any failure the descriptor is closed before the error is rethrown.
        try {
            copyData(entry, fd, buffer, report);
            if (entry.mtime) {
                const timespec times[2] = {{0, UTIME_OMIT}, *entry.mtime};
                ::futimens(fd, times);
            }
        } catch (...) {
            ::close(fd);
            throw;
        }
        // close can report a delayed write error, so its failure counts as a failed write.
        if (::close(fd) != 0)
            throw ZipError(ZipError::Kind::writeFailed, entry.name, errnoText(errno));
    }

    void copyData(const PlannedEntry& entry, int fd, std::vector<char>& buffer, ZipExtractor::Report& report)
    {
        zip_file_t* file = zip_fopen_index(zip_, entry.index, 0);
        if (!file)
            throw ZipError(ZipError::Kind::readFailed, entry.name, QString::fromUtf8(zip_strerror(zip_)));
        zip_uint64_t written = 0;
        // fail closes the libzip file before it throws, so every error exit from the loop releases
        // the file.
        const auto fail = [&](ZipError::Kind kind, const QString& subject, const QString& reason) {
            zip_fclose(file);
            throw ZipError(kind, subject, reason);
        };
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0)
                fail(ZipError::Kind::readFailed, entry.name, QString::fromUtf8(zip_file_strerror(file)));
            if (n == 0)
                break;
            if (limits_.cancelled && limits_.cancelled())
                fail(ZipError::Kind::cancelled, target_, QString());
            written += zip_uint64_t(n);
            report.bytes += n;
            // Other writers share the file system: look again every few megabytes.
            sinceSpaceCheck_ += n;
            // The counter runs across files, so many small files still trigger a check.
            // spaceFor(0) only asks that the reserve is still free.
            if (sinceSpaceCheck_ >= kSpaceCheckInterval) {
                sinceSpaceCheck_ = 0;
                if (!spaceFor(0))
                    fail(ZipError::Kind::noSpace, target_, QString());
            }
            // The directory's sizes may lie: the cap holds for what is actually unpacked.
            if (written > entry.size)
                fail(ZipError::Kind::readFailed, entry.name, QStringLiteral("more data than the archive declares"));
            // report.bytes sums every file written so far in this extraction.
            if (report.bytes > limits_.maxTotalBytes)
                fail(ZipError::Kind::tooLarge, QString::number(limits_.maxTotalBytes), QString());
            for (zip_int64_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, buffer.data() + done, size_t(n - done));
                // An interrupted write is retried, and a short write continues from where it
                // stopped.
                if (w < 0 && errno == EINTR)
                    continue;
                if (w < 0)
                    fail(ZipError::Kind::writeFailed, entry.name, errnoText(errno));
                done += w;
            }
        }
        // An error reported on closing counts as a read failure, even after all the bytes were
        // written.
        if (zip_fclose(file) != 0)
            throw ZipError(ZipError::Kind::readFailed, entry.name, QString::fromUtf8(zip_strerror(zip_)));
        // Together with the check in the loop, this demands that the written size equals the
        // checked size exactly.
        if (written != entry.size)
            throw ZipError(ZipError::Kind::readFailed, entry.name, QStringLiteral("less data than the archive declares"));
    }

    // The folder of the entry's parent, kept open while entries of the same folder follow.
    int cachedParentFor(const PlannedEntry& entry)
    {
        const qsizetype depth = entry.parts.size() - 1;
        if (depth == 0)
            return rootFd_;
        // "a/b/c.txt" with leaf "c.txt" keeps 9 - 5 - 1 = 3 characters: "a/b".
        const QString parentName = entry.name.left(entry.name.size() - entry.parts.last().size() - 1);
        // Consecutive files of one folder reuse this descriptor instead of walking the path again.
        if (cachedParentFd_ >= 0 && parentName == cachedParentName_)
            return cachedParentFd_;
        closeCachedParent();
        cachedParentFd_ = openFolder(entry.parts, depth);
        cachedParentName_ = parentName;
        return cachedParentFd_;
    }

    // Opens (creating as needed) the folder made of the first `count` parts, refusing to
    // follow a link at any step.
    int openFolder(const QStringList& parts, qsizetype count)
    {
        int current = rootFd_;
        for (qsizetype i = 0; i < count; ++i) {
            const QByteArray name = QFile::encodeName(parts[i]);
            // Only the first component is recorded, and only when mkdirat made it, so a folder
            // that existed before is never removed.
            if (::mkdirat(current, name.constData(), 0777) == 0) {
                if (i == 0)
                    created_.insert(parts[0]);
            } else if (errno != EEXIST) {
                const int err = errno;
                // Each step closes the previous descriptor, except rootFd_, so at most one
                // intermediate folder is open at a time.
                closeFd(current);
                throw ZipError(ZipError::Kind::writeFailed, parts.mid(0, i + 1).join(QLatin1Char('/')), errnoText(err));
            }
            // O_NOFOLLOW refuses a link planted where a folder is expected.
            const int next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // errno is saved because closeFd may change it.
            const int err = errno;
            closeFd(current);
            if (next < 0)
                throw ZipError(ZipError::Kind::writeFailed, parts.mid(0, i + 1).join(QLatin1Char('/')), errnoText(err));
            current = next;
        }
        // With count 0 the walk never leaves the root. The dup lets callers close whatever they
        // get back.
        return current == rootFd_ ? ::dup(rootFd_) : current;
    }

    void closeFd(int fd) const
    {
        if (fd >= 0 && fd != rootFd_)
            ::close(fd);
    }

    void closeCachedParent()
    {
        closeFd(cachedParentFd_);
        cachedParentFd_ = -1;
        cachedParentName_.clear();
    }

    QString archivePath_;
    QString target_;
    ZipExtractor::Limits limits_;
    zip_t* zip_ = nullptr;
    int rootFd_ = -1;
    int cachedParentFd_ = -1;
    QString cachedParentName_;
    QSet<QString> created_;
    // 8 MiB of unpacked data between free-space checks.
    static constexpr qint64 kSpaceCheckInterval = 8 << 20;
    qint64 sinceSpaceCheck_ = 0;
};

}  // namespace

// Multiplies the blocks available to unprivileged users by the fragment size. The result is -1
// when statvfs fails.
qint64 ZipExtractor::availableSpace(const QString& folder)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

ZipExtractor::Report ZipExtractor::extract(const QString& archive, const QString& targetFolder, const Limits& limits)
{
    Extraction extraction(archive, targetFolder, limits);
    Report report;
    // Planning runs outside the try: it writes nothing, so a refusal there leaves nothing to
    // remove.
    const std::vector<PlannedEntry> entries = extraction.plan(report);
    try {
        extraction.run(entries, report);
    } catch (...) {
        // Cleanup runs before the error propagates. The descriptors are closed afterwards, by the
        // Extraction's destructor.
        extraction.removeCreated();
        throw;
    }
    return report;
}

ZipExtractor::Report ZipExtractor::extract(const QString& archive, const QString& targetFolder)
{
    return extract(archive, targetFolder, Limits{});
}

}  // namespace zembra
