#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

namespace zembra::test {

// Frame `index` of the generated clips: detailed picture with a bar that moves per frame.
QImage clipFrame(const QSize& size, int index);

// Writes a clip through the platform's writer: `frames` frames at `fps` (time scale fps,
// one tick a frame), with a second of 16-bit stereo tone per second when `audio`.
void writeClip(const QString& path, const QSize& size, int frames, int fps, bool audio);

// Writes a clip of solid-colour frames through the platform's writer, one colour a frame at
// `fps`; with `rotationDegrees` (quarter turns) the track carries a display matrix turning
// it clockwise. Throws MediaError when writing fails.
void writeColourClip(const QString& path, QSize size, int fps, const std::vector<QColor>& frames,
                     int rotationDegrees = 0);

// Writes a QuickTime movie holding only a sound track: `seconds` of 16-bit stereo tone at
// 48 kHz, stored as plain samples. Throws std::runtime_error when writing fails.
void writeSoundOnlyClip(const QString& path, int seconds);

// What the container holds, read with FFmpeg directly (no decoding).
struct ClipFacts {
    QString videoCodec;
    QSize size;
    QSize displaySize;             // the size players show: width scaled by the pixel aspect
    std::vector<double> framePts;  // seconds, in presentation order
    double duration = 0;           // of the video stream, seconds
    int audioStreams = 0;
    int audioPackets = 0;
    QByteArray audioDigest;  // of every audio packet's bytes and time
};
ClipFacts clipFacts(const QString& path);

// The number SyntheticFrameSource::pattern drew into each frame of the clip, decoded in order.
std::vector<int> frameIndexes(const QString& path);

}  // namespace zembra::test
