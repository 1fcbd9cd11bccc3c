#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace zembra {

// Unpacks a zip archive into an existing folder, treating the archive as outside input: any
// entry whose name would land outside the folder (absolute, "..", ".", empty component,
// backslash) refuses the whole archive before anything is written; symlinks and special
// files are skipped; the entry count and the unpacked size are capped, the size both as
// declared and as actually read. Entries whose bytes overlap, or whose headers disagree,
// refuse the archive too. The declared size must fit in the target's free space with
// `reserveBytes` to spare, and unpacking stops once less than that is left. Nothing is
// ever written through a link: folders are walked with O_NOFOLLOW and files created
// exclusively. Modification times are restored
// (nanoseconds from archives written by ZipWriter, whole seconds from the extended
// timestamp, else the DOS time). On failure, whatever it created in the folder is removed.
class ZipExtractor {
public:
    // What statvfs reports as available to unprivileged users; -1 when it fails.
    static qint64 availableSpace(const QString& folder);

    struct Limits {
        qint64 maxEntries = 500'000;
        qint64 maxTotalBytes = qint64(64) << 30;  // 64 GiB
        qint64 reserveBytes = qint64(256) << 20;   // left free on the target's file system
        // Free bytes on the file system of a folder; negative when unknown. Tests inject it.
        std::function<qint64(const QString& folder)> freeSpace = availableSpace;
        // Asked between entries and blocks; true stops the unpacking as ZipError cancelled.
        std::function<bool()> cancelled;
        // Asked of each entry's name (a folder's without its "/"); what it turns down is neither
        // unpacked nor counted against the free space (the caps above hold for every entry).
        // None: everything is unpacked.
        std::function<bool(const QString& name)> wanted;
    };
    struct Report {
        qint64 files = 0;
        qint64 directories = 0;
        qint64 bytes = 0;
        QStringList skipped;  // names of the symlinks and special files left out
    };

    // Throws ZipError.
    static Report extract(const QString& archive, const QString& targetFolder, const Limits& limits);
    static Report extract(const QString& archive, const QString& targetFolder);
};

}  // namespace zembra
