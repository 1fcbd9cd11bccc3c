/*
 * Both queries open the file with openMovie, which forces the QuickTime demuxer, and read only the
 * stream list it fills from the header, never a packet. hasVideoTrack answers whether any picture
 * stream exists. soundOnlyLength gives a length only when no picture stream is present and some
 * sound stream is.
 */
#include "platform/clip_probe.h"

#include "platform/ffmpeg_support.h"

#include <cmath>

namespace zembra::ClipProbe {

namespace {

// A video stream flagged as an attached picture is embedded cover art, so it is not treated as a
// picture track.
bool isPicture(const AVStream* stream)
{
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

}  // namespace

std::optional<bool> hasVideoTrack(const QString& path)
{
    Ffmpeg::InputPtr format;
    if (Ffmpeg::openMovie(path, format) < 0)
        return std::nullopt;
    // The demuxer names each track's kind from its header; that is all this needs.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (isPicture(format->streams[i]))
            return true;
    }
    return false;
}

std::optional<double> soundOnlyLength(const QString& path)
{
    Ffmpeg::InputPtr format;
    if (Ffmpeg::openMovie(path, format) < 0)
        return std::nullopt;
    const AVStream* sound = nullptr;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        // Any picture stream ends the search with nothing, even after a sound stream was already
        // kept.
        if (isPicture(stream))
            return std::nullopt;
        if (!sound && stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            sound = stream;
    }
    if (!sound)
        return std::nullopt;
    double seconds = 0;
    // The stream's own duration, in its time base, comes first: 441000 at 1/44100 gives 10
    // seconds; otherwise the container's, counted in AV_TIME_BASE units.
    if (sound->duration > 0 && sound->duration != AV_NOPTS_VALUE)
        seconds = double(sound->duration) * av_q2d(sound->time_base);
    else if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
        seconds = double(format->duration) / AV_TIME_BASE;
    // Neither length known leaves 0, which is reported as absent.
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return seconds;
}

}  // namespace zembra::ClipProbe
