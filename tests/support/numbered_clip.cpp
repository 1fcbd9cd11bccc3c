/*
 * Encodes a frame number as a solid colour and reads it back from the centre of a decoded picture.
 * writeNumberedClip builds one colour per frame and hands the list to writeColourClip.
 */
#include "support/numbered_clip.h"

#include "support/test_clips.h"

#include <cmath>

namespace zembra::test {

namespace {

// Far enough apart that H.264 rounding never reads as a neighbour.
constexpr int step = 6;

}  // namespace

QColor numberedColour(int frame)
{
    // Red is frame × 6 mod 256, so frames 0 to 42 read back distinctly; frame 43 wraps to red 2.
    return QColor((frame * step) % 256, 96, 255 - (frame * step) % 256);
}

int frameNumberOf(const QImage& picture)
{
    if (picture.isNull())
        return -1;
    const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    // Every numbered colour has green 96 and red + blue 255; anything further off is taken as no
    // frame.
    if (std::abs(c.green() - 96) > 12 || std::abs(c.red() + c.blue() - 255) > 12)
        return -1;
    // Frame 5 has red 30, and 30 / 6 rounds to 5, so coding drift under 3 in red still reads
    // right.
    return int(std::lround(c.red() / double(step)));
}

void writeNumberedClip(const QString& path, int frames, int fps, QSize size, int rotationDegrees)
{
    std::vector<QColor> colours;
    for (int i = 0; i < frames; ++i)
        colours.push_back(numberedColour(i));
    writeColourClip(path, size, fps, colours, rotationDegrees);
}

}  // namespace zembra::test
