#include "platform/clip_probe.h"

#include "platform/ffmpeg_support.h"


namespace zembra::ClipProbe {

std::optional<bool> hasVideoTrack(const QString& path)
{
    Ffmpeg::InputPtr format;
    if (Ffmpeg::openMovie(path, format) < 0)
        return std::nullopt;
    // The demuxer names each track's kind from its header; that is all this needs.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return true;
    }
    return false;
}

}  // namespace zembra::ClipProbe
