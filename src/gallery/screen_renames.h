#pragma once

#include "gallery/screen_id.h"
#include "storage/file_identity.h"
#include "storage/thumb_edits.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace zembra {

struct LibraryChange;

// Where screens are after a screen-file operation, from its edits: under their new names, or
// gone. `root` is the library folder the edits' paths start with.
class ScreenRenames {
public:
    ScreenRenames(const ThumbEdits& edits, const QString& root);
    // The same after a whole change: a flow's folder moved takes its screens along, a flow's
    // folder deleted its screens.
    ScreenRenames(const LibraryChange& change, const QString& root);

    // The screen as it is named now; none when it was removed, or went outside the library.
    std::optional<ScreenID> after(const ScreenID& id) const;
    // The flow's folder as it is named now; none when it was deleted.
    std::optional<QString> folderAfter(const QString& folder) const;

    // Chosen screens as named now, those removed left out, with the file identities seen of them:
    // a rename keeps the bytes the user chose.
    struct Chosen {
        QSet<ScreenID> ids;
        QHash<ScreenID, FileIdentity> seen;
    };
    Chosen after(const QSet<ScreenID>& ids, const QHash<ScreenID, FileIdentity>& seen) const;

private:
    QString prefix_;
    QHash<QString, QString> renamed_;
    QSet<QString> removed_;
    QHash<QString, QString> movedFolders_;
    QSet<QString> deletedFolders_;
};

}  // namespace zembra
