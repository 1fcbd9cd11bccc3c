/*
 * Builds the transport row for a clip, with the save row beneath it, and keeps both following the
 * editor. The slider works in milliseconds. refresh sets the slider's range from the duration and
 * its value from the playhead while updating_ is raised, so only the user's own changes reach
 * scrub. refreshSave shows the save row only while save progress exists. applyColors recolours the
 * labels and reruns refresh so the play icon picks up the new ink.
 */
#include "views/redaction/editor_transport.h"

#include "design/palette.h"
#include "editor/editor_time_label.h"
#include "editor/screen_editor.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zembra {

namespace {

// The slider counts milliseconds.
constexpr double sliderScale = 1000;

}  // namespace

EditorTransport::EditorTransport(ScreenEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor)
{
    setObjectName(QStringLiteral("editorTransportControls"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    rows->addLayout(row);
    play_ = new QToolButton(this);
    play_->setObjectName(QStringLiteral("transportPlay"));
    play_->setAutoRaise(true);
    play_->setFixedSize(26, 22);
    play_->setIconSize(QSize(13, 13));
    play_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(play_, 0, Qt::AlignVCenter);

    QFont digits = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
    // The system's smallest readable font, but never under 9 points.
    digits.setPointSizeF(std::max(digits.pointSizeF(), 9.0));
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("transportTime"));
    time_->setFont(digits);
    row->addWidget(time_, 0, Qt::AlignVCenter);

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("transportSlider"));
    slider_->setFocusPolicy(Qt::NoFocus);
    // An arrow step is a tenth of a second; a page step is one second.
    slider_->setSingleStep(100);
    slider_->setPageStep(1000);
    row->addWidget(slider_, 1, Qt::AlignVCenter);

    duration_ = new QLabel(this);
    duration_->setObjectName(QStringLiteral("transportDuration"));
    duration_->setFont(digits);
    row->addWidget(duration_, 0, Qt::AlignVCenter);

    saveRow_ = new QWidget(this);
    auto* save = new QHBoxLayout(saveRow_);
    save->setContentsMargins(0, 0, 0, 0);
    save->setSpacing(10);
    progress_ = new QProgressBar(saveRow_);
    progress_->setObjectName(QStringLiteral("clipSaveProgress"));
    // A range of 0 to 1000 lets refreshSave map a 0 to 1 fraction to thousandths.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    auto* saving = new QLabel(QStringLiteral("Saving the clip…"), saveRow_);
    saving->setObjectName(QStringLiteral("clipSaveLabel"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), saveRow_);
    cancel_->setObjectName(QStringLiteral("clipSaveCancel"));
    save->addWidget(saving);
    save->addWidget(progress_, 1, Qt::AlignVCenter);
    save->addWidget(cancel_);
    rows->addWidget(saveRow_);

    connect(play_, &QToolButton::clicked, &editor_, &ScreenEditor::togglePlayback);
    // Pressing and releasing the thumb put the editor into and out of scrubbing.
    connect(slider_, &QSlider::sliderPressed, &editor_, [this] { editor_.setScrubbing(true); });
    connect(slider_, &QSlider::sliderReleased, &editor_, [this] { editor_.setScrubbing(false); });
    // Every value the user gives the slider (dragging, clicking the track) seeks exactly.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // updating_ is raised only while refresh moves the slider itself, so those moves are not
        // sent back to the editor as seeks.
        if (!updating_)
            editor_.scrub(value / sliderScale);
    });
    connect(cancel_, &QPushButton::clicked, &editor_, &ScreenEditor::cancelVideoSave);
    connect(&editor_, &ScreenEditor::playbackChanged, this, &EditorTransport::refresh);
    connect(&editor_, &ScreenEditor::loadStateChanged, this, &EditorTransport::refresh);
    connect(&editor_, &ScreenEditor::videoSaveProgressChanged, this, &EditorTransport::refreshSave);
    applyColors();
    refresh();
    refreshSave();
}

void EditorTransport::refresh()
{
    const bool playing = editor_.isPlaying();
    const QColor ink = Palette::textPrimary().resolved(widgetColorScheme(*this));
    play_->setIcon(symbolIcon(playing ? Symbol::pauseFill : Symbol::playFill, ink, 13));
    play_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    time_->setText(EditorTimeLabel::format(editor_.playhead()));
    duration_->setText(EditorTimeLabel::format(editor_.videoDuration()));
    updating_ = true;
    // A zero or unknown duration still gives a range of 10 ms; for example, 12.3456 s gives 12346.
    slider_->setRange(0, int(std::lround(std::max(editor_.videoDuration(), 0.01) * sliderScale)));
    // The thumb under the pointer is the user's; the playhead follows it, not the other way.
    if (!slider_->isSliderDown())
        slider_->setValue(int(std::lround(editor_.playhead() * sliderScale)));
    updating_ = false;
}

void EditorTransport::refreshSave()
{
    const auto& progress = editor_.videoSaveProgress();
    // The row exists only while a save is running, when the optional holds a value.
    saveRow_->setVisible(progress.has_value());
    if (progress)
        progress_->setValue(int(std::lround(std::clamp(*progress, 0.0, 1.0) * 1000)));
}

void EditorTransport::applyColors()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    QPalette p = palette();
    // The time and duration labels use the secondary colour of the current scheme.
    p.setColor(QPalette::WindowText, Palette::textSecondary().resolved(scheme));
    time_->setPalette(p);
    duration_->setPalette(p);
    // Reruns refresh so the play or pause icon is redrawn in the new ink.
    refresh();
}

void EditorTransport::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Palette changes, such as a switch of appearance, reapply the colours.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

}  // namespace zembra
