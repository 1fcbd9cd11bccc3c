/*
 * A small state machine turns press, move and release into editor changes. press records the
 * point, and move waits for the drag threshold. Then changed calls begin once to pick a DragMode
 * from the tool and what lies under the press, and applies every later move. release runs ended,
 * which commits drafts and clears the per-drag state, or click when no drag started. Moves and
 * resizes take an editor snapshot when they start, and drawn zones when they are committed, so one
 * gesture is one undo step.
 */
#include "editor/drag_engine.h"

#include "editor/editor_geometry.h"
#include "editor/editor_hit_test.h"
#include "editor/editor_snapping.h"
#include "editor/screen_editor.h"

namespace zembra {

namespace {

// Ctrl keeps drawn rectangles, and corner resizes, square.
bool squaring(Qt::KeyboardModifiers m)
{
    return m.testFlag(Qt::ControlModifier);
}

// Either Ctrl or Shift adds to the selection instead of replacing it.
bool additive(Qt::KeyboardModifiers m)
{
    return m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::ShiftModifier);
}

}  // namespace

DragEngine::DragEngine(ScreenEditor& editor) : editor_(editor) {}

void DragEngine::press(const QPointF& point)
{
    // A press arriving while another is still held commits the old gesture first, so a lost
    // release never leaves a drag half applied.
    if (pressed_)
        finish();
    pressed_ = true;
    dragging_ = false;
    pressPoint_ = point;
}

void DragEngine::move(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    if (!pressed_)
        return;
    if (!dragging_) {
        // Movement under the threshold keeps the gesture a possible click.
        if (!EditorHitTest::beyondDragThreshold(pressPoint_, point))
            return;
        // The comment tool's canvas takes no drags; a canvas that failed to load takes no edits.
        const ScreenEditor::Tool tool = editor_.mode();
        if (tool == ScreenEditor::Tool::comment || (tool != ScreenEditor::Tool::pan && !editor_.canvasEditable())) {
            // Clearing pressed_ makes the rest of this gesture do nothing, its release included,
            // so no click follows either.
            pressed_ = false;
            return;
        }
        dragging_ = true;
    }
    // Every event is measured from the press point rather than the previous event, so each result
    // is recomputed from the state saved at the start.
    changed(pressPoint_, point, modifiers, editor_.imageRect());
}

void DragEngine::release(const QPointF& point, Qt::KeyboardModifiers modifiers)
{
    if (!pressed_)
        return;
    const bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (wasDragging)
        ended();
    else
        click(point, modifiers, editor_.imageRect());
}

void DragEngine::finish()
{
    if (!pressed_)
        return;
    // Unlike release, a press that never became a drag ends here without a click.
    const bool wasDragging = dragging_;
    pressed_ = false;
    dragging_ = false;
    if (wasDragging)
        ended();
}

void DragEngine::reset()
{
    // Nothing is committed, and the editor's draft and marquee are not touched here.
    pressed_ = false;
    dragging_ = false;
    mode_ = DragMode::none;
    moveOrigRects_.clear();
    resizingID_.reset();
    resizeHandle_.reset();
    patchMoveOrig_.reset();
}

void DragEngine::begin(const QPointF& s, Qt::KeyboardModifiers modifiers, const QRectF& r)
{
    ScreenEditor& e = editor_;
    const ScreenEditor::Tool tool = e.mode();
    if (tool == ScreenEditor::Tool::pan) {
        // The pan at the start is kept; each move sets it to that value plus the pointer's offset
        // from the press.
        mode_ = DragMode::pan;
        panStart_ = e.pan();
        return;
    }
    if (tool == ScreenEditor::Tool::patch) {
        const auto region = e.patchSelection();
        if (region) {
            // Handles are tested before the inside, so a press on a handle of the clone region
            // resizes rather than moves it.
            if (const auto h = EditorHitTest::handleHit(s, *region, r)) {
                mode_ = DragMode::patchResize;
                resizeHandle_ = h;
                resizeOrigRect_ = *region;
                return;
            }
            if (EditorHitTest::contains(*region, EditorGeometry::toNormClamped(s, r))) {
                mode_ = DragMode::patchMove;
                patchMoveOrig_ = region;
                return;
            }
        }
        mode_ = DragMode::patchDraw;
        // A press elsewhere drops the current clone region and starts drawing a new one.
        e.setPatchSelection(std::nullopt);
        return;
    }

    // Handles of the only selected zone win over any object under the press.
    if (e.selection().size() == 1) {
        const QUuid only = *e.selection().cbegin();
        for (const RedactShape& shape : e.shapes()) {
            if (shape.id != only)
                continue;
            if (const auto h = EditorHitTest::handleHit(s, shape.rect, r)) {
                mode_ = DragMode::resize;
                resizingID_ = shape.id;
                resizeHandle_ = h;
                resizeOrigRect_ = shape.rect;
                // The snapshot comes before any change, so undo restores the zone as it was before
                // the resize.
                e.snapshot();
                return;
            }
            // Ids are unique, so the search stops at the selected zone whether or not a handle was
            // hit.
            break;
        }
    }

    const auto hit = EditorHitTest::objectID(e.shapes(), e.patches(), s, r);
    if (!hit) {
        if (tool == ScreenEditor::Tool::select) {
            mode_ = DragMode::marquee;
            // With Ctrl or Shift, the marquee adds to the selection held at the press; otherwise
            // it starts from empty.
            marqueeBase_ = additive(modifiers) ? e.selection() : QSet<QUuid>{};
            e.setSelection(marqueeBase_);
        } else {
            mode_ = DragMode::draw;
            // Drawing clears the selection; ended selects the new zone once it is committed.
            e.setSelection({});
        }
        return;
    }
    // Pressing an object that is already selected keeps the whole selection, so every selected
    // object moves together.
    if (!e.selection().contains(*hit)) {
        QSet<QUuid> next = additive(modifiers) ? e.selection() : QSet<QUuid>{};
        next.insert(*hit);
        e.setSelection(next);
    }
    mode_ = DragMode::move;
    moveOrigRects_.clear();
    // The start rect of each selected object is saved; ids for which objectRect gives nothing are
    // skipped.
    for (const QUuid& id : e.selection())
        if (const auto rect = e.objectRect(id))
            moveOrigRects_.insert(id, *rect);
    e.snapshot();
}

NormRect DragEngine::moved(const NormRect& from, const QPointF& start, const QPointF& location, const QRectF& r) const
{
    // The pixel offset is divided by the image size. For example, 50 points right on a 500-wide
    // image moves the rect by 0.1.
    const QPointF d((location.x() - start.x()) / r.width(), (location.y() - start.y()) / r.height());
    return EditorGeometry::offset(from, d);
}

void DragEngine::changed(const QPointF& s, const QPointF& location, Qt::KeyboardModifiers modifiers, const QRectF& r)
{
    ScreenEditor& e = editor_;
    if (mode_ == DragMode::none)
        begin(s, modifiers, r);

    switch (mode_) {
    case DragMode::none:
        return;
    case DragMode::draw:
        e.setDraftRect(EditorGeometry::normRect(s, EditorGeometry::squared(location, s, squaring(modifiers)), r));
        return;
    case DragMode::move: {
        // Snapping applies only when exactly one object moves, and Shift turns it off.
        const bool snap = moveOrigRects_.size() == 1 && !modifiers.testFlag(Qt::ShiftModifier);
        for (auto it = moveOrigRects_.cbegin(); it != moveOrigRects_.cend(); ++it) {
            NormRect rect = moved(it.value(), s, location, r);
            if (snap)
                rect = EditorSnapping::snapped(rect, e.shapes(), it.key(), r);
            e.setObjectRect(it.key(), EditorGeometry::keptInside(rect));
        }
        return;
    }
    case DragMode::pan:
        // The offset is in view points, added to the pan saved at the start and passed through the
        // editor's clamp.
        e.setPan(e.clampPan(panStart_ + (location - s)));
        return;
    case DragMode::marquee: {
        const NormRect m = EditorGeometry::normRect(s, location, r);
        e.setMarquee(m);
        QSet<QUuid> next = marqueeBase_;
        // Converting to QRectF gives the marquee's right and bottom edges for the overlap test.
        const QRectF mq(m.x, m.y, m.width, m.height);
        const auto touches = [&mq](const NormRect& n) {
            // Closed rectangles: a flat marquee still touches what it crosses.
            return n.x <= mq.right() && mq.left() <= n.maxX() && n.y <= mq.bottom() && mq.top() <= n.maxY();
        };
        for (const RedactShape& shape : e.shapes())
            if (touches(shape.rect))
                next.insert(shape.id);
        for (const EditorPatch& patch : e.patches())
            if (touches(patch.rect))
                next.insert(patch.id);
        e.setSelection(next);
        return;
    }
    case DragMode::resize: {
        // If the zone being resized has no rect any more, the event is ignored.
        if (!resizingID_ || !resizeHandle_ || !e.objectRect(*resizingID_))
            return;
        QPointF p = location;
        // Ctrl on a corner squares the pointer against the opposite corner of the original rect,
        // which stays fixed.
        if (squaring(modifiers) && isCorner(*resizeHandle_)) {
            const QPointF anchor = EditorGeometry::handlePoint(oppositeHandle(*resizeHandle_), resizeOrigRect_, r);
            p = EditorGeometry::squared(p, anchor, true);
        }
        QPointF n = EditorGeometry::toNormClamped(p, r);
        // Holding Ctrl or Shift turns off point snapping while resizing.
        if (!modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::ShiftModifier))
            n = EditorSnapping::snapPoint(n, e.shapes(), *resizingID_, r);
        // Each event resizes from the rect saved at the start, so errors do not build up over the
        // drag.
        e.setObjectRect(*resizingID_, EditorGeometry::resize(resizeOrigRect_, *resizeHandle_, n));
        return;
    }
    case DragMode::patchDraw:
        e.setPatchSelection(EditorGeometry::normRect(s, location, r));
        return;
    case DragMode::patchMove:
        if (patchMoveOrig_)
            e.setPatchSelection(EditorGeometry::keptInside(moved(*patchMoveOrig_, s, location, r)));
        return;
    case DragMode::patchResize:
        if (resizeHandle_)
            e.setPatchSelection(
                EditorGeometry::resize(resizeOrigRect_, *resizeHandle_, EditorGeometry::toNormClamped(location, r)));
        return;
    }
}

void DragEngine::ended()
{
    ScreenEditor& e = editor_;
    const auto draft = e.draftRect();
    // A draft becomes a zone only when both sides exceed minimumSide (0.004, that is 4 pixels of a
    // 1000-pixel image); smaller drafts are dropped. The snapshot comes before the zone is added,
    // so undo removes the zone.
    if (mode_ == DragMode::draw && draft && draft->width > minimumSide && draft->height > minimumSide) {
        e.snapshot();
        RedactShape shape;
        // The ellipse tool draws ellipses, and every other tool that reaches here draws
        // rectangles.
        shape.kind = e.mode() == ScreenEditor::Tool::ellipse ? RedactShape::Kind::ellipse : RedactShape::Kind::rect;
        shape.rect = *draft;
        std::vector<RedactShape> shapes = e.shapes();
        shapes.push_back(shape);
        e.setShapes(std::move(shapes));
        e.setSelection({shape.id});
    }
    const auto region = e.patchSelection();
    // A clone region just drawn with either side below the minimum is cleared.
    if (mode_ == DragMode::patchDraw && region && (region->width < minimumSide || region->height < minimumSide))
        e.setPatchSelection(std::nullopt);

    // The draft, the marquee and all per-drag fields are cleared after every drag, whatever its
    // mode.
    e.setDraftRect(std::nullopt);
    e.setMarquee(std::nullopt);
    mode_ = DragMode::none;
    moveOrigRects_.clear();
    resizingID_.reset();
    resizeHandle_.reset();
    patchMoveOrig_.reset();
}

void DragEngine::click(const QPointF& location, Qt::KeyboardModifiers modifiers, const QRectF& r)
{
    ScreenEditor& e = editor_;
    switch (e.mode()) {
    case ScreenEditor::Tool::comment:
        // The comment tool reports the tap with the image rectangle, so the receiver can normalise
        // the point.
        Q_EMIT e.commentTapped(location, r);
        return;
    case ScreenEditor::Tool::pan:
    case ScreenEditor::Tool::patch:
        return;
    case ScreenEditor::Tool::select:
    case ScreenEditor::Tool::rect:
    case ScreenEditor::Tool::ellipse:
        // Selecting and drawing tools treat a click the same way: the current selection, the
        // object under the point (if any) and the additive flag decide the new selection.
        e.setSelection(EditorHitTest::clickSelection(
            e.selection(), EditorHitTest::objectID(e.shapes(), e.patches(), location, r), additive(modifiers)));
        return;
    }
}

}  // namespace zembra
