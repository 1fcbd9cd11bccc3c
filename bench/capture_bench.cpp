#include "capture/capture_service.h"
#include "capture/frame_box.h"
#include "platform/video_reader.h"
#include "platform/x11_window_source.h"
#include "platform/video_writer.h"
#include "platform/x11_window_grabber.h"
#include "session/session_controller.h"
#include "support/synthetic_frame_source.h"
#include "support/x11_test_window.h"
#include "support/xvfb_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include "bench_application.h"
#include "load_average.h"

#include <benchmark/benchmark.h>

#include <sched.h>
#include <cmath>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace zembra;
using zembra::test::SyntheticFrameSource;

namespace {

// Runs the rest of the scope on the first `cores` processors only, as a small laptop would.
class CoreLimit {
public:
    explicit CoreLimit(int cores)
    {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof(limited), &limited);
    }
    ~CoreLimit() { sched_setaffinity(0, sizeof(saved_), &saved_); }

private:
    cpu_set_t saved_;
};

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

// One frame of a phone-sized device window read off the X server and made an RGB32 frame.
static void BM_X11WindowCaptureFrame(benchmark::State& state)
{
    test::XvfbServer server;
    if (!server.isRunning()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    test::X11TestWindow window(server.display(), QSize(1179, 2556), "scrcpy", "scrcpy", QStringLiteral("Pixel"));
    X11WindowGrabber grabber(window.id(), server.display());
    for (auto _ : state) {
        QImage frame = grabber.grab();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["composite"] = grabber.usesComposite();
    state.counters["shm"] = grabber.usesSharedMemory();
}
BENCHMARK(BM_X11WindowCaptureFrame)->Unit(benchmark::kMillisecond)->Iterations(120);

// Encoding and muxing of a live clip per frame at 1170 × 2532, on two cores: the budget for a
// 30 fps clip without drops is well under 33 ms.
static void BM_ClipEncodePerFrameTwoCores(benchmark::State& state)
{
    CoreLimit twoCores(2);
    std::vector<QImage> frames;
    for (int i = 0; i < 30; ++i)
        frames.push_back(SyntheticFrameSource::pattern(QSize(1170, 2532), i));
    QTemporaryDir dir;
    int clip = 0;
    qint64 written = 0;
    for (auto _ : state) {
        VideoWriter::Options options;
        options.timeScale = 90000;
        options.frameDuration = 3000;
        options.realtime = true;
        options.padOddToEven = true;
        VideoWriter writer(dir.filePath(QStringLiteral("%1.mov").arg(clip++)), QSize(1170, 2532), options);
        for (int i = 0; i < 90; ++i)
            writer.writeFrame(frames[i % frames.size()], qint64(i) * 3000);
        writer.finish();
        written += 90;
    }
    state.SetItemsProcessed(written);
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(written) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClipEncodePerFrameTwoCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A still from the latest frame to a PNG in staging: the main thread only takes the frame and
// hands it on; encoding and writing happen on the still thread.
static void BM_StillFromLatestFrameToDisk(benchmark::State& state)
{
    bench::ensureApplication();
    QTemporaryDir dir;
    FrameBox box;
    box.put(SyntheticFrameSource::pattern(QSize(1179, 2556), 3));
    SessionController session(FlowStore(dir.path()), [&] { return box.latest(); });
    session.start();
    double blocked = 0;
    double blockedMax = 0;
    double total = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        session.addCapture();
        const auto handedOver = std::chrono::steady_clock::now();
        session.waitForStills();
        const auto end = std::chrono::steady_clock::now();
        blocked += seconds(handedOver - begin);
        blockedMax = std::max(blockedMax, seconds(handedOver - begin));
        total += seconds(end - begin);
    }
    session.cancel();
    const double n = double(state.iterations());
    state.counters["main_blocked_ms"] = blocked / n * 1000;
    state.counters["main_blocked_max_ms"] = blockedMax * 1000;
    state.counters["to_disk_ms"] = total / n * 1000;
}
BENCHMARK(BM_StillFromLatestFrameToDisk)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The frame box's lock while a 60 fps writer swaps phone-sized frames and a reader takes them
// as fast as it can: how long reads and puts took, waiting for the lock included. On a loaded
// machine the maximum also counts the times a thread was preempted; the percentiles do not.
static void BM_FrameBoxLockHold(benchmark::State& state)
{
    FrameBox box;
    std::vector<QImage> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(SyntheticFrameSource::pattern(QSize(1179, 2556), i));
    std::atomic<bool> running{true};
    std::vector<double> puts;
    std::thread writer([&] {
        for (int i = 0; running; ++i) {
            // A fresh picture each time, so that putting releases the last reference of the old one.
            QImage frame = frames[i % frames.size()].copy();
            const auto begin = std::chrono::steady_clock::now();
            box.put(std::move(frame));
            puts.push_back(seconds(std::chrono::steady_clock::now() - begin));
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
    std::vector<double> reads;
    reads.reserve(1 << 22);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        QImage latest = box.latest();
        reads.push_back(seconds(std::chrono::steady_clock::now() - begin));
        benchmark::DoNotOptimize(latest.constBits());
    }
    running = false;
    writer.join();
    const auto percentile = [](std::vector<double> v, double p) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size())))] * 1e6;
    };
    state.counters["read_p99_us"] = percentile(reads, 0.99);
    state.counters["read_p999_us"] = percentile(reads, 0.999);
    state.counters["read_max_us"] = percentile(reads, 1.0);
    state.counters["put_p99_us"] = percentile(puts, 0.99);
    state.counters["put_max_us"] = percentile(puts, 1.0);
}
BENCHMARK(BM_FrameBoxLockHold)->MinTime(0.5);

// A phone-sized device window (1080 × 2400) captured and recorded as a clip for a minute at
// 30 fps, the window redrawing a block ten times a second, end to end through the capture
// service. The clip's own time stamps give the frame intervals; a gap of n frame times holds
// n - 1 dropped frames, and the first second of the clip is counted on its own. Run it pinned
// (taskset -c 0,1) to see a small laptop; the load average says how busy the machine was. The
// clip starts two seconds after the session, as a user's would.
static void BM_WindowClipAt30Fps(benchmark::State& state)
{
    bench::ensureApplication();
    test::XvfbServer server;
    if (!server.isRunning()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const QSize phone(1080, 2400);
    test::X11TestWindow window(server.display(), phone, "scrcpy", "scrcpy", QStringLiteral("Phone"));
    const double seconds = double(state.range(0));
    QTemporaryDir dir;
    std::vector<double> intervals;
    double dropped = 0;
    double droppedFirstSecond = 0;
    double frames = 0;
    CaptureService::Options options;
    options.clipQueueDepth = int(state.range(1));
    const double loadBefore = bench::loadAverage();
    for (auto _ : state) {
        CaptureService capture(options);
        capture.start(std::make_unique<X11WindowSource>(window.id(), 30, server.display()));
        QElapsedTimer waiting;
        waiting.start();
        while (capture.liveFrame().isNull() && waiting.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // As the capture screen does: a session starts, and the clip comes a moment later.
        capture.prepareRecording();
        QEventLoop session;
        QTimer::singleShot(2000, &session, &QEventLoop::quit);
        session.exec();
        const QString clip = dir.filePath(QStringLiteral("clip.mov"));
        bool finished = false;
        QObject::connect(&capture, &CaptureService::recordingFinished, [&] { finished = true; });
        capture.startRecording(clip);
        // The application's counter: a block moves every 100 ms.
        QTimer counter;
        int tick = 0;
        QObject::connect(&counter, &QTimer::timeout, [&] {
            ++tick;
            window.fill(QRect((tick % 10) * 100, 200, 100, 100), tick % 2 ? 0xff2050u : 0x20ff50u);
        });
        counter.start(100);
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        counter.stop();
        capture.stopRecording();
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

        VideoReader reader(clip);
        reader.setOutputSize(QSize(54, 120));  // the times are what counts, not the pictures
        std::vector<double> times;
        while (const std::optional<VideoReader::Frame> frame = reader.nextFrame())
            times.push_back(frame->time);
        for (size_t i = 1; i < times.size(); ++i) {
            const double ms = (times[i] - times[i - 1]) * 1000;
            intervals.push_back(ms);
            const double missing = std::max(0.0, std::round(ms * 30 / 1000) - 1);
            dropped += missing;
            if (times[i - 1] - times.front() < 1.0)
                droppedFirstSecond += missing;
        }
        frames += double(times.size());
    }
    std::sort(intervals.begin(), intervals.end());
    const auto percentile = [&](double p) {
        return intervals.empty() ? 0.0 : intervals[std::min(intervals.size() - 1, size_t(p * double(intervals.size())))];
    };
    const double runs = double(state.iterations());
    state.counters["frames"] = frames / runs;
    state.counters["dropped_pct"] = dropped / (frames + dropped) * 100;
    state.counters["dropped_first_s"] = droppedFirstSecond / runs;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = intervals.empty() ? 0.0 : intervals.back();
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof(allowed), &allowed);
    state.counters["cores"] = double(CPU_COUNT(&allowed));
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = bench::loadAverage();
}
// Arguments: seconds, frames that may wait for the encoder (the service's default is 8).
BENCHMARK(BM_WindowClipAt30Fps)->Args({60, 3})->Args({60, 8})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
