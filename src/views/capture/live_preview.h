#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace zembra {

// The live picture: about 30 times a second it takes the latest frame (never waiting for one),
// has it scaled to the picture's device pixels in the background, and paints the newest
// scaled frame inside a rounded frame on black. Frames that arrive meanwhile replace each
// other unseen. It does nothing while hidden.
class LivePreview : public QWidget {
    Q_OBJECT
public:
    using FrameReader = std::function<QImage()>;
    static constexpr int intervalMilliseconds = 33;

    explicit LivePreview(FrameReader latestFrame, QWidget* parent = nullptr);
    ~LivePreview() override;

    // Width ÷ height of the picture's frame.
    void setAspect(double aspect);
    // A 2-point outline in the recording colour instead of the hairline.
    void setRecordingOutline(bool recording);
    // The picture's frame inside the widget.
    QRectF pictureRect() const;
    // The scaled frame painted now; null before the first.
    const QImage& shownFrame() const { return shown_; }
    bool isRunning() const { return timer_.isActive(); }
    // Takes the latest frame now, as the timer does.
    void tick();

    // A frame scaled to fit `target` device pixels, opaque; what the background scaling makes.
    static QImage scaledFrame(const QImage& frame, QSize target);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize targetSize(const QImage& frame) const;
    void scale(const QImage& frame);

    FrameReader latestFrame_;
    QTimer timer_;
    QFutureWatcher<QImage> scaling_;
    qint64 requestedKey_ = 0;
    QSize requestedTarget_;
    QImage shown_;
    double aspect_ = 9.0 / 19.5;
    bool recording_ = false;
};

}  // namespace zembra
