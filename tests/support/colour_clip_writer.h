#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <vector>

namespace zembra::test {

// Writes a QuickTime clip of solid-colour frames, one colour a frame at `fps`; with
// `rotationDegrees` the track carries a display matrix turning it clockwise. Throws
// std::runtime_error when FFmpeg fails.
void writeColourClip(const QString& path, QSize size, int fps, const std::vector<QColor>& frames,
                     int rotationDegrees = 0);

}  // namespace zembra::test
