/*
 * Polls the frame-reader callback on a timer and shows the latest frame scaled to fit the widget's
 * picture rectangle. tick() reads a frame and works out the device-pixel size it must fill. When
 * both the image's cache key and that size match the last request, it stops there; otherwise
 * scale() hands a copy to a QtConcurrent task watched by scaling_. When the task finishes, its
 * result becomes shown_, a repaint is queued and tick() runs again, so only one scaling task runs
 * at a time. Showing the widget starts the timer, hiding it stops the timer, and a resize calls
 * tick() again.
 */
#include "views/capture/live_preview.h"

#include "capture/preview_geometry.h"
#include "design/palette.h"
#include "views/common/widget_color_scheme.h"

#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>

#include <cmath>

namespace zembra {

LivePreview::LivePreview(FrameReader latestFrame, QWidget* parent)
    : QWidget(parent), latestFrame_(std::move(latestFrame))
{
    // Qt need not erase the widget first, because paintEvent fills the whole rect() with the
    // background before drawing anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    timer_.setInterval(intervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &LivePreview::tick);
    connect(&scaling_, &QFutureWatcherBase::finished, this, [this] {
        // The handler runs on the GUI thread, so shown_ is only written there; result() is the
        // image scaledFrame returned for the last request.
        shown_ = scaling_.result();
        update();
        // A newer frame may have come while this one was being scaled.
        tick();
    });
}

LivePreview::~LivePreview()
{
    timer_.stop();
    // Disconnecting first keeps the finished handler, which writes shown_ and calls tick(), from
    // running during destruction; waitForFinished then blocks until a running task ends.
    scaling_.disconnect(this);
    scaling_.waitForFinished();
}

void LivePreview::setAspect(double aspect)
{
    // The comparison is exact, so setting the same aspect again causes no repaint.
    if (aspect == aspect_)
        return;
    aspect_ = aspect;
    update();
}

void LivePreview::setRecordingOutline(bool recording)
{
    if (recording == recording_)
        return;
    recording_ = recording;
    update();
}

QRectF LivePreview::pictureRect() const { return PreviewGeometry::pictureRect(aspect_, QRectF(rect())); }

QSize LivePreview::targetSize(const QImage& frame) const
{
    const QRectF fitted = PreviewGeometry::fit(QSizeF(frame.size()), pictureRect());
    const double ratio = devicePixelRatioF();
    // Each side is rounded to the nearest device pixel, e.g. a fitted 200.4 × 433.2 at ratio 2
    // asks for 401 × 866.
    return QSize(int(std::lround(fitted.width() * ratio)), int(std::lround(fitted.height() * ratio)));
}

QImage LivePreview::scaledFrame(const QImage& frame, QSize target)
{
    // The function is static, so the worker thread never touches the widget; a null frame or an
    // empty target gives a null image, which paintEvent draws as plain black.
    if (frame.isNull() || target.isEmpty())
        return {};
    // A frame already at the target size is used as is; stretching ignores aspect because the
    // target was fitted to the frame's own proportions.
    QImage scaled = frame.size() == target ? frame : frame.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Converting to RGB32 makes the result opaque, as the header promises.
    return scaled.format() == QImage::Format_RGB32 ? scaled : scaled.convertToFormat(QImage::Format_RGB32);
}

void LivePreview::tick()
{
    // While a task runs nothing new starts; the finished handler calls tick() again, which picks
    // up whatever frame is newest at that moment.
    if (scaling_.isRunning() || !latestFrame_)
        return;
    const QImage frame = latestFrame_();
    if (frame.isNull())
        return;
    const QSize target = targetSize(frame);
    // If the image (judged by cacheKey) and the target are both unchanged, that work was already
    // requested, so repeated reads of a still frame cost no scaling.
    if (frame.cacheKey() == requestedKey_ && target == requestedTarget_)
        return;
    // The request is recorded before scaling starts, so ticks during the task compare against it.
    requestedKey_ = frame.cacheKey();
    requestedTarget_ = target;
    scale(frame);
}

void LivePreview::scale(const QImage& frame)
{
    const QSize target = requestedTarget_;
    scaling_.setFuture(QtConcurrent::run([frame, target] { return scaledFrame(frame, target); }));
}

void LivePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ColorScheme scheme = widgetColorScheme(*this);
    const QColor background = Palette::windowBackground().resolved(scheme);
    const QRectF frame = pictureRect();
    // The picture goes in unclipped; its corners are then painted over in the background
    // colour, which costs far less than a rounded clip path over the whole picture.
    p.fillRect(rect(), background);
    p.fillRect(frame, Qt::black);
    if (!shown_.isNull()) {
        const double ratio = devicePixelRatioF();
        // shown_ is in device pixels, so dividing by the ratio gives its size in points before
        // fitting; e.g. 401 × 866 at ratio 2 fits as 200.5 × 433.
        const QRectF target = PreviewGeometry::fit(QSizeF(shown_.width() / ratio, shown_.height() / ratio), frame);
        p.drawImage(target, shown_);
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(frame, PreviewGeometry::cornerRadius, PreviewGeometry::cornerRadius);
    QPainterPath corners;
    // The square is grown one point past the frame, and the rounded outline is subtracted from it,
    // leaving only the four corner pieces to fill with the background.
    corners.addRect(frame.adjusted(-1, -1, 1, 1));
    corners = corners.subtracted(outline);
    p.fillPath(corners, background);
    const double width = recording_ ? 2.0 : 1.0;
    // Recording draws a 2-point outline in the recording colour; otherwise a 1-point line in the
    // separator colour.
    p.setPen(QPen(recording_ ? Palette::recording() : Palette::separator().resolved(scheme), width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

void LivePreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
    // Calling tick() at once shows a frame without waiting a full interval.
    tick();
}

void LivePreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer_.stop();
}

void LivePreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size changes targetSize, so the same frame is scaled again at the new size.
    tick();
}

}  // namespace zembra
