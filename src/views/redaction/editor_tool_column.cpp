/*
 * A narrow floating card of editor controls: tool buttons, edit commands, a text Clear button and
 * zoom buttons, stacked in a scrolling column with thin dividers between groups. Each button calls
 * one ScreenEditor slot, and refresh reads the editor back after any of its change signals to set
 * checked tools, visibility, enablement and the copy and paste tips. applyColors sets icons, the
 * stylesheet and divider colours and runs again on a palette change. The event filter widens the
 * column only while the slim scroll bar shows, keeps the size hint following the controls and lets
 * the wheel scroll over disabled buttons.
 */
#include "views/redaction/editor_tool_column.h"

#include "design/palette.h"
#include "editor/screen_editor.h"
#include "views/common/slim_scroll_bar.h"
#include "views/common/widget_color_scheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zembra {

namespace {

// The card's width when no scroll bar shows; fitWidth adds the bar's room to it.
constexpr int columnWidth = 46;
constexpr int cardMargin = 10;  // above the first control and below the last
constexpr int barGap = 3;       // between the scroll bar and the card's edge

// The platform's own spelling of the shortcut, as menus show it.
QString keyText(const QKeySequence& keys)
{
    return keys.toString(QKeySequence::NativeText);
}

// "Ctrl+" as this desktop writes it.
QString ctrlPrefix()
{
    // Builds Ctrl+0 in native text and drops its trailing "0".
    return keyText(QKeySequence(Qt::CTRL | Qt::Key_0)).chopped(1);
}

}  // namespace

QString EditorToolColumn::tip(const QString& name, const QString& key)
{
    // For example "Pan" with "M" gives "Pan (M)"; an empty key leaves the name alone, as for copy
    // and paste until refresh gives them keys.
    return key.isEmpty() ? name : name + QStringLiteral(" (") + key + QLatin1Char(')');
}

EditorToolColumn::EditorToolColumn(ScreenEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("editorTools"));
    setFixedWidth(columnWidth);
    auto* card = new QVBoxLayout(this);
    card->setContentsMargins(0, cardMargin, 0, cardMargin);
    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("editorToolScroller"));
    // The filter on the bar catches its Show and Hide to refit the width.
    scroller_->setVerticalScrollBar(new SlimScrollBar(Qt::Vertical));
    scroller_->verticalScrollBar()->installEventFilter(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->viewport()->setAutoFillBackground(false);
    card->addWidget(scroller_);
    content_ = new QWidget(scroller_);
    content_->setObjectName(QStringLiteral("editorToolList"));
    content_->setAutoFillBackground(false);
    // The filter on the content catches LayoutRequest, so a control shown or hidden updates the
    // column's size hint.
    content_->installEventFilter(this);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    column_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Each tool button is checkable and named after the name's first word, so "Select / move"
    // becomes editorToolSelect and "Clone (copy a region's pixels)" becomes editorToolClone;
    // tools_ lets refresh check the current mode.
    const auto addTool = [this](EditorTool tool, Symbol symbol, const QString& name, const QString& key) {
        QToolButton* b = addButton(symbol, tip(name, key), 28);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("editorTool") + name.section(QLatin1Char(' '), 0, 0));
        connect(b, &QToolButton::clicked, this, [this, tool] { editor_.setMode(tool); });
        tools_.insert(tool, b);
    };
    addTool(EditorTool::select, Symbol::cursor, QStringLiteral("Select / move"), QStringLiteral("V"));
    addTool(EditorTool::pan, Symbol::hand, QStringLiteral("Pan"), QStringLiteral("M"));
    addDivider();
    addTool(EditorTool::rect, Symbol::rectangle, QStringLiteral("Rectangle"), QStringLiteral("R"));
    addTool(EditorTool::ellipse, Symbol::circle, QStringLiteral("Ellipse"), QStringLiteral("C"));
    addTool(EditorTool::patch, Symbol::clone, QStringLiteral("Clone (copy a region's pixels)"), QStringLiteral("P"));
    addTool(EditorTool::comment, Symbol::bubble, QStringLiteral("Comment"), QStringLiteral("T"));
    addDivider();

    const QString ctrl = ctrlPrefix();
    undo_ = addButton(Symbol::undo, tip(QStringLiteral("Undo"), keyText(QKeySequence(Qt::CTRL | Qt::Key_Z))), 26);
    connect(undo_, &QToolButton::clicked, &editor_, &ScreenEditor::undo);
    redo_ = addButton(Symbol::redo,
                      tip(QStringLiteral("Redo"), keyText(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z))), 26);
    connect(redo_, &QToolButton::clicked, &editor_, &ScreenEditor::redoLast);
    delete_ = addButton(Symbol::trash, tip(QStringLiteral("Delete selected"), keyText(QKeySequence(Qt::Key_Delete))), 26);
    connect(delete_, &QToolButton::clicked, &editor_, &ScreenEditor::deleteSelected);
    // Copy and paste start with no tip: refresh names them after the editor's copyName and
    // pasteName.
    copy_ = addButton(Symbol::copy, QString(), 26);
    connect(copy_, &QToolButton::clicked, &editor_, &ScreenEditor::copy);
    paste_ = addButton(Symbol::paste, QString(), 26);
    connect(paste_, &QToolButton::clicked, &editor_, &ScreenEditor::pasteCommand);
    // Clear is text rather than an icon, so it is not in icons_ and applyColors leaves it to the
    // stylesheet's colours.
    clear_ = new QToolButton(content_);
    clear_->setObjectName(QStringLiteral("editorClear"));
    clear_->setText(QStringLiteral("Clear"));
    clear_->setToolTip(QStringLiteral("Clear all zones"));
    clear_->setAutoRaise(true);
    clear_->setFocusPolicy(Qt::NoFocus);
    clear_->installEventFilter(this);
    QFont small = clear_->font();
    small.setPixelSize(11);
    clear_->setFont(small);
    connect(clear_, &QToolButton::clicked, &editor_, &ScreenEditor::clearZones);
    column_->addWidget(clear_, 0, Qt::AlignHCenter);
    addDivider();

    zoomOut_ = addButton(Symbol::zoomOut, tip(QStringLiteral("Zoom out"), ctrl + QChar(0x2212)), 26);
    connect(zoomOut_, &QToolButton::clicked, &editor_, &ScreenEditor::zoomOut);
    zoomIn_ = addButton(Symbol::zoomIn, tip(QStringLiteral("Zoom in"), ctrl + QLatin1Char('+')), 26);
    connect(zoomIn_, &QToolButton::clicked, &editor_, &ScreenEditor::zoomIn);
    fit_ = addButton(Symbol::fit, tip(QStringLiteral("Fit"), ctrl + QLatin1Char('0')), 26);
    connect(fit_, &QToolButton::clicked, &editor_, &ScreenEditor::fit);
    for (const auto& [button, name] : {std::pair{undo_, "Undo"}, {redo_, "Redo"}, {delete_, "Delete"},
                                       {copy_, "Copy"}, {paste_, "Paste"}, {zoomOut_, "ZoomOut"},
                                       {zoomIn_, "ZoomIn"}, {fit_, "Fit"}})
        button->setObjectName(QStringLiteral("editor") + QLatin1String(name));

    for (auto signal : {&ScreenEditor::shapesChanged, &ScreenEditor::patchesChanged, &ScreenEditor::undoChanged,
                        &ScreenEditor::selectionChanged, &ScreenEditor::overlaysChanged, &ScreenEditor::viewChanged,
                        &ScreenEditor::capsuleChanged, &ScreenEditor::clipboardChanged, &ScreenEditor::loadStateChanged,
                        &ScreenEditor::threadsChanged})
        connect(&editor_, signal, this, &EditorToolColumn::refresh);
    // indexChanged carries an int, so its member pointer cannot share the braced list's type and
    // is connected on its own.
    connect(&editor_, &ScreenEditor::indexChanged, this, &EditorToolColumn::refresh);
    connect(&editor_, &ScreenEditor::workingChanged, this, &EditorToolColumn::refresh);
    connect(&editor_, &ScreenEditor::modeChanged, this, &EditorToolColumn::refresh);
    scroller_->setWidget(content_);
    // Colours before refresh, so the first state shows with the window's scheme.
    applyColors();
    refresh();
}

QToolButton* EditorToolColumn::addButton(Symbol symbol, const QString& help, int height)
{
    auto* b = new QToolButton(content_);
    // Every button is 34 wide; tools pass 28 for height and commands 26.
    b->setFixedSize(34, height);
    b->setIconSize({15, 15});
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(help);
    b->installEventFilter(this);
    column_->addWidget(b, 0, Qt::AlignHCenter);
    icons_.push_back({b, symbol});
    return b;
}

void EditorToolColumn::addDivider()
{
    auto* line = new QWidget(content_);
    line->setFixedSize(28, 1);
    line->setAutoFillBackground(true);
    // The negative spacers pull a divider closer to its neighbours than the column's 10-pixel
    // spacing would.
    column_->addSpacing(-8);
    column_->addWidget(line, 0, Qt::AlignHCenter);
    column_->addSpacing(-8);
    dividers_.push_back(line);
}

void EditorToolColumn::refresh()
{
    const ScreenEditor& e = editor_;
    for (auto it = tools_.cbegin(); it != tools_.cend(); ++it)
        it.value()->setChecked(e.mode() == it.key());
    // Clone is hidden for clips; Comment shows only when the editor offers it.
    tools_.value(EditorTool::patch)->setVisible(!e.isClip());
    tools_.value(EditorTool::comment)->setVisible(e.commentToolAvailable());
    undo_->setEnabled(e.undoEnabled());
    redo_->setEnabled(e.redoEnabled());
    delete_->setEnabled(e.deleteEnabled());
    copy_->setEnabled(!e.copyDisabled());
    copy_->setToolTip(tip(e.copyName(), keyText(QKeySequence(Qt::CTRL | Qt::Key_C))));
    paste_->setEnabled(!e.pasteDisabled());
    paste_->setToolTip(tip(e.pasteName(), keyText(QKeySequence(Qt::CTRL | Qt::Key_V))));
    // Clear needs at least one shape and no work in progress.
    clear_->setEnabled(!e.shapes().empty() && !e.working());
    // Zoom runs from 1 to 6; Fit is enabled unless the view is already at zoom 1 with no pan.
    zoomOut_->setEnabled(e.zoom() > 1);
    zoomIn_->setEnabled(e.zoom() < 6);
    fit_->setEnabled(e.zoom() != 1 || e.pan() != QPointF());
}

QSize EditorToolColumn::sizeHint() const
{
    // Asks for the whole column plus both card margins, so all controls show when there is room.
    return {minimumWidth(), content_->sizeHint().height() + 2 * cardMargin};
}

QSize EditorToolColumn::minimumSizeHint() const
{
    // Room for one control; the rest scroll.
    return {minimumWidth(), 28 + 2 * cardMargin};
}

void EditorToolColumn::fitWidth()
{
    const QScrollBar* bar = scroller_->verticalScrollBar();
    // The scroll area shows and hides the bar's container, not the bar.
    const bool scrolls = bar->isVisibleTo(scroller_);
    // With a bar whose hint were 6 wide, barRoom is 9: the column grows to 55 and keeps a 3-pixel
    // gap to the card's right edge.
    const int barRoom = scrolls ? bar->sizeHint().width() + barGap : 0;
    layout()->setContentsMargins(0, cardMargin, barRoom ? barGap : 0, cardMargin);
    setFixedWidth(columnWidth + barRoom);
}

void EditorToolColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Refit once shown, when the bar's visibility is known.
    fitWidth();
}

bool EditorToolColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroller_->verticalScrollBar() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        fitWidth();
    // A control shown or hidden changes the height the column asks for.
    else if (watched == content_ && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    // A disabled button swallows the wheel; over the column the wheel scrolls the controls.
    else if (event->type() == QEvent::Wheel && watched->parent() == content_
             && !static_cast<QWidget*>(watched)->isEnabled()) {
        // The wheel goes to the bar and is consumed here, so it scrolls the controls instead of
        // dying on the disabled button.
        QCoreApplication::sendEvent(scroller_->verticalScrollBar(), event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void EditorToolColumn::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = widgetColorScheme(*window());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card sits 1 pixel in and 3 up from the bottom, leaving room for the shadow.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -3);
    // A soft shadow under the card.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 8 * i));
        p.drawRoundedRect(card.translated(0, 2).adjusted(-i + 1, -i + 1, i - 1, i - 1), 14 + i, 14 + i);
    }
    p.setBrush(Palette::surface().resolved(scheme));
    QColor outline = Palette::separator().resolved(scheme);
    // The outline keeps 60% of the separator colour's own alpha.
    outline.setAlphaF(outline.alphaF() * 0.6f);
    p.setPen(QPen(outline, 1));
    p.drawRoundedRect(card, 14, 14);
}

void EditorToolColumn::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void EditorToolColumn::applyColors()
{
    const ColorScheme scheme = widgetColorScheme(*window());
    const QColor primary = Palette::textPrimary().resolved(scheme);
    const QColor secondary = Palette::textSecondary().resolved(scheme);
    for (const Command& c : icons_)
        c.button->setIcon(symbolIcon(c.symbol, primary, 15, secondary));
    // A checked tool's background is the highlight colour at 28% opacity.
    QColor chosen = palette().color(QPalette::Highlight);
    chosen.setAlphaF(0.28f);
    // The arguments fill %1 with the primary ink, %2 with the checked background and %3 with the
    // disabled ink.
    const QString css = QStringLiteral(
                            "QToolButton { border: none; border-radius: 6px; background: transparent; color: %1; }"
                            "QToolButton:checked { background: %2; }"
                            "QToolButton:disabled { color: %3; }"
                            // The controls scroll on the card: nothing under them paints.
                            "#editorToolScroller, #editorToolScroller > QWidget, #editorToolList"
                            " { background: transparent; }")
                            .arg(primary.name(QColor::HexArgb), chosen.name(QColor::HexArgb),
                                 secondary.name(QColor::HexArgb));
    setStyleSheet(css);
    // Dividers fill their background, so their Window colour is the line drawn.
    for (QWidget* line : dividers_) {
        QPalette p = line->palette();
        p.setColor(QPalette::Window, Palette::separator().resolved(scheme));
        line->setPalette(p);
    }
    update();
}

}  // namespace zembra
