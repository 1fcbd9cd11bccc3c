#pragma once

#include "editor/drag_mode.h"
#include "editor/editor_handle.h"
#include "models/norm_rect.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <Qt>

#include <optional>

namespace zembra {

class ScreenEditor;

// Every pointer gesture on the canvas, fed with view points and the modifiers held at each
// event (Ctrl where the other platform says Command). A press becomes a drag once the pointer
// has moved 4 points; otherwise its release is a click. The first drag event decides what the
// drag does; each further one applies the pointer; the release commits or drops the result.
class DragEngine {
public:
    // A drawn zone needs both sides above this, a clone region neither side below it.
    static constexpr double minimumSide = 0.004;

    explicit DragEngine(ScreenEditor& editor);

    void press(const QPointF& point);
    void move(const QPointF& point, Qt::KeyboardModifiers modifiers);
    void release(const QPointF& point, Qt::KeyboardModifiers modifiers);
    // Commits a drag under way as its release would, so nothing is left half done (before an
    // undo, a change of tool or of screen).
    void finish();
    // Forgets the gesture without committing it; the editor's own fields are cleared by its reset.
    void reset();

    DragMode mode() const { return mode_; }
    bool pressed() const { return pressed_; }

    // What one drag event does, given where it started and the image rectangle now.
    void changed(const QPointF& start, const QPointF& location, Qt::KeyboardModifiers modifiers, const QRectF& r);
    void ended();
    // A press released without dragging.
    void click(const QPointF& location, Qt::KeyboardModifiers modifiers, const QRectF& r);

private:
    void begin(const QPointF& start, Qt::KeyboardModifiers modifiers, const QRectF& r);
    NormRect moved(const NormRect& from, const QPointF& start, const QPointF& location, const QRectF& r) const;

    ScreenEditor& editor_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressPoint_;
    DragMode mode_ = DragMode::none;
    QPointF panStart_;
    QHash<QUuid, NormRect> moveOrigRects_;
    QSet<QUuid> marqueeBase_;
    std::optional<QUuid> resizingID_;
    std::optional<EditorHandle> resizeHandle_;
    NormRect resizeOrigRect_;
    std::optional<NormRect> patchMoveOrig_;
};

}  // namespace zembra
