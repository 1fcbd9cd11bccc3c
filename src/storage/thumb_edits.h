#pragma once

#include <QString>
#include <vector>

namespace zembra {

// What a screen-file operation did to screen files, for the thumbnail store and cache.
// Paths are built from the store's root, the folder name and the file name, so one file
// always yields one path. The renames may form chains and cycles: apply them as one
// simultaneous mapping, never pair by pair in place.
struct ThumbEdits {
    struct Rename {
        QString from;
        QString to;
        bool operator==(const Rename&) const = default;
    };

    std::vector<Rename> renames;  // by ascending screen position
    std::vector<QString> removals;  // screens deleted or moved out to another flow

    bool isEmpty() const { return renames.empty() && removals.empty(); }
    bool operator==(const ThumbEdits&) const = default;
};

}  // namespace zembra
