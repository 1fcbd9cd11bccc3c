#pragma once

#include <QImage>

#include <chrono>

namespace zembra {

// One frame of a capture source: opaque 32-bit pixels (QImage::Format_RGB32, BGRA in memory)
// shared without copying, and when it was taken in microseconds of a clock that only goes forward.
struct VideoFrame {
    QImage image;
    qint64 timestampUs = 0;
};

// Now on the clock frame timestamps are taken from.
inline qint64 monotonicMicroseconds()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace zembra
