#pragma once

#include "editor/editor_handle.h"
#include "editor/editor_patch.h"
#include "redaction/redact_shape.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

// Which object of the canvas lies under a view point. Geometry only: later entries lie above
// earlier ones and every clone patch above every zone.
namespace zembra::EditorHitTest {

// Reach of a resize handle, in view points at every zoom.
inline constexpr double handleRadius = 11;
// How far the pointer travels, in view points, before a press becomes a drag.
inline constexpr double dragThreshold = 4;

// Minimum edges belong to the rectangle, maximum edges don't.
bool contains(const NormRect& n, const QPointF& point);

// Index in `shapes` of the topmost zone at `p`; an ellipse counts only inside its inscribed
// ellipse, and a flat ellipse never.
std::optional<int> shapeIndex(const std::vector<RedactShape>& shapes, const QPointF& p, const QRectF& r);
std::optional<QUuid> shapeID(const std::vector<RedactShape>& shapes, const QPointF& p, const QRectF& r);
// The topmost clone patch at `p`, else the topmost zone.
std::optional<QUuid> objectID(const std::vector<RedactShape>& shapes, const std::vector<EditorPatch>& patches,
                              const QPointF& p, const QRectF& r);

// The first handle of `n`, in handle order, within handleRadius of `p`.
std::optional<EditorHandle> handleHit(const QPointF& p, const NormRect& n, const QRectF& r);

// The selection after a click: a plain click selects only what it hit (or nothing), an
// additive one toggles what it hit and keeps everything else.
QSet<QUuid> clickSelection(const QSet<QUuid>& selection, const std::optional<QUuid>& hit, bool additive);

// Whether the pointer moved far enough from where it went down to start a drag.
bool beyondDragThreshold(const QPointF& start, const QPointF& now);

}  // namespace zembra::EditorHitTest
