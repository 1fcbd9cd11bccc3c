#pragma once

#include <QPointF>
#include <QtGlobal>

namespace zembra::SpentClick {

// A click that did its work at once and took away what was under it (a delete button): the
// rest of a double click begun with it, pressed within the double-click interval at that
// place, reaches nothing, whatever slid there meanwhile or whatever empty space it left.
// `globalPosition` and `timestamp` are those of the click's release.
void spend(const QPointF& globalPosition, quint64 timestamp);

}  // namespace zembra::SpentClick
