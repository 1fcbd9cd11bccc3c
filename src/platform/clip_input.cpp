/*
 * Opens a movie, picks its best video stream and sets up a multithreaded decoder for it. next()
 * pulls frames by alternating between the decoder's output and the demuxer's packets, and switches
 * to draining once the file ends. seek() repositions both the demuxer and the decoder. Library
 * failures become MediaError with the clip's path through Ffmpeg::check.
 */
#include "platform/clip_input.h"


namespace zembra {

using Kind = MediaError::Kind;

ClipInput::ClipInput(const QString& path) : path_(path)
{
    Ffmpeg::check(Ffmpeg::openMovie(path, format_), Kind::openFailed, path);
    AVFormatContext* const context = format_.get();
    Ffmpeg::check(avformat_find_stream_info(context, nullptr), Kind::openFailed, path);
    const AVCodec* codec = nullptr;
    videoIndex_ = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (videoIndex_ < 0 || codec == nullptr)
        throw MediaError(Kind::noVideo, path, videoIndex_ == AVERROR_DECODER_NOT_FOUND ? Ffmpeg::errorText(videoIndex_) : QString());
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_)
        throw std::bad_alloc();
    Ffmpeg::check(avcodec_parameters_to_context(decoder_.get(), video()->codecpar), Kind::openFailed, path);
    decoder_->pkt_timebase = video()->time_base;
    decoder_->thread_count = 0;  // one per core
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    Ffmpeg::check(avcodec_open2(decoder_.get(), codec, nullptr), Kind::openFailed, path);
}

double ClipInput::duration() const
{
    if (video()->duration > 0 && video()->duration != AV_NOPTS_VALUE)
        return video()->duration * av_q2d(video()->time_base);
    if (format_->duration > 0 && format_->duration != AV_NOPTS_VALUE)
        return double(format_->duration) / AV_TIME_BASE;
    return 0.0;
}

double ClipInput::seconds(int64_t pts) const
{
    return pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(video()->time_base);
}

bool ClipInput::next(AVFrame* frame, const std::function<void(AVPacket*)>& other)
{
    for (;;) {
        // Frames the decoder already holds are returned before another packet is read; EAGAIN
        // means it wants input.
        const int received = avcodec_receive_frame(decoder_.get(), frame);
        if (received == 0)
            return true;
        if (received == AVERROR_EOF)
            return false;
        if (received != AVERROR(EAGAIN))
            Ffmpeg::check(received, Kind::decodeFailed, path_);
        // After the flush packet the decoder gets no more input, so an EAGAIN here can only mean
        // the end.
        if (draining_)
            return false;
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read == AVERROR_EOF) {
            // End of file sends the null packet that flushes the decoder, then loops back to
            // collect its held frames until AVERROR_EOF.
            draining_ = true;
            Ffmpeg::check(avcodec_send_packet(decoder_.get(), nullptr), Kind::decodeFailed, path_);
            continue;
        }
        Ffmpeg::check(read, Kind::decodeFailed, path_);
        if (packet_->stream_index == videoIndex_) {
            const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
            av_packet_unref(packet_.get());
            Ffmpeg::check(sent, Kind::decodeFailed, path_);
        } else {
            // The packet is unreferenced as soon as the callback returns, so `other` must take its
            // own reference to anything it keeps.
            if (other)
                other(packet_.get());
            av_packet_unref(packet_.get());
        }
    }
}

bool ClipInput::sameKeyFrameRun(int64_t pts, double seconds) const
{
    if (pts == AV_NOPTS_VALUE)
        return false;
    const AVIndexEntry* from = avformat_index_get_entry_from_timestamp(video(), pts, AVSEEK_FLAG_BACKWARD);
    // Both times are looked up backward in the stream's index, and the answer is true only for the
    // same entry. For example, with a 1/600 time base, 2.5 s becomes pts 1500. A stream without
    // index entries gives false.
    const AVIndexEntry* to =
        avformat_index_get_entry_from_timestamp(video(), int64_t(seconds / av_q2d(video()->time_base)), AVSEEK_FLAG_BACKWARD);
    return from && from == to;
}

void ClipInput::seek(double seconds)
{
    const int64_t target = int64_t(seconds / av_q2d(video()->time_base));
    Ffmpeg::check(av_seek_frame(format_.get(), videoIndex_, target, AVSEEK_FLAG_BACKWARD), Kind::decodeFailed, path_);
    // Flushing drops frames decoded before the seek, and clearing draining_ lets next() read
    // packets again after a seek made at the end.
    avcodec_flush_buffers(decoder_.get());
    draining_ = false;
}

}  // namespace zembra
