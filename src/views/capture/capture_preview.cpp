#include "views/capture/capture_preview.h"

#include "design/palette.h"
#include "views/capture/capture_badge.h"
#include "views/capture/live_preview.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace zembra {

// Stacks the live picture and a message panel over the same full rect and shows one of them, with
// the Captured and REC badges centred near the top. setState picks the message text by priority
// (refused access, then no device, then a stopped source) and hides the picture while any message
// shows. It also passes the aspect, outline and clock on to the live view and the badges. Colours
// are resolved from the palette's scheme and applied again on palette changes.
CapturePreview::CapturePreview(std::function<QImage()> latestFrame, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("capturePreview"));
    live_ = new LivePreview(std::move(latestFrame), this);
    live_->setObjectName(QStringLiteral("livePreview"));

    message_ = new QWidget(this);
    message_->setObjectName(QStringLiteral("previewMessage"));
    message_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(message_);
    column->setSpacing(10);
    column->addStretch(1);
    icon_ = new QLabel(message_);
    icon_->setAlignment(Qt::AlignCenter);
    column->addWidget(icon_);
    title_ = new QLabel(message_);
    title_->setObjectName(QStringLiteral("previewMessageTitle"));
    title_->setAlignment(Qt::AlignCenter);
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 1.35);
    title_->setFont(big);
    column->addWidget(title_);
    detail_ = new QLabel(message_);
    detail_->setObjectName(QStringLiteral("previewMessageDetail"));
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    detail_->setFixedWidth(360);
    column->addWidget(detail_, 0, Qt::AlignHCenter);
    hint_ = new QLabel(accessHint, message_);
    hint_->setObjectName(QStringLiteral("previewMessageHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setFixedWidth(360);
    hint_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addSpacing(4);
    column->addWidget(hint_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    captured_ = new CaptureBadge(CaptureBadge::Kind::captured, this);
    recording_ = new CaptureBadge(CaptureBadge::Kind::recording, this);
    captured_->hide();
    recording_->hide();
    applyColors();
    // The default state has hasDevice false, so the pane starts on the no-device message.
    setState(state_);
}

void CapturePreview::setState(const State& state)
{
    state_ = state;
    // Denied and restricted both count as refused and take priority over the other messages.
    const bool refused =
        state.permission == CameraPermission::denied || state.permission == CameraPermission::restricted;
    const bool showMessage = refused || !state.hasDevice || state.sourceStopped;
    if (refused) {
        title_->setText(accessTitle);
        detail_->setText(accessDetail);
    } else if (!state.hasDevice) {
        title_->setText(noDeviceTitle);
        detail_->setText(noDeviceDetail);
    } else if (state.sourceStopped) {
        title_->setText(state.sourceStopped->first);
        detail_->setText(state.sourceStopped->second);
    }
    // Cameras that exist but can't be opened are missing from the list too.
    hint_->setVisible(refused || !state.hasDevice);
    // Wrapped lines need their height reserved: the column would otherwise squeeze them.
    for (QLabel* label : {detail_, hint_})
        label->setMinimumHeight(label->heightForWidth(label->width()));
    // Exactly one of the message and the live picture is visible after each call.
    message_->setVisible(showMessage);
    live_->setVisible(!showMessage);
    live_->setAspect(state.aspect);
    // The outline marks a running session as well as a clip being recorded.
    live_->setRecordingOutline(state.isRecording || state.isRecordingVideo);
    recording_->setClock(state.clock);
    captured_->setVisible(state.justCaptured);
    recording_->setVisible(state.isRecordingVideo);
    // Re-places the badges, whose size hints can change with the clock text.
    layoutOverlays();
}

// Visibility is checked relative to this pane, so the title is returned even while the pane itself
// is hidden.
QString CapturePreview::messageTitle() const { return message_->isVisibleTo(this) ? title_->text() : QString(); }

void CapturePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void CapturePreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void CapturePreview::layoutOverlays()
{
    // Both fill the whole pane; setState decides which one shows.
    live_->setGeometry(rect());
    message_->setGeometry(rect());
    for (CaptureBadge* badge : {captured_, recording_}) {
        const QSize size = badge->sizeHint();
        // Centred horizontally, 44 px from the top; both badges share the spot.
        badge->setGeometry((width() - size.width()) / 2, 44, size.width(), size.height());
    }
    // The REC badge draws over the Captured one when both show.
    recording_->raise();
}

void CapturePreview::applyColors()
{
    const ColorScheme scheme = widgetColorScheme(*this);
    QPalette pal = message_->palette();
    pal.setColor(QPalette::Window, Palette::windowBackground().resolved(scheme));
    message_->setPalette(pal);
    const QColor secondary = Palette::textSecondary().resolved(scheme);
    icon_->setPixmap(symbolIcon(Symbol::phone, secondary, 44).pixmap(44, 44));
    // The ARGB form keeps the colour's alpha in the style sheet.
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::textPrimary().resolved(scheme).name(QColor::HexArgb)));
    for (QLabel* label : {detail_, hint_})
        label->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
}

}  // namespace zembra
