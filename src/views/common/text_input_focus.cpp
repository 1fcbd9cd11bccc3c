/*
 * Reports whether the focused widget of a window takes typed text. Editable line edits, rich text
 * edits and plain text edits count, and so does any spin box; read-only text widgets do not.
 */
#include "views/common/text_input_focus.h"

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace zembra {

bool textInputFocused(const QWidget& widget)
{
    // Asks the top-level window, so focus anywhere in that window counts.
    const QWidget* focus = widget.window()->focusWidget();
    if (!focus)
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(focus))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(focus) != nullptr;
}

}  // namespace zembra
