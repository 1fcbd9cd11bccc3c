#pragma once

#include "storage/file_times.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <tuple>

namespace zembra {

// Which bytes a file name stands for at one moment. A rename keeps all four; a rewrite changes
// the inode (atomic replace) or the time and size. Names and whole-second times alone cannot
// tell two screens apart once they trade names.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    FileTimes::Stamp modified;

    // stat(2) of the path (symlinks followed); absent when it can't be read.
    static std::optional<FileIdentity> of(const QString& path);
    // fstat(2) of an open file: the identity of exactly what is read through it.
    static std::optional<FileIdentity> ofOpenFile(int descriptor);

    bool operator==(const FileIdentity&) const = default;
    bool operator<(const FileIdentity& other) const
    {
        return std::tie(device, inode, size, modified.seconds, modified.nanoseconds) <
               std::tie(other.device, other.inode, other.size, other.modified.seconds, other.modified.nanoseconds);
    }
};

}  // namespace zembra
