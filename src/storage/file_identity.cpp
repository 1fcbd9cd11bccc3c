/*
 * Builds FileIdentity values from stat or fstat results. Both calls go through one converter, so a
 * path and an open file compare by the same fields.
 */
#include "storage/file_identity.h"

#include <QFile>

#include <sys/stat.h>

namespace zembra {
namespace {

FileIdentity fromStat(const struct stat& st)
{
    // The time is taken from st_mtim with its nanoseconds, so two writes within the same second
    // still count as different identities.
    return FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino),
                        static_cast<qint64>(st.st_size),
                        FileTimes::Stamp{static_cast<qint64>(st.st_mtim.tv_sec), static_cast<qint64>(st.st_mtim.tv_nsec)}};
}

}  // namespace

std::optional<FileIdentity> FileIdentity::of(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

std::optional<FileIdentity> FileIdentity::ofOpenFile(int descriptor)
{
    struct stat st {};
    // A negative descriptor is refused before fstat is called and is reported as absent.
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

}  // namespace zembra
