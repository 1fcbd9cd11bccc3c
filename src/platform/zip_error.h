#pragma once

#include "models/app_error.h"

namespace zembra {

// A zip archive that couldn't be written or unpacked, with the reason.
class ZipError : public AppError {
public:
    enum class Kind {
        notAnArchive,     // missing, unreadable or not a zip
        unsafeEntry,      // an entry name that would land outside the target folder
        tooManyEntries,   // beyond the entry cap
        tooLarge,         // unpacks to more than the size cap
        inconsistent,     // headers that disagree or entries that share bytes
        noSpace,          // unpacking would leave the target's file system (nearly) full
        readFailed,       // an entry's data couldn't be read (corrupt, encrypted, wrong checksum)
        writeFailed,      // unpacking: a file or folder couldn't be written
        createFailed,     // packing: the archive couldn't be written
        unsupportedName,  // packing: a file name that a zip can't carry faithfully
        nothingToArchive, // packing: no entry at all, so no archive was produced
        cancelled         // stopped on request; nothing was left behind
    };

    ZipError(Kind kind, const QString& subject, const QString& reason = QString())
        : AppError(describe(kind, subject, reason)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    static QString describe(Kind kind, const QString& subject, const QString& reason);
    Kind kind_;
};

}  // namespace zembra
