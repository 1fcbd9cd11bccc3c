/*
 * Builds the editor's top row and keeps it in step with the editor. The constructor lays out the
 * controls, connects their clicks to editor or settings commands, and connects the editor's and
 * settings' change signals to refresh. refresh works out from the editor's state which controls
 * show and which are enabled, then calls fitRow. fitRow chooses roomy or close margins and spacing
 * from the current width, and drops the theme label if even the close layout has no room for it.
 * showSaved fades the saved mark in or out with one shared animation, while showSavedMark and
 * applyColors set its text, icon and colours.
 */
#include "views/redaction/editor_top_bar.h"

#include "design/contrast.h"
#include "design/palette.h"
#include "editor/screen_editor.h"
#include "platform/file_manager.h"
#include "storage/app_settings.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace zembra {

namespace {

// Margins and spacing used when the row has room; fitRow falls back to the close pair when the
// width is short.
constexpr int roomyMargin = 16;
constexpr int roomySpacing = 12;
constexpr int closeMargin = 8;
constexpr int closeSpacing = 6;

// Shared setup for the bar's text buttons: autoDefault is off so the button never becomes a
// default button, and it takes focus by Tab only, not by click.
QPushButton* textButton(const QString& text, const QString& name, const QString& help, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(help);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

EditorTopBar::EditorTopBar(ScreenEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("editorTopBar"));
    auto* row = new QHBoxLayout(this);
    // The vertical margins stay 12 at all times; fitRow changes only the left and right ones.
    row->setContentsMargins(roomyMargin, 12, roomyMargin, 12);
    row->setSpacing(roomySpacing);
    row_ = row;

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("editorClose"));
    close_->setAutoRaise(true);
    close_->setIconSize({18, 18});
    close_->setToolTip(
        QStringLiteral("Close (%1)").arg(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)));
    connect(close_, &QToolButton::clicked, &editor_, &ScreenEditor::attemptClose);
    row->addWidget(close_);

    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("editorCounter"));
    row->addWidget(counter_);
    // The stretch pushes every control after the counter to the right end; fitRow skips it because
    // it holds no widget.
    row->addStretch(1);

    reveal_ = textButton(QStringLiteral("Reveal"), QStringLiteral("editorReveal"),
                         QStringLiteral("Show this screen in the file manager"), this);
    // The URL is read when the button is clicked, so it is the current screen's even after the
    // index changes.
    connect(reveal_, &QPushButton::clicked, this, [this] { revealInFileManager(editor_.imageURL()); });
    row->addWidget(reveal_);

    original_ = textButton(QStringLiteral("Original"), QStringLiteral("editorOriginal"),
                           QStringLiteral("Hold to compare with the untouched original"), this);
    // Checkable so it mirrors the editor's showOriginal; refresh sets the check back from the
    // editor whenever that changes.
    original_->setCheckable(true);
    connect(original_, &QPushButton::clicked, this, [this](bool on) { editor_.setShowOriginal(on); });
    row->addWidget(original_);

    // Starts empty; refresh shows it only once something has been added to its layout.
    translationSlot_ = new QWidget(this);
    translationSlot_->setObjectName(QStringLiteral("editorTranslationSlot"));
    auto* slot = new QHBoxLayout(translationSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    slot->setSpacing(6);
    row->addWidget(translationSlot_);

    revert_ = textButton(QStringLiteral("Revert"), QStringLiteral("editorRevert"),
                         QStringLiteral("Discard all edits and restore the original"), this);
    connect(revert_, &QPushButton::clicked, &editor_, &ScreenEditor::requestRevert);
    row->addWidget(revert_);

    themeLabel_ = new QLabel(QStringLiteral("Blur theme:"), this);
    row->addWidget(themeLabel_);
    theme_ = new QWidget(this);
    theme_->setObjectName(QStringLiteral("editorTheme"));
    theme_->setToolTip(QStringLiteral("Redaction style (Settings)"));
    auto* segments = new QHBoxLayout(theme_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(theme_);
    // Both segments are built the same way, each stored through its member pointer. A QButtonGroup
    // is exclusive by default, so checking one segment unchecks the other.
    for (const auto& [button, text, preset] : {std::tuple{&light_, QStringLiteral("Light"), RedactPreset::light},
                                               std::tuple{&dark_, QStringLiteral("Dark"), RedactPreset::dark}}) {
        *button = textButton(text, QStringLiteral("editorTheme") + text, theme_->toolTip(), theme_);
        (*button)->setCheckable(true);
        group->addButton(*button);
        segments->addWidget(*button);
        // The init-capture copies the preset's value, because the loop's tuple is gone by the time
        // the button is clicked.
        connect(*button, &QPushButton::clicked, this, [this, preset = preset] { editor_.settings().setRedactPreset(preset); });
    }
    row->addWidget(theme_);

    busy_ = new QProgressBar(this);
    busy_->setObjectName(QStringLiteral("editorBusy"));
    // A range of 0 to 0 makes the bar show a busy indicator instead of a fraction.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(48, 8);
    busy_->setToolTip(QStringLiteral("Re-encoding the clip…"));
    row->addWidget(busy_);

    saved_ = new QToolButton(this);
    saved_->setObjectName(QStringLiteral("editorSaved"));
    saved_->setText(QStringLiteral("Saved"));
    saved_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    saved_->setAutoRaise(true);
    // The mark only reports a state, so it ignores the mouse and never takes focus.
    saved_->setAttribute(Qt::WA_TransparentForMouseEvents);
    saved_->setFocusPolicy(Qt::NoFocus);
    savedOpacity_ = new QGraphicsOpacityEffect(saved_);
    saved_->setGraphicsEffect(savedOpacity_);
    savedFade_ = new QPropertyAnimation(savedOpacity_, "opacity", this);
    connect(savedFade_, &QPropertyAnimation::finished, this, [this] {
        // Hides the mark at the end of a fade only when neither flash is on, so the end of a
        // fade-in leaves it shown.
        if (!editor_.savedFlash() && !editor_.notSavedFlash())
            saved_->setVisible(false);
    });
    row->addWidget(saved_);

    save_ = textButton(QStringLiteral("Save"), QStringLiteral("editorSave"),
                       QStringLiteral("Save (%1)").arg(QKeySequence(Qt::CTRL | Qt::Key_S).toString(QKeySequence::NativeText)),
                       this);
    connect(save_, &QPushButton::clicked, this, [this] { editor_.save(); });
    row->addWidget(save_);

    // These five signals share one type, so one loop connects them all.
    for (auto signal : {&ScreenEditor::loadStateChanged, &ScreenEditor::shapesChanged, &ScreenEditor::patchesChanged,
                        &ScreenEditor::baselineChanged, &ScreenEditor::videoChanged})
        connect(&editor_, signal, this, &EditorTopBar::refresh);
    connect(&editor_, &ScreenEditor::indexChanged, this, &EditorTopBar::refresh);
    connect(&editor_, &ScreenEditor::screensAppended, this, &EditorTopBar::refresh);
    connect(&editor_, &ScreenEditor::screensFollowed, this, &EditorTopBar::refresh);
    connect(&editor_, &ScreenEditor::workingChanged, this, &EditorTopBar::refresh);
    connect(&editor_, &ScreenEditor::showOriginalChanged, this, &EditorTopBar::refresh);
    connect(&editor_, &ScreenEditor::savedFlashChanged, this, &EditorTopBar::showSaved);
    connect(&editor_, &ScreenEditor::notSavedFlashChanged, this, &EditorTopBar::showSaved);
    connect(&editor_.settings(), &AppSettings::redactPresetChanged, this, &EditorTopBar::refresh);
    // The mark stays hidden until the first flash; applyColors runs before refresh so the colours
    // are in place before anything is shown.
    saved_->setVisible(false);
    applyColors();
    refresh();
}

void EditorTopBar::refresh()
{
    const ScreenEditor& e = editor_;
    const bool working = e.working();
    // The index is zero-based: index 2 of 5 screens reads "3 / 5".
    counter_->setText(QStringLiteral("%1 / %2").arg(e.index() + 1).arg(e.imageURLs().size()));

    // A clip that can only be played offers nothing to change.
    const bool group = !e.isClip() || e.videoEditable();
    // group is true for every still and for a clip the editor can edit; every editing control
    // below depends on it.
    const bool edited = e.isEdited();
    reveal_->setVisible(group);
    original_->setVisible(group && edited);
    original_->setEnabled(!working);
    original_->setChecked(e.showOriginal());
    // Offered for stills only, and only once the translation menu has been placed in the slot.
    translationSlot_->setVisible(group && !e.isClip() && translationSlot_->layout()->count() > 0);
    translationSlot_->setEnabled(!working);
    // Revert needs a revert action from the host and at least one edit to undo.
    revert_->setVisible(group && bool(e.host().revert) && edited);
    revert_->setEnabled(!working);
    // Records only the wish; fitRow decides from the width whether the label really shows.
    themeLabelWanted_ = group;
    theme_->setVisible(group);
    theme_->setEnabled(!working);
    // The segments follow the setting, so a preset changed elsewhere shows here through
    // redactPresetChanged.
    const bool dark = e.settings().redactPreset() == RedactPreset::dark;
    light_->setChecked(!dark);
    dark_->setChecked(dark);
    busy_->setVisible(group && working && e.isClip());
    // Leaving an editable screen hides the mark; on an editable screen its visibility is left to
    // showSaved and the fade.
    if (!group)
        saved_->setVisible(false);
    save_->setVisible(group);
    save_->setEnabled(e.saveEnabled());
    fitRow();
}

void EditorTopBar::fitRow()
{
    // Sums the minimum widths of the visible widgets other than the theme label. gaps starts at -1
    // so that n controls give n-1 gaps.
    int controls = 0;
    int gaps = -1;
    for (int i = 0; i < row_->count(); ++i) {
        const QLayoutItem* item = row_->itemAt(i);
        if (item->widget() && item->widget() != themeLabel_ && !item->isEmpty()) {
            controls += item->minimumSize().width();
            ++gaps;
        }
    }
    // Example: five controls totalling 400 px with roomy values need 2*16 + 400 + 4*12 = 480, plus
    // the label's width and one spacing when the label is wanted.
    const auto needs = [&](int margin, int spacing) {
        const int label = themeLabelWanted_ ? themeLabel_->minimumSizeHint().width() + spacing : 0;
        return 2 * margin + controls + std::max(gaps, 0) * spacing + label;
    };
    // The roomy test counts the label, so the row closes up first. For example, at 470 px wide
    // with an 80 px label, roomy needs 572, so the close values are used; close needs 440 + 86 =
    // 526, which is still too wide, so only the label is hidden.
    const bool roomy = width() >= needs(roomyMargin, roomySpacing);
    const int margin = roomy ? roomyMargin : closeMargin;
    const int spacing = roomy ? roomySpacing : closeSpacing;
    row_->setContentsMargins(margin, 12, margin, 12);
    if (row_->spacing() != spacing)  // setting it lays the row out again
        row_->setSpacing(spacing);
    themeLabel_->setVisible(themeLabelWanted_ && width() >= needs(margin, spacing));
}

void EditorTopBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The row's width has changed, so the layout and the label's visibility are chosen again.
    fitRow();
}

void EditorTopBar::showSaved(bool shown)
{
    // Stopping first lets the next fade start from whatever opacity the last one reached.
    savedFade_->stop();
    if (shown) {
        showSavedMark();
        saved_->setVisible(true);
        savedFade_->setDuration(150);
        savedFade_->setEasingCurve(QEasingCurve::InQuad);
        // A fade-out interrupted at 0.4 fades back in from 0.4; at full opacity, which is also
        // where the effect starts out, it fades in from 0.
        savedFade_->setStartValue(savedOpacity_->opacity() < 1 ? savedOpacity_->opacity() : 0.0);
        savedFade_->setEndValue(1.0);
    } else {
        // The fade-out is slower than the fade-in and starts from the current opacity.
        savedFade_->setDuration(400);
        savedFade_->setEasingCurve(QEasingCurve::OutQuad);
        savedFade_->setStartValue(savedOpacity_->opacity());
        savedFade_->setEndValue(0.0);
    }
    savedFade_->start();
}

void EditorTopBar::showSavedMark()
{
    // "Not saved" in the quiet colour: the zones are all still there to save.
    const bool notSaved = editor_.notSavedFlash();
    // The signal green as deep (or as light) as the bar needs to read it.
    const QColor mark = notSaved ? Palette::textSecondary().resolved(widgetColorScheme(*window())) : Palette::connected();
    // The text colour is the mark colour adjusted until it reads against the bar's window colour.
    const QColor ink = Contrast::readableOn(mark, palette().color(QPalette::Window));
    saved_->setText(notSaved ? QStringLiteral("Not saved") : QStringLiteral("Saved"));
    saved_->setIcon(symbolIcon(notSaved ? Symbol::xmark : Symbol::checkmarkCircle, ink, 16));
    // The style sheet gives the text the same ink as the icon.
    saved_->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-weight: 600; }").arg(ink.name()));
}

void EditorTopBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Palette changes, such as a switch of appearance, rebuild every colour.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void EditorTopBar::applyColors()
{
    // The secondary colour serves the close icon, the counter, the theme label and the disabled
    // text of the theme segments and of Save.
    const ColorScheme scheme = widgetColorScheme(*window());
    const QColor secondary = Palette::textSecondary().resolved(scheme);
    close_->setIcon(symbolIcon(Symbol::xmark, secondary, 18));
    original_->setIcon(symbolIcon(Symbol::eye, Palette::textPrimary().resolved(scheme), 16));
    const QString secondaryCss = secondary.name(QColor::HexArgb);
    counter_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryCss));
    themeLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryCss));
    // Refreshed here too, so the mark already has the new scheme's colours when it next appears.
    showSavedMark();
    const QColor accent = palette().color(QPalette::Highlight);
    QColor chosen = accent;
    // The checked theme segment is tinted with the accent at 28% alpha.
    chosen.setAlphaF(0.28f);
    theme_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; padding: 3px 14px; background: transparent;"
                                         " color: %2; }"
                                         "QPushButton:checked { background: %3; }"
                                         "QPushButton:disabled { color: %4; }")
                              .arg(Palette::thumbnailBorder().resolved(scheme).name(),
                                   Palette::textPrimary().resolved(scheme).name(), chosen.name(QColor::HexArgb),
                                   secondaryCss));
    save_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                        " padding: 5px 14px; font-weight: 600; }"
                                        "QPushButton:disabled { background: %2; color: %3; }")
                             .arg(accent.name(), accent.lighter(scheme == ColorScheme::dark ? 60 : 160).name(),
                                  secondaryCss));
}

}  // namespace zembra
