/*
 * Generates and inspects media for tests. The writers go through the program's VideoWriter with
 * one time tick per frame. The sound-only clip is muxed directly with FFmpeg, since it has no
 * video track. clipFacts reads container facts from packets without decoding. frameIndexes decodes
 * through VideoReader and reads SyntheticFrameSource's bit blocks back from each frame.
 */
#include "support/test_clips.h"

#include "platform/video_reader.h"
#include "platform/video_writer.h"
#include "support/synthetic_frame_source.h"
#include "support/test_images.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zembra::test {

QImage clipFrame(const QSize& size, int index)
{
    QImage frame = detailedImage(size.width(), size.height(), 11);
    QPainter painter(&frame);
    // A 12-pixel-wide white bar in the third quarter of the height. It moves 5 pixels a frame and
    // wraps at the width.
    painter.fillRect(QRect((index * 5) % size.width(), size.height() / 2, 12, size.height() / 4), Qt::white);
    return frame;
}

namespace {

// Time scale of `fps` ticks a second, one tick a frame.
VideoWriter::Options frameTicks(int fps)
{
    VideoWriter::Options options;
    // Time scale equals fps and each frame lasts one tick, so frame i sits at i / fps seconds.
    options.timeScale = fps;
    options.frameDuration = 1;
    return options;
}

}  // namespace

void writeClip(const QString& path, const QSize& size, int frames, int fps, bool audio)
{
    VideoWriter::Options options = frameTicks(fps);
    if (audio) {
        options.audioSampleRate = 48000;
        options.audioChannels = 2;
    }
    VideoWriter writer(path, size, options);
    // At 30 fps this is 1600 samples a frame. An fps that does not divide 48000 truncates, and the
    // tone then runs slightly short.
    const int samplesPerFrame = 48000 / fps;
    // Interleaved stereo, so two values per sample.
    std::vector<qint16> tone(size_t(samplesPerFrame) * 2);
    for (int i = 0; i < frames; ++i) {
        writer.writeFrame(clipFrame(size, i), i);
        if (audio) {
            for (int s = 0; s < samplesPerFrame; ++s)
                tone[2 * s] = tone[2 * s + 1] = qint16(8000 * std::sin((i * samplesPerFrame + s) * 0.05));
            writer.writeAudio(tone.data(), samplesPerFrame);
        }
    }
    writer.finish();
}

void writeColourClip(const QString& path, QSize size, int fps, const std::vector<QColor>& frames, int rotationDegrees)
{
    if (rotationDegrees % 90 != 0)
        throw std::invalid_argument("test clip: rotation must be in quarter turns");
    VideoWriter::Options options = frameTicks(fps);
    // The rotation is stored as quarter turns, for example 270 degrees becomes 3.
    options.quarterTurns = rotationDegrees / 90;
    VideoWriter writer(path, size, options);
    QImage frame(size, QImage::Format_RGB32);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frame.fill(frames[i]);
        // The timestamp is in ticks, which here means the frame index.
        writer.writeFrame(frame, qint64(i));
    }
    writer.finish();
}

void writeSoundOnlyClip(const QString& path, int seconds)
{
    constexpr int rate = 48000;
    AVFormatContext* format = nullptr;
    // "mov" selects the QuickTime container.
    if (avformat_alloc_output_context2(&format, nullptr, "mov", nullptr) < 0)
        throw std::runtime_error("test clip: no QuickTime muxer");
    // Frees the context and throws. Once the file is open, the callers close pb first.
    const auto fail = [&](const char* what) {
        avformat_free_context(format);
        throw std::runtime_error(what);
    };
    AVStream* stream = avformat_new_stream(format, nullptr);
    if (!stream)
        fail("test clip: no stream");
    AVCodecParameters* p = stream->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = AV_CODEC_ID_PCM_S16LE;
    p->sample_rate = rate;
    av_channel_layout_default(&p->ch_layout, 2);
    p->bits_per_coded_sample = 16;
    // 4 bytes per block: 2 channels of 16-bit samples.
    p->block_align = 4;
    stream->time_base = AVRational{1, rate};
    if (avio_open(&format->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) < 0)
        fail("test clip: cannot create the file");
    if (avformat_write_header(format, nullptr) < 0) {
        avio_closep(&format->pb);
        fail("test clip: cannot write the header");
    }
    AVPacket* packet = av_packet_alloc();
    // Each chunk holds 0.1 s, 4800 stereo samples, so a clip of N seconds writes 10 × N packets.
    std::vector<qint16> tone(size_t(rate / 10) * 2);
    for (int chunk = 0; chunk < seconds * 10; ++chunk) {
        for (size_t s = 0; s < tone.size() / 2; ++s)
            tone[2 * s] = tone[2 * s + 1] = qint16(8000 * std::sin((chunk * (rate / 10) + int(s)) * 0.05));
        av_new_packet(packet, int(tone.size() * sizeof(qint16)));
        std::memcpy(packet->data, tone.data(), tone.size() * sizeof(qint16));
        packet->stream_index = stream->index;
        // The time is counted in samples and rescaled, because writing the header may change the
        // stream's time base from 1/rate.
        packet->pts = packet->dts = av_rescale_q(qint64(chunk) * (rate / 10), AVRational{1, rate}, stream->time_base);
        packet->duration = av_rescale_q(rate / 10, AVRational{1, rate}, stream->time_base);
        if (av_interleaved_write_frame(format, packet) < 0) {
            av_packet_free(&packet);
            avio_closep(&format->pb);
            fail("test clip: cannot write sound");
        }
    }
    av_packet_free(&packet);
    // The trailer result is kept so the file is closed and the context freed before any throw.
    const int trailer = av_write_trailer(format);
    avio_closep(&format->pb);
    avformat_free_context(format);
    if (trailer < 0)
        throw std::runtime_error("test clip: cannot finish the file");
}

ClipFacts clipFacts(const QString& path)
{
    ClipFacts facts;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        throw std::runtime_error("cannot open clip");
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVStream* stream = format->streams[video];
        facts.videoCodec = QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id));
        facts.size = QSize(stream->codecpar->width, stream->codecpar->height);
        // Takes the stream's sample aspect ratio when set, and the codec's otherwise.
        const AVRational aspect = stream->sample_aspect_ratio.num ? stream->sample_aspect_ratio
                                                                  : stream->codecpar->sample_aspect_ratio;
        // Only the width is scaled. A 720-wide frame at aspect 4/3 shows 960 wide, and a zero
        // aspect keeps the coded size.
        facts.displaySize = aspect.num > 0 ? QSize(int(std::lround(facts.size.width() * av_q2d(aspect))), facts.size.height())
                                           : facts.size;
        // Seconds, computed from the stream duration in its time base.
        facts.duration = stream->duration * av_q2d(stream->time_base);
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
        facts.audioStreams += format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    QCryptographicHash digest(QCryptographicHash::Sha1);
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        const AVStream* stream = format->streams[packet->stream_index];
        if (packet->stream_index == video) {
            facts.framePts.push_back(packet->pts * av_q2d(stream->time_base));
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts.audioPackets;
            // Both the bytes and the 6-decimal time enter the digest, so a moved packet changes it
            // as surely as altered samples.
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(packet->data), packet->size));
            digest.addData(QByteArray::number(packet->pts * av_q2d(stream->time_base), 'f', 6));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    // Packets come in decode order. Sorting the times gives presentation order.
    std::sort(facts.framePts.begin(), facts.framePts.end());
    facts.audioDigest = digest.result();
    return facts;
}

std::vector<int> frameIndexes(const QString& path)
{
    std::vector<int> indexes;
    VideoReader reader(path);
    // Reads frames until the reader returns none, so frames that cannot be decoded end the list
    // early.
    while (const auto frame = reader.nextFrame())
        indexes.push_back(SyntheticFrameSource::indexOf(frame->image));
    return indexes;
}

}  // namespace zembra::test
