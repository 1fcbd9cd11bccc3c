#include "editor/editor_keys.h"

#include "editor/screen_editor.h"

namespace zembra::EditorKeys {

namespace {

// The nudge of an arrow key in image points, y downwards; none for other keys.
std::optional<QPointF> arrowStep(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return QPointF(-1, 0);
    case Qt::Key_Right:
        return QPointF(1, 0);
    case Qt::Key_Down:
        return QPointF(0, 1);
    case Qt::Key_Up:
        return QPointF(0, -1);
    default:
        return std::nullopt;
    }
}

}  // namespace

bool handle(ScreenEditor& e, const Press& press)
{
    const bool escape = press.key == Qt::Key_Escape;
    if (e.titleEditing()) {
        if (!escape)
            return false;  // the title field takes it
        e.endTitleEditing();
        return true;
    }
    if (e.commentCapsuleActive()) {
        if (!escape)
            return false;  // the comment field takes it
        // A thread panel closes first, the pin's input with the next Escape.
        e.escapeComments();
        return true;
    }
    if (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;

    if (!(press.modifiers & Qt::ShiftModifier)) {
        // Holding the key records one undo step for the whole run.
        const std::optional<QPointF> step = arrowStep(press.key);
        if (step && e.nudgeSelected(step->x(), step->y(), !press.autoRepeat))
            return true;
    }
    if (press.key == Qt::Key_Right || press.key == Qt::Key_Left) {
        e.go(e.index() + (press.key == Qt::Key_Right ? 1 : -1));
        return true;
    }
    if (e.videoEditable() && press.text == QLatin1String(" ")) {
        Q_EMIT e.playbackToggleRequested();
        return true;
    }

    const QString letter = press.text.toLower();
    if (letter == QLatin1String("v"))
        e.setMode(ScreenEditor::Tool::select);
    else if (letter == QLatin1String("r"))
        e.setMode(ScreenEditor::Tool::rect);
    else if (letter == QLatin1String("c") || letter == QLatin1String("o"))
        e.setMode(ScreenEditor::Tool::ellipse);
    else if (letter == QLatin1String("m"))
        e.setMode(ScreenEditor::Tool::pan);
    else if (letter == QLatin1String("p")) {
        if (!e.isClip())
            e.setMode(ScreenEditor::Tool::patch);
    } else if (letter == QLatin1String("t")) {
        if (e.commentToolAvailable())
            e.setMode(ScreenEditor::Tool::comment);
    } else {
        return false;
    }
    return true;
}

}  // namespace zembra::EditorKeys
