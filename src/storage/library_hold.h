#pragma once

#include "platform/library_lock.h"

#include <QString>

#include <memory>
#include <optional>

namespace zembra {

// This program's hold on a library: shared by every window and capture session on it, so the
// library stays this program's until the last of them lets go. Main thread.
class LibraryHold {
public:
    struct Outcome {
        std::shared_ptr<LibraryHold> hold;
        // Another program has it: nothing in it may be changed here.
        std::optional<LibraryLock::Refused> refused;
        // Neither: the folder takes no lock (gone, not a folder, read-only), as nothing else can.
    };

    // Shares the hold this program has on the library at `root`, or takes it. With `overrule`,
    // a holder that can't be checked is replaced. Throws FileError when the lock can't be
    // taken for another reason.
    static Outcome take(const QString& root, bool overrule = false);
    // Whether this program holds the library at `root`.
    static bool isHeld(const QString& root);

    explicit LibraryHold(LibraryLock lock);
    LibraryHold(const LibraryHold&) = delete;
    LibraryHold& operator=(const LibraryHold&) = delete;
    ~LibraryHold();

private:
    LibraryLock lock_;
};

}  // namespace zembra
