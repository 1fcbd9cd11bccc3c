#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QSlider;
class QToolButton;

namespace zembra {

class ClipPlayer;
class ScreenEditor;

// A clip that can only be played (its host re-encodes nothing), over the whole canvas area:
// the picture fitted with its proportions and inline controls along its foot. It plays the
// screen file itself with a player of its own and starts only when the user plays it. Shown
// only while the editor is on such a clip; the canvas's gestures, zoom and pan don't reach it.
class ClipPlayerView : public QWidget {
    Q_OBJECT
public:
    ClipPlayerView(ScreenEditor& editor, QWidget& canvas);
    ~ClipPlayerView() override;

    // The player of the clip shown; none while the editor is on anything else.
    ClipPlayer* player() const { return player_.get(); }
    QToolButton& playButton() const { return *play_; }
    QSlider& slider() const { return *slider_; }
    QLabel& timeLabel() const { return *time_; }
    QLabel& durationLabel() const { return *duration_; }
    // Sound and picture stop: the window is going.
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void follow();
    void refresh();
    // Where the picture goes: fitted with its proportions kept, centred.
    QRectF pictureRect() const;

    ScreenEditor& editor_;
    QPointer<QWidget> canvas_;
    std::unique_ptr<ClipPlayer> player_;
    QWidget* controls_ = nullptr;
    QToolButton* play_ = nullptr;
    QLabel* time_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* duration_ = nullptr;
    bool updating_ = false;
};

}  // namespace zembra
