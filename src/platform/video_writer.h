#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace zembra {

class ClipOutput;

// Writes a QuickTime movie with one H.264 video track from images, and optionally a 16-bit
// PCM audio track. The size is fixed at creation; 4:2:0 when both sides are even, 4:4:4
// otherwise. Every failure throws MediaError. Not thread-safe: one thread feeds it.
class VideoWriter {
public:
    struct Options {
        int timeScale = 600;     // ticks per second of the timestamps given
        int frameDuration = 20;  // ticks a frame lasts (the last frame's length)
        int audioSampleRate = 0; // 0: no audio track
        int audioChannels = 0;
        int quarterTurns = 0;    // clockwise turn players show the frames with (display matrix)
        bool realtime = false;   // live capture: faster encoding at a larger file
        // An odd size is encoded 4:2:0 one pixel larger (edge pixels repeated) with a pixel aspect
        // that keeps the display size, instead of 4:4:4 that many players refuse.
        bool padOddToEven = false;
        // Written as a fragment per key frame, each flushed to the file at once: the file plays
        // up to its last fragment even when finish() never comes (a crash).
        bool fragmented = false;
    };

    VideoWriter(const QString& path, const QSize& size, const Options& options);
    // A writer made ready before its file is known; open() names the file. Video only.
    VideoWriter(const QSize& size, const Options& options);
    ~VideoWriter();

    // Encodes `frames` copies of `sample` and throws them away, before open(): the encoder starts
    // up here (threads, buffers, conversion), so that the movie's first frames cost no more
    // than any later ones. The movie's time line then starts at 0 or later.
    void warmUp(const QImage& sample, int frames);
    // Creates the file of a writer made without one and writes the header.
    void open(const QString& path);

    // The size frames are encoded at; the given size unless padded.
    QSize encodedSize() const;

    // `pts` in ticks, strictly increasing. Images of another size are scaled to fit whole,
    // keeping their proportions, with black bars.
    void writeFrame(const QImage& image, qint64 pts);
    // Interleaved samples, `sampleFrames` per channel, continuing the track.
    void writeAudio(const qint16* interleaved, int sampleFrames);
    // Completes the file. Without it the file is left incomplete.
    void finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace zembra
