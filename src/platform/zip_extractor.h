#pragma once

#include <QString>
#include <QStringList>

namespace zembra {

// Unpacks a zip archive into an existing folder, treating the archive as outside input: any
// entry whose name would land outside the folder (absolute, "..", ".", empty component,
// backslash) refuses the whole archive before anything is written; symlinks and special
// files are skipped; the entry count and the unpacked size are capped, the size both as
// declared and as actually read. Nothing is ever written through a link: folders are
// walked with O_NOFOLLOW and files created exclusively. Modification times are restored
// (nanoseconds from archives written by ZipWriter, whole seconds from the extended
// timestamp, else the DOS time). On failure, whatever it created in the folder is removed.
class ZipExtractor {
public:
    struct Limits {
        qint64 maxEntries = 500'000;
        qint64 maxTotalBytes = qint64(64) << 30;  // 64 GiB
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
