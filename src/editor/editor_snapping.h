#pragma once

#include "redaction/redact_shape.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <vector>

// Snapping of a moved or resized object to the edges and centres of the other zones (never
// to clone patches or the picture's edges), within 7 view points.
namespace zembra::EditorSnapping {

inline constexpr double tolerance = 7;

// The offset from a value to its nearest target within `tol`. Ties go to the earlier value,
// then to the earlier target.
std::optional<double> bestSnap(const std::vector<double>& values, const std::vector<double>& targets, double tol);

// A resized corner or edge (normalised) snapped along each axis on its own.
QPointF snapPoint(const QPointF& p, const std::vector<RedactShape>& shapes, const QUuid& movingID, const QRectF& r);

// A moved rectangle shifted so its nearest edge or centre meets a target; x first, then y.
// Its size never changes.
NormRect snapped(const NormRect& n, const std::vector<RedactShape>& shapes, const QUuid& movingID, const QRectF& r);

}  // namespace zembra::EditorSnapping
