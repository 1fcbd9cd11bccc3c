/*
 * Converts modification times between stat's seconds-and-nanoseconds form and the double seconds
 * stored in files, and reads or sets them by path.
 */
#include "storage/file_times.h"

#include "platform/file_error.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace zembra::FileTimes {

double Stamp::unixSeconds() const
{
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

Stamp Stamp::fromUnixSeconds(double value)
{
    // NaN and infinity become the zero stamp.
    if (!std::isfinite(value))
        return Stamp{};
    // floor keeps nanoseconds non-negative for times before 1970. For example, -1.25 becomes
    // seconds -2 and nanoseconds 750000000.
    const double whole = std::floor(value);
    auto nanos = static_cast<qint64>(std::llround((value - whole) * 1e9));
    auto secs = static_cast<qint64>(whole);
    // Rounding can reach a full second. For example, a fraction of 0.9999999996 rounds to
    // 1000000000 nanoseconds, which carries into the next second.
    if (nanos >= 1000000000) {
        secs += 1;
        nanos -= 1000000000;
    }
    return Stamp{secs, nanos};
}

std::optional<Stamp> modificationTime(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{static_cast<qint64>(st.st_mtim.tv_sec), static_cast<qint64>(st.st_mtim.tv_nsec)};
}

double modificationSeconds(const QString& path)
{
    const auto stamp = modificationTime(path);
    return stamp ? stamp->unixSeconds() : 0.0;
}

void setModificationTime(const QString& path, const Stamp& stamp)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time unchanged. Flag 0 means symlinks are followed.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(stamp.seconds);
    times[1].tv_nsec = static_cast<long>(stamp.nanoseconds);
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        throw FileError(FileError::Kind::writeFailed, path, QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace zembra::FileTimes
