/*
 * Shows the current screen's title as a bold centred label that becomes a borderless line edit
 * while the editor reports title editing. Each edit goes straight to the editor's setTitleText,
 * and Return, Escape or losing focus ask the editor to end editing. refresh then reads the
 * editor's state back and swaps label and field, so this widget follows the editor and never
 * decides the mode itself. Its width is fitted to the text, and a rounded backdrop is painted
 * while the pointer is over a renamable title or while editing.
 */
#include "views/redaction/editor_title_field.h"

#include "design/palette.h"
#include "editor/screen_editor.h"
#include "views/common/plain_text.h"
#include "views/common/widget_color_scheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

namespace zembra {

EditorTitleField::EditorTitleField(ScreenEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("editorTitle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("editorTitleText"));
    label_->setAlignment(Qt::AlignCenter);
    PlainText::apply(*label_);
    QFont headline = label_->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    label_->setFont(headline);
    row->addWidget(label_);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("editorTitleField"));
    field_->setAlignment(Qt::AlignCenter);
    field_->setFrame(false);
    field_->setFont(headline);
    field_->setVisible(false);
    // The filter sees Escape and focus loss before the line edit does.
    field_->installEventFilter(this);
    row->addWidget(field_);
    setMinimumWidth(120);
    applyColors();

    connect(field_, &QLineEdit::textEdited, &editor_, &ScreenEditor::setTitleText);
    connect(field_, &QLineEdit::returnPressed, &editor_, &ScreenEditor::endTitleEditing);
    connect(&editor_, &ScreenEditor::titleChanged, this, &EditorTitleField::refresh);
    connect(&editor_, &ScreenEditor::indexChanged, this, &EditorTitleField::refresh);
    connect(&editor_, &ScreenEditor::screensFollowed, this, &EditorTitleField::refresh);
    refresh();
}

void EditorTitleField::refresh()
{
    const bool editing = editor_.titleEditing();
    editing_ = editing;
    // A name longer than the room under the canvas is cut short, never widening the window.
    const QString title = editor_.title();
    // Elision is measured in the label's own bold font, so the cut matches what is drawn.
    label_->setText(label_->fontMetrics().elidedText(title, Qt::ElideRight, maximumTitleWidth));
    setToolTip(editor_.canRename() ? QStringLiteral("Click to rename this screen") : PlainText::toolTip(title));
    label_->setVisible(!editing);
    // Only the switch from label to field copies the editor's text and selects it; refresh also
    // runs on title, index and screen changes, and reloading then would replace what is being
    // typed.
    if (editing && !field_->isVisible()) {
        field_->setText(editor_.titleText());
        field_->setPlaceholderText(ScreenEditor::displayTitle(std::nullopt, editor_.index()));
        field_->setVisible(true);
        field_->setFocus(Qt::OtherFocusReason);
        field_->selectAll();
    } else if (!editing && field_->isVisible()) {
        field_->setVisible(false);
    }
    // While editing, the width is measured on the typed text plus "MM" to leave room for the next
    // characters; add 20 for margins and clamp. An advance of 50 gives 70, raised to 120, so the
    // widget is 124 wide; an advance of 600 gives 620, cut to 500, so 504.
    const int width = std::clamp(label_->fontMetrics().horizontalAdvance(
                                     editing ? field_->text() + QStringLiteral("MM") : label_->text()) + 20,
                                 120, maximumTitleWidth + 20);
    setFixedWidth(width + 4);
    update();
}

bool EditorTitleField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_) {
        // Accepting the ShortcutOverride stops any window shortcut bound to Escape; the KeyPress
        // that follows is the one that ends editing.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            // Escape ends the editing, keeping what was typed, and never closes the editor.
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                event->accept();
                if (event->type() == QEvent::KeyPress)
                    editor_.endTitleEditing();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // After the field has handled the focus change itself.
            QTimer::singleShot(0, &editor_, [e = &editor_] {
                if (e->titleEditing())
                    e->endTitleEditing();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorTitleField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void EditorTitleField::applyColors()
{
    // The label's ink is compared first, so an unchanged scheme leaves both palettes alone.
    const QColor ink = Palette::textPrimary().resolved(widgetColorScheme(*window()));
    if (label_->palette().color(QPalette::WindowText) == ink)
        return;
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    label_->setPalette(p);
    field_->setPalette(p);
}

void EditorTitleField::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Only a title the host can rename lights up under the pointer.
    hovered_ = editor_.canRename();
    update();
}

void EditorTitleField::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = false;
    update();
}

void EditorTitleField::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Any press asks the editor; the field appears only once refresh sees titleEditing turn true.
    editor_.beginTitleEditing();
}

void EditorTitleField::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = widgetColorScheme(*window());
    if (!highlighted())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::surfaceElevated().resolved(scheme));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

}  // namespace zembra
