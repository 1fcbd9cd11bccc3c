// The tool column's commands: undo and redo, delete and clear, copy and paste.
#include "editor/screen_editor.h"

#include "editor/drag_engine.h"
#include "redaction/image_patcher.h"

#include <algorithm>

namespace zembra {

bool ScreenEditor::undoEnabled() const
{
    return !undoStack_.empty() && !commentCapsuleActive() && !editsBlocked();
}

bool ScreenEditor::redoEnabled() const
{
    return !redoStack_.empty() && !commentCapsuleActive() && !editsBlocked();
}

// Undo, redo and delete share one gate. An open capsule, a focused comment field or an open thread
// panel (all counted by commentCapsuleActive), or editsBlocked(), turns each of them off even when
// there is history or a selection.
bool ScreenEditor::deleteEnabled() const
{
    return !selection_.isEmpty() && !commentCapsuleActive() && !editsBlocked();
}

// Takes the top of undoStack_ back; the state it replaces goes onto redoStack_, so redoLast can
// return to it.
void ScreenEditor::undo()
{
    stepHistory(undoStack_, redoStack_);
}

// The mirror of undo: the same stepHistory call with the two stacks swapped.
void ScreenEditor::redoLast()
{
    stepHistory(redoStack_, undoStack_);
}

// Restores the last state in `from` and records the replaced shapes and patches in `to`. Going the
// other way then lands back on the present state.
void ScreenEditor::stepHistory(std::vector<EditState>& from, std::vector<EditState>& to)
{
    if (commentCapsuleActive() || editsBlocked())
        return;
    // A drag under way records its step as it commits; that step is the one taken back.
    drag_->finish();
    // The empty check comes after finish(), because finishing a drag can push the step that is
    // taken back here.
    if (from.empty())
        return;
    // Moved out before pop_back, since back() refers to the element that pop_back destroys.
    EditState state = std::move(from.back());
    from.pop_back();
    // The present state is saved before it is overwritten; otherwise the opposite command could
    // not return to it.
    to.push_back({shapes_, patches_});
    Q_EMIT undoChanged();
    setShapes(std::move(state.shapes));
    patches_ = std::move(state.patches);
    Q_EMIT patchesChanged();
    // The selection is cleared because the restored state may not hold the selected ids.
    setSelection({});
}

// Removes every shape and patch whose id is selected, as one undo step taken before anything
// changes.
void ScreenEditor::deleteSelected()
{
    if (!deleteEnabled())
        return;
    snapshot();
    std::vector<RedactShape> shapes = shapes_;
    std::erase_if(shapes, [&](const RedactShape& s) { return selection_.contains(s.id); });
    std::vector<EditorPatch> patches = patches_;
    std::erase_if(patches, [&](const EditorPatch& p) { return selection_.contains(p.id); });
    setShapes(std::move(shapes));
    // patches_ is only replaced, and patchesChanged only sent, when at least one selected id
    // belonged to a patch.
    if (patches.size() != patches_.size()) {
        patches_ = std::move(patches);
        Q_EMIT patchesChanged();
    }
    setSelection({});
}

// Removes every zone but leaves patches in place. Unlike delete, it is not gated by the comment
// capsule.
void ScreenEditor::clearZones()
{
    if (shapes_.empty() || editsBlocked())
        return;
    snapshot();
    setShapes({});
    setSelection({});
}

// Moves every selected object that has a rect by dx, dy picture pixels. It returns false when
// there is no usable picture or no selected id has a rect. Otherwise it returns true, even when
// nothing moves.
bool ScreenEditor::nudgeSelected(double dx, double dy, bool recordUndo)
{
    if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0)
        return false;
    std::vector<QUuid> ids;
    std::optional<NormRect> bounds;
    for (const QUuid& id : selection_) {
        const std::optional<NormRect> r = objectRect(id);
        if (!r)
            continue;
        ids.push_back(id);
        // The first rect starts the union, and each later one widens it. For example,
        // {0.1,0.2,0.3,0.1} and {0.5,0.1,0.2,0.2} give x 0.1, y 0.1, width 0.6 and height 0.2.
        if (!bounds) {
            bounds = r;
            continue;
        }
        const double x = std::min(bounds->x, r->x);
        const double y = std::min(bounds->y, r->y);
        bounds = NormRect{x, y, std::max(bounds->maxX(), r->maxX()) - x, std::max(bounds->maxY(), r->maxY()) - y};
    }
    if (!bounds)
        return false;
    // While a still is being saved the key is still the selection's, but nothing moves.
    if (editsBlocked())
        return true;
    // The group moves as one block and stops as a whole at the picture's edge.
    const double ddx = std::min(std::max(dx / image_.width(), -bounds->x), 1 - bounds->maxX());
    const double ddy = std::min(std::max(dy / image_.height(), -bounds->y), 1 - bounds->maxY());
    // Zero in both axes means the group already sits at the edge, so no undo step is recorded.
    if (ddx == 0 && ddy == 0)
        return true;
    // Passing false lets a move join an undo step taken earlier.
    if (recordUndo)
        snapshot();
    for (const QUuid& id : ids) {
        // ids holds only ids whose objectRect had a value above, so the dereference relies on
        // nothing changing in between.
        NormRect r = *objectRect(id);
        r.x += ddx;
        r.y += ddy;
        setObjectRect(id, r);
    }
    return true;
}

// ---- copy and paste ----

QPointF ScreenEditor::groupOrigin(const std::vector<NormRect>& rects)
{
    // Takes the smallest x and the smallest y separately, which is the top-left corner of the
    // union. Rects at (0.3,0.1) and (0.2,0.4) give (0.2,0.1). The rects must not be empty, because
    // front() is read first.
    QPointF origin(rects.front().x, rects.front().y);
    for (const NormRect& r : rects)
        origin = {std::min(origin.x(), r.x), std::min(origin.y(), r.y)};
    return origin;
}

// Finds the origin of the shapes that still carry these ids; patches are not included. It returns
// nullopt when none of the ids is still present.
std::optional<QPointF> ScreenEditor::currentGroupOrigin(const QSet<QUuid>& ids) const
{
    std::vector<NormRect> rects;
    for (const RedactShape& s : shapes_)
        if (ids.contains(s.id))
            rects.push_back(s.rect);
    if (rects.empty())
        return std::nullopt;
    return groupOrigin(rects);
}

// Reloads the local zone and patch copies from the shared clipboard, so a paste here uses what
// another editor copied. Zones become empty when the shared clipboard holds none.
void ScreenEditor::restoreClipboard()
{
    const EditorClipboard& shared = EditorClipboard::shared();
    clipboard_ = shared.zones() ? shared.zones()->shapes : std::vector<RedactShape>{};
    clipboardSourceURL_ = shared.zones() ? shared.zones()->sourceURL : QString();
    patchClipboard_ = shared.patch();
    Q_EMIT clipboardChanged();
}

bool ScreenEditor::copyDisabled() const
{
    return mode_ == Tool::patch ? !patchSelection_.has_value() : selection_.isEmpty();
}

QString ScreenEditor::copyName() const
{
    return mode_ == Tool::patch ? QStringLiteral("Copy region pixels") : QStringLiteral("Copy zones");
}

// Decided by the kind copied last, not by what happens to exist. If the last copy was zones but
// none are held, the answer is nothing, even when a patch is held.
ScreenEditor::Pastable ScreenEditor::pastable() const
{
    const EditorClipboard& shared = EditorClipboard::shared();
    if (!shared.lastCopiedKind())
        return Pastable::nothing;
    if (*shared.lastCopiedKind() == EditorClipboard::ItemKind::zones)
        return shared.zones() ? Pastable::zones : Pastable::nothing;
    return shared.patch() ? Pastable::pixels : Pastable::nothing;
}

bool ScreenEditor::pasteDisabled() const
{
    const Pastable what = pastable();
    // Nothing lands where zones can't be edited: a clip that only plays, a screen that failed to load.
    return what == Pastable::nothing || (what == Pastable::pixels && isClip()) || !canvasEditable();
}

QString ScreenEditor::pasteName() const
{
    switch (pastable()) {
    case Pastable::pixels:
        return QStringLiteral("Paste pixels");
    case Pastable::zones:
        return QStringLiteral("Paste zones");
    case Pastable::nothing:
        break;
    }
    return QStringLiteral("Paste");
}

void ScreenEditor::copy()
{
    if (mode_ == Tool::patch)
        capturePatch();
    else
        copySelected();
}

// Pastes zones or pixels according to pastable(), after the same gate that disables the paste
// button.
void ScreenEditor::pasteCommand()
{
    if (pasteDisabled())
        return;
    if (pastable() == Pastable::zones)
        paste();
    else
        pastePatch();
}

// Keeps the crop both locally and on the shared clipboard, then drops the region selection. A crop
// that comes back null leaves both clipboards unchanged.
void ScreenEditor::capturePatch()
{
    if (!patchSelection_ || image_.isNull())
        return;
    // The pixels at the picture's full size, the region widened to whole pixels.
    const QImage cut = ImagePatcher::crop(image_, *patchSelection_);
    if (cut.isNull())
        return;
    patchClipboard_ = EditorClipboard::PatchItem{cut, *patchSelection_};
    EditorClipboard::shared().copyPatch(cut, *patchSelection_);
    setPatchSelection(std::nullopt);
    Q_EMIT clipboardChanged();
}

// Copies the selected zones in the order of shapes_, not the order of selection; selected patches
// are not copied.
void ScreenEditor::copySelected()
{
    std::vector<RedactShape> selected;
    for (const RedactShape& s : shapes_)
        if (selection_.contains(s.id))
            selected.push_back(s);
    if (selected.empty())
        return;
    clipboard_ = selected;
    clipboardSourceURL_ = EditorClipboard::standardized(imageURL());
    EditorClipboard::shared().copyZones(selected, imageURL());
    // The next paste is a first paste again.
    lastPastedIDs_.clear();
    lastPasteAnchor_.reset();
    Q_EMIT clipboardChanged();
}

// Adds copies of every clipboard zone with new ids and selects them, all as one undo step.
void ScreenEditor::paste()
{
    if (clipboard_.empty() || !canvasEditable())
        return;
    snapshot();
    std::vector<NormRect> rects;
    for (const RedactShape& s : clipboard_)
        rects.push_back(s.rect);
    const QPointF origin = groupOrigin(rects);
    // An empty source URL never counts as the same screen, so such zones land at their copied
    // positions.
    const bool sameScreen =
        !clipboardSourceURL_.isEmpty() && clipboardSourceURL_ == EditorClipboard::standardized(imageURL());

    // Off the source screen, base stays at origin and step stays zero, so the offset is zero.
    QPointF base = origin;
    QPointF step;
    if (sameScreen) {
        // While the last pasted group stays selected, the next copy keeps the distance the
        // user gave it; otherwise it steps away from the copied zones.
        const std::optional<QPointF> moved = selection_ == lastPastedIDs_ && !lastPastedIDs_.isEmpty() && lastPasteAnchor_
                                                 ? currentGroupOrigin(selection_)
                                                 : std::nullopt;
        if (moved) {
            base = *moved;
            // For example, copied at origin (0.1,0.1), the first paste lands at origin plus
            // firstPasteStep and stores the anchor (0.1,0.1). If the user drags that group to
            // (0.3,0.1), the step becomes (0.2,0), and the next group lands at (0.5,0.1).
            step = *moved - *lastPasteAnchor_;
        } else {
            step = firstPasteStep;
        }
    }
    const QPointF offset = base + step - origin;

    std::vector<RedactShape> shapes = shapes_;
    QSet<QUuid> added;
    for (const RedactShape& s : clipboard_) {
        NormRect r = s.rect;
        // Each zone is clamped on its own, so a group near an edge can lose its layout. A zone at
        // x 0.95 with width 0.1 ends at 0.9.
        r.x = std::min(std::max(r.x + offset.x(), 0.0), 1 - r.width);
        r.y = std::min(std::max(r.y + offset.y(), 0.0), 1 - r.height);
        const RedactShape copy{QUuid::createUuid(), s.kind, r};
        added.insert(copy.id);
        shapes.push_back(copy);
    }
    setShapes(std::move(shapes));
    setSelection(added);
    // The new ids and the base are recorded so the next paste can tell whether this group was
    // moved.
    lastPastedIDs_ = added;
    lastPasteAnchor_ = base;
}

// Adds the copied pixels as a new patch at the rect they were copied from, with no offset, as one
// undo step. It then selects the patch under the select tool.
void ScreenEditor::pastePatch()
{
    if (!patchClipboard_ || isClip() || !canvasEditable())
        return;
    snapshot();
    EditorPatch patch;
    patch.image = patchClipboard_->image;
    patch.rect = patchClipboard_->rect;
    std::vector<EditorPatch> patches = patches_;
    patches.push_back(patch);
    patches_ = std::move(patches);
    Q_EMIT patchesChanged();
    setSelection({patch.id});
    setMode(Tool::select);
}

}  // namespace zembra
