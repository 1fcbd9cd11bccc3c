/*
 * Turns a wheel event into editor.scroll's delta: a precise device's pixel delta as it is,
 * otherwise the angle delta divided by 8 with Ctrl or by 120 without.
 */
#include "views/redaction/editor_wheel.h"

#include "editor/screen_editor.h"

#include <QWheelEvent>

namespace zembra {

void scrollEditor(ScreenEditor& editor, const QWheelEvent& event)
{
    const bool precise = !event.pixelDelta().isNull();
    const bool ctrl = event.modifiers().testFlag(Qt::ControlModifier);
    QPointF delta;
    if (precise)
        delta = event.pixelDelta();
    else if (ctrl)
        delta = QPointF(event.angleDelta()) / 8.0;  // 15 points a notch
    else
        delta = QPointF(event.angleDelta()) / 120.0;  // notches
    editor.scroll(precise, ctrl, delta);
}

}  // namespace zembra
