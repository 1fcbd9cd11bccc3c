#pragma once

#include "gallery/screen_id.h"
#include "storage/file_identity.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

namespace zembra {

class AfterFlowWork;
class FlowLibrary;
class GallerySelection;
class ThumbnailCache;
struct LibraryChange;

// Screens deleted from their cards. A screen whose flow has background work under way (a long
// copy) waits for it instead of holding up the window: it is held by `work`, shown as pending,
// and deleted once that work is done and followed, under the name the work left it (a screen
// removed meanwhile is dropped). Main thread only.
class PendingScreenDeletes : public QObject {
    Q_OBJECT
public:
    // `told` hears each delete's failure text, none when it worked.
    using Told = std::function<void(const std::optional<QString>& failure)>;

    PendingScreenDeletes(FlowLibrary& library, AfterFlowWork& work, ThumbnailCache& cache, GallerySelection& selection,
                         Told told, QObject* parent = nullptr);

    // `seen`: the file's identity when the card showed it. A screen already held is left so.
    void remove(const ScreenID& id, const std::optional<FileIdentity>& seen);
    const QSet<ScreenID>& ids() const { return ids_; }

Q_SIGNALS:
    void idsChanged();

private:
    void follow(const LibraryChange& change);
    void deleteHeld(const ScreenID& id);
    void deleteNow(const ScreenID& id, const std::optional<FileIdentity>& seen);

    FlowLibrary& library_;
    AfterFlowWork& work_;
    ThumbnailCache& cache_;
    GallerySelection& selection_;
    Told told_;
    QSet<ScreenID> ids_;
    QHash<ScreenID, FileIdentity> seen_;
};

}  // namespace zembra
