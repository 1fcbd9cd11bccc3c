#pragma once

#include "platform/ffmpeg_support.h"

#include <functional>

namespace zembra {

// A clip opened for reading, with its video stream's decoder. Private to the platform layer.
class ClipInput {
public:
    // Throws MediaError (openFailed, noVideo) when the file is no readable movie with video.
    explicit ClipInput(const QString& path);

    const QString& path() const { return path_; }
    AVFormatContext* format() const { return format_.get(); }
    AVStream* video() const { return format_->streams[videoIndex_]; }
    int videoIndex() const { return videoIndex_; }

    // Length in seconds: the video stream's when known, else the container's; 0 if neither.
    double duration() const;
    double seconds(int64_t pts) const;

    // Decodes on to the next video frame (true) or the end (false). Packets of the other
    // streams, in file order, go to `other` when given. Throws MediaError on a broken stream.
    bool next(AVFrame* frame, const std::function<void(AVPacket*)>& other = {});

    // Moves to the key frame at or before `seconds`; the next frames decode from there.
    void seek(double seconds);
    // Whether a seek to `seconds` lands on the same key frame as one to `pts`.
    bool sameKeyFrameRun(int64_t pts, double seconds) const;

private:
    QString path_;
    Ffmpeg::InputPtr format_;
    Ffmpeg::CodecPtr decoder_;
    Ffmpeg::PacketPtr packet_ = Ffmpeg::newPacket();
    int videoIndex_ = -1;
    bool draining_ = false;
};

}  // namespace zembra
