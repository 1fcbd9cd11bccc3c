#pragma once

#include "platform/ffmpeg_support.h"

#include <map>

namespace zembra {

// A QuickTime movie being written: one H.264 video stream encoded here, plus streams copied
// packet for packet from another clip or 16-bit PCM audio. Private to the platform layer.
// Destroyed before finish(), it closes the file unfinished; the caller removes it.
class ClipOutput {
public:
    struct Video {
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_YUV420P;
        bool fullRange = false;
        AVColorSpace colorspace = AVCOL_SPC_BT709;
        AVColorPrimaries primaries = AVCOL_PRI_BT709;
        AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
        AVRational timeBase{1, 600};
        AVRational frameRate{30, 1};
        AVRational sampleAspect{0, 1};
        int quarterTurns = 0;  // clockwise, as players show the frames
        bool realtime = false;  // live capture: a preset that keeps up with the frame rate
    };

    explicit ClipOutput(const QString& path);
    ~ClipOutput();
    ClipOutput(const ClipOutput&) = delete;
    ClipOutput& operator=(const ClipOutput&) = delete;

    void addVideo(const Video& video);
    // A stream copied from `source`; returns its index in this movie.
    int addCopy(const AVStream* source);
    void addPcmAudio(int sampleRate, int channels);
    // Writes the movie as a fragment per key frame, each flushed to the file as it is made, so
    // that an unfinished file plays up to its last fragment. Before begin().
    void fragmentAtKeyFrames() { fragmented_ = true; }
    // Creates the file and writes the header, once every stream is added.
    void begin();
    // The same for a movie whose file was not named at creation.
    void begin(const QString& path);

    // Runs `frame` through the video encoder and throws its output away, before begin(): the
    // encoder's threads and buffers start up here instead of on the movie's first frames,
    // and the movie begins with a key frame that needs none of these.
    void warmUp(AVFrame* frame);

    // `frame` in a working format, its pts in the video time base.
    void writeVideo(AVFrame* frame);
    void writeAudio(const qint16* interleaved, int sampleFrames);
    void writeCopy(AVPacket* packet, AVRational timeBase, int streamIndex);
    // Drains the encoders and writes the trailer. Throws MediaError when anything fails.
    void finish();

private:
    void send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame);

    QString path_;
    AVFormatContext* format_ = nullptr;
    Ffmpeg::CodecPtr video_;
    Ffmpeg::CodecPtr audio_;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    Ffmpeg::PacketPtr packet_ = Ffmpeg::newPacket();
    std::map<int64_t, int64_t> durations_;  // frame durations by pts, for the packets
    int64_t audioSamples_ = 0;
    bool warmedUp_ = false;
    int64_t firstVideoPts_ = AV_NOPTS_VALUE;  // after a warm-up: older packets are the warm-up's
    bool open_ = false;
    bool fragmented_ = false;
};

}  // namespace zembra
