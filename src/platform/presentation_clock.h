#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace zembra {

// The clock a clip's frames are shown by: clip time against the steady clock, running from
// where play or a seek started it. While the clip's sound plays, the clock follows how much
// of it the sound output has played, so picture and sound stay together however the
// device's clock drifts from the computer's. Without sound it is the steady clock.
class PresentationClock {
public:
    using Clock = std::chrono::steady_clock;
    // Seconds of sound played since the output started; none while it can't tell.
    using SoundPosition = std::function<std::optional<double>()>;

    // Runs from clip time `at` from `now` on (play, or a seek while playing).
    void start(double at, Clock::time_point now);
    // Stands still at `at` (pause, or a seek while paused).
    void stop(double at);
    bool running() const { return running_; }

    // The sound from here on: it began playing the clip at `startedAt`. An empty source
    // goes back to the steady clock.
    void followSound(SoundPosition position, double startedAt);
    // Takes up the sound's position at `now`; true when the clock moved on it, so frames
    // fall due at other moments.
    bool sync(Clock::time_point now);

    double time(Clock::time_point now) const;
    // The clock as a line: clip time `origin()` at `anchor()`, one second a second from there.
    double origin() const { return origin_; }
    Clock::time_point anchor() const { return anchor_; }

private:
    double origin_ = 0;
    Clock::time_point anchor_;
    bool running_ = false;
    SoundPosition sound_;
    double soundStart_ = 0;
    std::optional<double> lastHeard_;  // the sound's last position, and when it last moved
    Clock::time_point heardAt_;
};

}  // namespace zembra
