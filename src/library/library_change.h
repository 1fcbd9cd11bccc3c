#pragma once

#include "storage/thumb_edits.h"

#include <QMetaType>
#include <QString>
#include <utility>
#include <vector>

namespace zembra {

// What one operation did to the library's files, as every window must follow it: screen
// files renamed or removed (absolute paths, as ThumbEdits give them), screen files rewritten in
// place, flow folders moved or deleted (folder names), and the flows whose records changed.
// A change that names only flows is followed by reading those flows' records again; one that
// moves or deletes folders, names nothing, or says `relisted`, by reading the whole library.
struct LibraryChange {
    ThumbEdits screens{};
    std::vector<QString> rewritten{};
    std::vector<std::pair<QString, QString>> folderMoves{};
    std::vector<QString> deletedFolders{};
    std::vector<QString> flows{};
    // The library's lists changed beyond the records of `flows` (the flows' order).
    bool relisted = false;
    // The library model that made the change; it has followed it already.
    const void* origin = nullptr;

    bool touches(const QString& folder) const;
    // Its flows' records say all it changed.
    bool namesAllItChanged() const;
};

}  // namespace zembra

Q_DECLARE_METATYPE(zembra::LibraryChange)
