/*
 * Mounts a tmpfs of a given size over a folder so that tests hit a real full disk, and detaches it
 * when the object is destroyed. fill pads the file system with one filler file until writes fail.
 * release deletes that file to free the space again.
 */
#include "support/small_file_system.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace zembra::test {

SmallFileSystem::SmallFileSystem(QString folder, qint64 bytes)
    : folder_(std::move(folder)), filler_(folder_ + QStringLiteral("/.filler"))
{
    QDir().mkpath(folder_);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    // On failure, mounted_ stays false and the strerror text becomes the reason the test gives for
    // skipping.
    if (::mount("tmpfs", QFile::encodeName(folder_).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0) {
        mounted_ = true;
        return;
    }
    skipReason_ = QStringLiteral("A small file system could not be mounted (%1); the full-disk case needs root.")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool SmallFileSystem::fill()
{
    const int fd = ::open(QFile::encodeName(filler_).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'x');
    // Block by block, then byte by byte into the last page.
    for (const size_t step : {block.size(), size_t(1)}) {
        // Each loop stops at the first short or failed write. The one-byte pass then fills what a
        // whole block no longer fits.
        while (::write(fd, block.data(), step) == ssize_t(step)) {
        }
    }
    // errno is read before close so that close cannot overwrite it. Only ENOSPC from the last
    // write counts as full.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallFileSystem::release()
{
    QFile::remove(filler_);
}

}  // namespace zembra::test
