#include "platform/presentation_clock.h"

#include <cmath>

namespace zembra {

namespace {

// Further apart than this, the clock jumps to the sound (its start, a stall, a seek);
// nearer, it is drawn towards it a share at a time, so the steps in which outputs report
// what they played even out instead of jolting the picture.
constexpr double jumpBeyond = 0.1;
constexpr double pull = 0.2;
// A sound that stops moving for this long (a stuck output) is left, and the steady clock runs on.
constexpr double stuckAfter = 0.3;

double seconds(PresentationClock::Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

void PresentationClock::start(double at, Clock::time_point now)
{
    origin_ = at;
    anchor_ = now;
    running_ = true;
    lastHeard_.reset();
}

void PresentationClock::stop(double at)
{
    origin_ = at;
    running_ = false;
    lastHeard_.reset();
}

void PresentationClock::followSound(SoundPosition position, double startedAt)
{
    sound_ = std::move(position);
    soundStart_ = startedAt;
    lastHeard_.reset();
}

bool PresentationClock::sync(Clock::time_point now)
{
    if (!running_ || !sound_)
        return false;
    const std::optional<double> heard = sound_();
    if (!heard || !std::isfinite(*heard))
        return false;
    if (!lastHeard_ || *heard != *lastHeard_) {
        lastHeard_ = heard;
        heardAt_ = now;
    } else if (seconds(now - heardAt_) > stuckAfter) {
        return false;
    }
    const double error = soundStart_ + *heard - time(now);
    if (error == 0)
        return false;
    // Re-anchored at `now`, so the change never reaches back before it.
    origin_ = time(now) + (std::abs(error) > jumpBeyond ? error : error * pull);
    anchor_ = now;
    return true;
}

double PresentationClock::time(Clock::time_point now) const
{
    return running_ ? origin_ + seconds(now - anchor_) : origin_;
}

}  // namespace zembra
