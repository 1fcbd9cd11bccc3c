/*
 * Lays an opaque playback overlay over the editor canvas for a clip screen that is not editable as
 * video. follow runs on construction and whenever the editor's index or load state changes. It
 * decides whether the overlay shows, and makes a ClipPlayer for the screen's file when the file
 * changes. refresh brings the play button, time labels and slider in line with the player.
 * paintEvent draws the current frame fitted into the view, or a note when the clip has no picture.
 * The event filter on the canvas keeps the overlay covering the canvas as it resizes.
 */
#include "views/redaction/clip_player_view.h"

#include "design/palette.h"
#include "editor/editor_time_label.h"
#include "editor/screen_editor.h"
#include "models/clip_wording.h"
#include "platform/clip_player.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace zembra {

namespace {

// The slider works in whole milliseconds, for example 2.5 s becomes 2500.
constexpr double sliderScale = 1000;  // milliseconds

}  // namespace

// A child of the canvas, so the overlay can cover it. WA_OpaquePaintEvent holds because paintEvent
// fills the whole rect first.
ClipPlayerView::ClipPlayerView(ScreenEditor& editor, QWidget& canvas) : QWidget(&canvas), editor_(editor), canvas_(&canvas)
{
    setObjectName(QStringLiteral("editorClipPlayer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    // The stretch above pushes the control bar to the bottom, and it is centred there between 320
    // and 480 pixels wide.
    column->addStretch(1);
    controls_ = new QWidget(this);
    controls_->setObjectName(QStringLiteral("clipPlayerControls"));
    controls_->setAutoFillBackground(true);
    controls_->setMaximumWidth(480);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(10);
    play_ = new QToolButton(controls_);
    play_->setObjectName(QStringLiteral("clipPlayerPlay"));
    play_->setAutoRaise(true);
    play_->setFixedSize(26, 22);
    play_->setIconSize(QSize(13, 13));
    play_->setFocusPolicy(Qt::NoFocus);
    time_ = new QLabel(controls_);
    slider_ = new QSlider(Qt::Horizontal, controls_);
    slider_->setFocusPolicy(Qt::NoFocus);
    duration_ = new QLabel(controls_);
    row->addWidget(play_);
    row->addWidget(time_);
    row->addWidget(slider_, 1);
    row->addWidget(duration_);
    column->addWidget(controls_, 0, Qt::AlignHCenter);
    controls_->setMinimumWidth(320);

    connect(play_, &QToolButton::clicked, this, [this] {
        // Ignored until the player has opened the file and reports its info.
        if (!player_ || !player_->info())
            return;
        if (player_->isPlaying()) {
            player_->pause();
        } else {
            // Played through: the platform player starts again from the beginning.
            if (player_->info()->duration > 0 && player_->currentTime() >= player_->info()->duration)
                player_->seek(0);
            player_->play();
        }
        // refresh swaps the icon and tooltip to match the new state.
        refresh();
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] {
        // Pausing when the slider is grabbed lets scrubbing move through the clip without playback
        // fighting the thumb.
        if (player_)
            player_->pause();
        refresh();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // updating_ is set while refresh moves the slider, so only user moves seek. The value is
        // converted back to seconds.
        if (!updating_ && player_)
            player_->seek(value / sliderScale);
    });
    connect(&editor_, &ScreenEditor::indexChanged, this, &ClipPlayerView::follow);
    connect(&editor_, &ScreenEditor::loadStateChanged, this, &ClipPlayerView::follow);
    canvas.installEventFilter(this);
    follow();
}

ClipPlayerView::~ClipPlayerView() = default;

// Drops the player and hides the overlay. The next follow builds a new player if the screen is
// still play-only.
void ClipPlayerView::stop()
{
    player_.reset();
    hide();
}

void ClipPlayerView::follow()
{
    // Shown only for a clip that cannot be edited as video and whose load has not failed.
    const bool playOnly = editor_.isClip() && !editor_.videoEditable() &&
                          editor_.loadState() != ScreenEditor::LoadState::failed;
    if (!playOnly) {
        player_.reset();
        hide();
        return;
    }
    // The screen file itself, not an editing source; a new file gets a new player.
    if (!player_ || player_->path() != editor_.imageURL()) {
        // Replacing the unique_ptr destroys the old player, and its connections go with it.
        player_ = std::make_unique<ClipPlayer>(editor_.imageURL());
        connect(player_.get(), &ClipPlayer::opened, this, &ClipPlayerView::refresh);
        // Each new frame only needs a repaint, while opening and time updates also resync the
        // controls.
        connect(player_.get(), &ClipPlayer::frameShown, this, qOverload<>(&QWidget::update));
        connect(player_.get(), &ClipPlayer::timeObserved, this, &ClipPlayerView::refresh);
    }
    if (canvas_)
        setGeometry(canvas_->rect());
    refresh();
    // raise keeps the overlay above the canvas's other children.
    show();
    raise();
}

void ClipPlayerView::refresh()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    const bool playing = player_ && player_->isPlaying();
    play_->setIcon(symbolIcon(playing ? Symbol::pauseFill : Symbol::playFill, Palette::textPrimary().resolved(scheme), 13));
    play_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const double duration = player_ && player_->info() ? player_->info()->duration : 0;
    const double now = player_ ? player_->currentTime() : 0;
    time_->setText(EditorTimeLabel::format(now));
    duration_->setText(EditorTimeLabel::format(duration));
    QPalette p = controls_->palette();
    p.setColor(QPalette::Window, Palette::windowBackground().resolved(scheme));
    p.setColor(QPalette::WindowText, Palette::textSecondary().resolved(scheme));
    controls_->setPalette(p);
    // The display size is given in device pixels, so frames come at the size they are drawn.
    if (player_)
        player_->setDisplaySize((pictureRect().size() * devicePixelRatioF()).toSize());
    updating_ = true;
    // The range is at least 10 ms, so an unknown or zero duration still gives the slider a
    // non-empty range.
    slider_->setRange(0, int(std::lround(std::max(duration, 0.01) * sliderScale)));
    // While the user holds the thumb, its position is left alone.
    if (!slider_->isSliderDown())
        slider_->setValue(int(std::lround(now * sliderScale)));
    updating_ = false;
}

bool ClipPlayerView::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes are followed only while the overlay is visible. follow sets the geometry again when
    // it shows.
    if (watched == canvas_ && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(canvas_->rect());
        refresh();
    }
    return QWidget::eventFilter(watched, event);
}

void ClipPlayerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme scheme = widgetColorScheme(*this);
    p.fillRect(rect(), Palette::surface().resolved(scheme));
    if (player_ && player_->info() && !player_->info()->hasPicture) {
        // The note is centred in the area above the control bar.
        const QRectF above(0, 0, width(), height() - (controls_ ? controls_->height() : 0));
        p.setPen(Palette::textSecondary().resolved(scheme));
        p.drawText(above.adjusted(24, 24, -24, -24), Qt::AlignCenter | Qt::TextWordWrap, ClipWording::noPicture());
        return;
    }
    // Before the first frame arrives, only the surface fill shows.
    if (!player_ || player_->frame().isNull())
        return;
    // Frames come at the picture's size in pixels, so this is mostly a copy.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(pictureRect(), player_->frame());
}

QRectF ClipPlayerView::pictureRect() const
{
    QSizeF clip;
    // The clip's own size is preferred, with the current frame's size as a fallback. With neither,
    // the rect is empty and nothing is drawn.
    if (player_ && player_->info())
        clip = QSizeF(player_->info()->size);
    else if (player_)
        clip = QSizeF(player_->frame().size());
    if (clip.isEmpty())
        return {};
    const QSizeF fitted = clip.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Fits the clip while keeping its aspect ratio and centres it. For example, 1080 × 1920 in a
    // 600 × 400 view becomes 225 × 400 starting at x = 187.5.
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

// Accepting the event keeps it from reaching the canvas, which is this overlay's parent.
void ClipPlayerView::wheelEvent(QWheelEvent* event)
{
    // Nothing zooms or pans a clip that only plays.
    event->accept();
}

}  // namespace zembra
