#include "platform/presentation_clock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zembra;
using namespace std::chrono_literals;

namespace {

using Clock = PresentationClock::Clock;

// A sound output whose clock runs at `rate` times the computer's and reports what it played
// in steps of `step` seconds, from `latency` after it was started.
struct FakeSound {
    Clock::time_point startedAt;
    double rate = 1;
    double step = 0;
    double latency = 0;
    Clock::time_point now;

    std::optional<double> played() const
    {
        const double t = std::chrono::duration<double>(now - startedAt).count() - latency;
        const double p = std::max(0.0, t * rate);
        return step > 0 ? std::floor(p / step) * step : p;
    }
    PresentationClock::SoundPosition source()
    {
        return [this] { return played(); };
    }
};

// Plays from `from` with the sound for `length` seconds, syncing every 20 ms as the player
// does; returns the largest gap between the clock and the sound along the way and the
// smallest step the clock took in 20 ms (both after the first half second), and whether the
// clock ever went back.
struct PlayRun {
    double worstGap = 0;
    double smallestStep = 1;
    bool wentBack = false;
};
PlayRun play(PresentationClock& clock, FakeSound& sound, double from, double length)
{
    const Clock::time_point t0 = Clock::time_point() + 100s;
    sound.startedAt = sound.now = t0;
    clock.start(from, t0);
    clock.followSound(sound.source(), from);
    PlayRun run;
    double last = clock.time(t0);
    for (auto t = t0; t <= t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(length));
         t += 20ms) {
        sound.now = t;
        clock.sync(t);
        const double now = clock.time(t);
        run.wentBack |= now < last - 1e-9;
        const double heard = from + std::max(0.0, (std::chrono::duration<double>(t - t0).count() - sound.latency) * sound.rate);
        if (t - t0 > 500ms) {
            run.worstGap = std::max(run.worstGap, std::abs(now - heard));
            run.smallestStep = std::min(run.smallestStep, now - last);
        }
        last = now;
    }
    return run;
}

}  // namespace

TEST(PresentationClock, WithoutSoundItIsTheSteadyClock)
{
    PresentationClock clock;
    const Clock::time_point t0 = Clock::time_point() + 5s;
    EXPECT_EQ(clock.time(t0), 0);
    clock.start(2.0, t0);
    EXPECT_DOUBLE_EQ(clock.time(t0 + 1500ms), 3.5);
    // A sound that can't tell its position changes nothing.
    clock.followSound([] { return std::nullopt; }, 2.0);
    EXPECT_FALSE(clock.sync(t0 + 1500ms));
    EXPECT_DOUBLE_EQ(clock.time(t0 + 1500ms), 3.5);
    clock.stop(3.5);
    EXPECT_DOUBLE_EQ(clock.time(t0 + 10s), 3.5);
    EXPECT_FALSE(clock.sync(t0 + 10s)) << "a stopped clock stays where it stopped";
}

// Over a minute the sound's clock drifts by seconds from the computer's; frames stay with it.
TEST(PresentationClock, FollowsASoundOutputThatRunsSlowOrFastOrInSteps)
{
    const struct {
        double rate, step, latency;
        double within;
    } cases[] = {
        {0.95, 0, 0, 0.01},      {1.05, 0, 0, 0.01},    {1.0, 0.04, 0, 0.045},
        {0.98, 0.025, 0.15, 0.03}, {1.02, 0.01, 0.05, 0.02},
    };
    for (const auto& c : cases) {
        PresentationClock clock;
        FakeSound sound{{}, c.rate, c.step, c.latency, {}};
        const PlayRun run = play(clock, sound, 1.0, 60);
        EXPECT_LE(run.worstGap, c.within) << c.rate << " " << c.step << " " << c.latency;
        EXPECT_FALSE(run.wentBack) << c.rate << " " << c.step;
        // The steps in which an output reports are evened out: the picture never stalls.
        EXPECT_GE(run.smallestStep, 0.01) << c.rate << " " << c.step;
        // The frame at 31 s of the clip falls due when the sound gets there, not 30 s on.
        const double drift = std::abs(clock.time(sound.now) - (1.0 + (60 - c.latency) * c.rate));
        EXPECT_LT(drift, c.within + 1e-6) << c.rate;
    }
}

// A seek or a pause starts the sound anew from 0: the clock starts over from where it was put.
TEST(PresentationClock, ASeekOrPauseStartsTheSoundOver)
{
    PresentationClock clock;
    FakeSound sound{{}, 0.9, 0, 0, {}};
    play(clock, sound, 0.0, 5);
    EXPECT_NEAR(clock.time(sound.now), 4.5, 0.01);

    // Seeking to 10 s while playing: the sound restarts at 0, the clock runs from 10.
    const PlayRun afterSeek = play(clock, sound, 10.0, 2);
    EXPECT_NEAR(clock.time(sound.now), 11.8, 0.01);
    EXPECT_LE(afterSeek.worstGap, 0.01);

    // Paused: it holds, and the sound (stopped with it) is no longer asked.
    clock.stop(11.8);
    clock.followSound({}, 0);
    EXPECT_FALSE(clock.sync(sound.now + 1s));
    EXPECT_DOUBLE_EQ(clock.time(sound.now + 1s), 11.8);
    // Playing on without sound runs on the steady clock from there.
    clock.start(11.8, sound.now + 1s);
    EXPECT_DOUBLE_EQ(clock.time(sound.now + 2s), 12.8);
}

// An output that stops reporting progress doesn't hold the picture for ever.
TEST(PresentationClock, AStuckSoundIsLeftForTheSteadyClock)
{
    PresentationClock clock;
    const Clock::time_point t0 = Clock::time_point() + 1s;
    clock.start(0, t0);
    clock.followSound([] { return 0.5; }, 0);
    clock.sync(t0);
    EXPECT_NEAR(clock.time(t0), 0.5, 1e-9) << "jumps to the sound first";
    for (auto t = t0; t <= t0 + 2s; t += 20ms)
        clock.sync(t);
    EXPECT_GT(clock.time(t0 + 2s), 2.0);
}
