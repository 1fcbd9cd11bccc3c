#pragma once

#include "models/date.h"

#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace zembra {

// The session controls under the live picture: "Start a flow" while idle; while a session runs,
// the Stop button with the session clock, Cancel, the count of staged screens and the keys
// for stills and clips. Its own keys exist only while their buttons show.
class CaptureControlBar : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool isRecording = false;
        qint64 screenCount = 0;
        std::optional<Date> startedAt;
        bool canStart = false;
    };

    CaptureControlBar(std::function<void()> onStart, std::function<void()> onStop, std::function<void()> onCancel,
                      QWidget* parent = nullptr);

    void setState(const State& state, Date now);
    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* cancelButton() const { return cancel_; }
    QString countText() const;
    QString sessionClockText() const;
    // The capture screen's still and clip keys, shown while a session runs.
    QLabel* keysHint() const { return keys_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* cancel_;
    QFrame* divider_;
    QLabel* count_;
    QLabel* clock_;
    QLabel* keys_;
    State state_;
};

}  // namespace zembra
