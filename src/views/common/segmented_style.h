#pragma once

#include <QPalette>
#include <QString>

namespace zembra {

// The style sheet of a row of checkable buttons (of `buttonType`, e.g. "QToolButton") shown as
// one segmented control: the chosen segment in the selection colour with its text colour, the
// others as plain buttons, all from `palette`. Rebuilt when the palette changes.
QString segmentedStyleSheet(const QPalette& palette, const QString& buttonType);

}  // namespace zembra
