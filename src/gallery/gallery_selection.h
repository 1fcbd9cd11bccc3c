#pragma once

#include "gallery/screen_id.h"
#include "storage/seen_target.h"
#include "storage/thumb_edits.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

namespace zembra {

// The screens selected in one library window, all of one flow, and the screen drag under way.
// Main thread only.
class GallerySelection : public QObject {
    Q_OBJECT
public:
    // `beep` is played when a toggle is refused; the view sets the desktop's bell.
    explicit GallerySelection(std::function<void()> beep = {}, QObject* parent = nullptr);
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }
    // Reads a screen file's identity as the user sees it now; each screen's is taken when it
    // joins the selection and follows its renames, so an action on the selection names the
    // bytes that were chosen.
    using Identify = std::function<std::optional<FileIdentity>(const ScreenID&)>;
    void setIdentify(Identify identify) { identify_ = std::move(identify); }
    // What was chosen of one flow, for the store to check.
    SeenTarget seenIn(const QString& folder) const;

    const QSet<ScreenID>& ids() const { return ids_; }
    void setIds(const QSet<ScreenID>& ids);
    const std::optional<ScreenID>& dragged() const { return dragged_; }
    const QSet<ScreenID>& draggedIDs() const { return draggedIDs_; }
    // Both drag fields change together: set at a drag's start, cleared at its end. `seen` is the
    // flow and the grabbed screen as the user saw them; each other carried screen is named by
    // the identity it had when it was selected, or else has now.
    void setDrag(const ScreenID& dragged, const QSet<ScreenID>& carried, const SeenTarget& seen = {});
    // What the drag carries of the grabbed screen's flow, for the store to check.
    const SeenTarget& draggedSeen() const { return draggedSeen_; }
    void clearDrag();

    // Removes a selected screen; adds one of the selection's flow (or into an empty selection);
    // refuses, with the beep, a screen of another flow.
    void toggle(const ScreenID& id);

    // After a screen operation: drops the screens it removed and follows the ones it renamed
    // or moved, so a later action never reaches the wrong screens. `root` is the library folder
    // the edits' paths start with. Should the screens end up in two flows, those left in the
    // selection's own flow stay.
    void follow(const ThumbEdits& edits, const QString& root);
    // After a flow's folder was renamed or removed (`to` empty).
    void followFolder(const QString& from, const QString& to);

Q_SIGNALS:
    void idsChanged();
    void dragChanged();

private:
    void remember();

    std::function<void()> beep_;
    Identify identify_;
    QSet<ScreenID> ids_;
    QHash<ScreenID, FileIdentity> seen_;
    std::optional<ScreenID> dragged_;
    QSet<ScreenID> draggedIDs_;
    SeenTarget draggedSeen_;
};

}  // namespace zembra
