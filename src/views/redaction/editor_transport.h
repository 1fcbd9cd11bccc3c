#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;

namespace zembra {

class ScreenEditor;

// The transport under an editable clip: play or pause, the playhead's time, the slider that
// scrubs exactly and the clip's length. While the clip is re-encoded, a line under it shows
// how far the save got, with Cancel.
class EditorTransport : public QWidget {
    Q_OBJECT
public:
    explicit EditorTransport(ScreenEditor& editor, QWidget* parent = nullptr);

    QToolButton& playButton() const { return *play_; }
    QLabel& timeLabel() const { return *time_; }
    QSlider& slider() const { return *slider_; }
    QLabel& durationLabel() const { return *duration_; }
    QProgressBar& saveProgress() const { return *progress_; }
    QPushButton& cancelSave() const { return *cancel_; }

    void refresh();
    void applyColors();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshSave();

    ScreenEditor& editor_;
    QToolButton* play_ = nullptr;
    QLabel* time_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* duration_ = nullptr;
    QWidget* saveRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool updating_ = false;
};

}  // namespace zembra
