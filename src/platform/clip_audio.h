#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The sound of a QuickTime clip, decoded whole for playback beside its picture.
namespace zembra::ClipAudio {

// Samples of every clip sound after conversion: interleaved signed 16-bit stereo.
constexpr int sampleRate = 48000;
constexpr int channels = 2;
constexpr int bytesPerSecond = sampleRate * channels * 2;

// The clip's first sound track as PCM starting at the clip's time zero (silence fills a late
// start). None when the clip has no sound or it can't be decoded. Blocks: call it off the
// main thread.
std::optional<QByteArray> decode(const QString& path);

}  // namespace zembra::ClipAudio
