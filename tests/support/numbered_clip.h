#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <vector>

namespace zembra::test {

// A clip whose frame n is one solid colour that tells n, so the frame a player shows can be
// read back from its pixels.
QColor numberedColour(int frame);
// The frame number the picture's centre tells; -1 when it is no numbered colour.
int frameNumberOf(const QImage& picture);
// `frames` frames at `fps`, one time tick a frame, turned by `rotationDegrees` when shown.
void writeNumberedClip(const QString& path, int frames, int fps, QSize size = {48, 96}, int rotationDegrees = 0);

}  // namespace zembra::test
