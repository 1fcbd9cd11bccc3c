#pragma once

#include "platform/video_frame.h"

#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zembra {

// Writes one clip at a time (H.264 in QuickTime) from the frames of the capture service. Its
// operations run on the sample thread only, in order; encoding runs on a thread of its own so
// that frames keep reaching the frame box. The clip takes the size of its first frame and its
// time line starts at that frame; a frame that comes while the encoder is still busy with
// earlier ones is dropped, never waited for. The movie is written in fragments of one second
// that reach the file as they are made, so a clip cut short by a crash plays up to then. A
// write that fails (a full disk) ends the clip there, cut back to its last whole fragment.
class MovieWriter {
public:
    // Called on a writer thread once for every clip begun: the file's path, and an empty error
    // when it holds a playable movie. Otherwise no file is left at the path.
    using Completion = std::function<void(const QString& path, const QString& error)>;

    // A clip that a failed write ended before it was finished.
    struct Cut {
        bool diskFull = false;
        // Seconds the file keeps; absent when nothing could be kept (no file is left).
        std::optional<double> keptSeconds;
    };

    // Frames waiting for the encoder before new ones are dropped: about a quarter of a second at
    // 30 fps, so that an encoder held back by busy cores catches up instead of dropping.
    static constexpr int kQueueDepth = 8;
    // Ticks per second of the movie's time line.
    static constexpr int kTimeScale = 90000;
    // Frames an encoder made ready in advance has encoded and thrown away: more than it has
    // threads and look-ahead, so that each has started up.
    static constexpr int kWarmUpFrames = 8;

    explicit MovieWriter(Completion onFinish, int queueDepth = kQueueDepth);
    // Finishes a clip still being written and waits for it.
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Called on the sample thread when a clip takes its first frame.
    void setOnFirstFrame(std::function<void()> onFirstFrame) { onFirstFrame_ = std::move(onFirstFrame); }
    // Called on the writer thread when a failed write ends a clip, just before its completion.
    void setOnCut(std::function<void(const QString& path, const Cut& cut)> onCut) { onCut_ = std::move(onCut); }

    // Makes an encoder for frames of `size` ready in the background, so that a clip of that
    // size starts without the encoder's start-up (a phone-sized one takes a few frame times).
    // Each clip then readies the next one for its own size.
    void prepare(const QSize& size);
    // Arms a new clip into `path`, removing any file there. A clip still being written is finished first.
    void begin(const QString& path);
    // Writes the frame when armed; does nothing otherwise.
    void append(const VideoFrame& frame);
    // Ends the clip; the completion follows once the file is finished.
    void finish();

    bool isActive() const { return active_; }
    // Frames dropped because the encoder was busy, over the writer's life.
    int droppedFrames() const;
    // Frames taken into clips (queued for the encoder), over the writer's life; any thread.
    int takenFrames() const;

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    Completion onFinish_;
    std::function<void()> onFirstFrame_;
    std::function<void(const QString&, const Cut&)> onCut_;
    int queueDepth_;
    int clip_ = 0;  // number of the clip armed last
    QString pendingPath_;
    bool active_ = false;
    bool opened_ = false;
    qint64 startUs_ = 0;
    qint64 lastTicks_ = -1;
};

}  // namespace zembra
