#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace zembra {

// Reads the video of a QuickTime clip frame by frame as images. Opening a file that is no
// readable movie with video throws MediaError, and so does a broken stream while reading.
// Not thread-safe: one thread reads it.
class VideoReader {
public:
    struct Frame {
        QImage image;  // opaque RGB32
        double time;   // presentation time in seconds
    };

    explicit VideoReader(const QString& path);
    ~VideoReader();

    QSize frameSize() const;
    // Length of the video in seconds (0 when the file doesn't say).
    double duration() const;
    int audioStreamCount() const;
    // Clockwise quarter turns (0…3) the track's display matrix shows frames with; frames
    // are given as stored, unturned.
    int quarterTurns() const;

    // Playback converts frames on the scaler's fast path (simpler chroma filtering).
    void setFastConversion(bool fast);
    // Frames are scaled to this size (as stored, unturned) while converted; empty: their own.
    void setOutputSize(QSize size);

    // The next frame in presentation order, or none at the end.
    std::optional<Frame> nextFrame();
    // The frame shown at `seconds`: the last one starting at or before it (the first frame
    // for an earlier time, the last for a later one). Reading then goes on after it.
    std::optional<Frame> frameAt(double seconds);
    // The frame last given out, converted again (at the output size now set).
    std::optional<Frame> current();

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace zembra
