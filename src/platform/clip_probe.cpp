#include "platform/clip_probe.h"

#include "platform/ffmpeg_support.h"

#include <QFile>

namespace zembra::ClipProbe {

std::optional<bool> hasVideoTrack(const QString& path)
{
    Ffmpeg::quietLogs();
    // As the clip readers open them: the QuickTime demuxer over the file protocol only.
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&context, ("file:" + QFile::encodeName(path)).constData(),
                                           av_find_input_format("mov"), &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    const Ffmpeg::InputPtr format(context);
    // The demuxer names each track's kind from its header; that is all this needs.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return true;
    }
    return false;
}

}  // namespace zembra::ClipProbe
