#include "platform/movie_fragments.h"

#include "platform/clip_input.h"
#include "platform/file_error.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

#include <unistd.h>

namespace zembra::MovieFragments {
namespace {

struct Whole {
    qint64 end = 0;  // of the last whole fragment, or of the header before the first
    std::vector<qint64> fragmentEnds;
};

// Every top-level box is read by its header alone; a fragment counts once both its index
// (moof) and its samples (mdat) are on disk in full.
Whole wholeFragments(QFile& file)
{
    const qint64 size = file.size();
    qint64 at = 0;
    Whole whole;
    bool indexPending = false;
    while (at + 8 <= size) {
        std::array<uchar, 16> header{};
        if (!file.seek(at) || file.read(reinterpret_cast<char*>(header.data()), 8) != 8)
            break;
        quint64 length = (quint64(header[0]) << 24) | (quint64(header[1]) << 16) | (quint64(header[2]) << 8) | header[3];
        const QByteArray type(reinterpret_cast<const char*>(header.data() + 4), 4);
        qint64 headerLength = 8;
        if (length == 1) {  // a 64-bit length follows
            if (file.read(reinterpret_cast<char*>(header.data() + 8), 8) != 8)
                break;
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | header[i];
            headerLength = 16;
        }
        // A box running to the end of the file (length 0) was never closed.
        if (length < quint64(headerLength) || length > quint64(size - at))
            break;
        at += qint64(length);
        if (type == "moof") {
            indexPending = true;
        } else if (type == "mdat") {
            if (indexPending)
                whole.fragmentEnds.push_back(at);
            indexPending = false;
            whole.end = at;
        } else if (!indexPending) {
            whole.end = at;
        }
    }
    return whole;
}

// Seconds from the first video sample's start to the last one's end. A sample whose length
// the file leaves open (the last of a fragment) lasts as long as the one before it.
std::optional<double> videoSeconds(const QString& path)
{
    ClipInput input(path);
    Ffmpeg::PacketPtr packet = Ffmpeg::newPacket();
    std::vector<std::pair<int64_t, int64_t>> samples;  // start, length
    while (av_read_frame(input.format(), packet.get()) >= 0) {
        if (packet->stream_index == input.videoIndex() && packet->pts != AV_NOPTS_VALUE)
            samples.emplace_back(packet->pts, packet->duration);
        av_packet_unref(packet.get());
    }
    if (samples.empty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    const auto [last, length] = samples.back();
    const int64_t before = samples.size() > 1 ? last - samples[samples.size() - 2].first : 0;
    const int64_t end = last + (length > 0 ? length : before);
    const AVRational unit = input.video()->time_base;
    return double(end - samples.front().first) * unit.num / unit.den;
}

}  // namespace

std::optional<double> cutToWholeFragments(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(FileError::Kind::readFailed, path, file.errorString());
    const Whole whole = wholeFragments(file);
    const qint64 size = file.size();
    file.close();
    if (whole.fragmentEnds.empty())
        return std::nullopt;
    // Cutting frees space: it works on a full disk too.
    if (whole.end < size && ::truncate(QFile::encodeName(path).constData(), off_t(whole.end)) != 0)
        throw FileError(FileError::Kind::writeFailed, path, QString::fromLocal8Bit(std::strerror(errno)));
    return videoSeconds(path);
}

std::vector<qint64> wholeFragmentEnds(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? wholeFragments(file).fragmentEnds : std::vector<qint64>();
}

}  // namespace zembra::MovieFragments
