#pragma once

#include "redaction/image_redactor.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace zembra::bench {

// A phone screen of 1179 × 2556 pixels: the mock layout plus lines of glyph-like marks and a photo-like gradient.
inline QImage phoneScreen()
{
    QImage screen = ImageRedactor::sampleContent(1179, 2556, false).convertToFormat(QImage::Format_RGB32);
    QPainter p(&screen);
    // Lines of glyph-sized marks stand in for text (fonts need a GUI application).
    for (int line = 0; line < 40; ++line)
        for (int x = 80, glyph = line; x < 1100; x += 17, glyph = glyph * 7 + 3)
            if (glyph % 9 != 0)
                p.fillRect(x, 300 + line * 52, 4 + glyph % 9, 20 + glyph % 7, QColor(20, 20, 20));
    QLinearGradient gradient(0, 2300, 1179, 2556);
    gradient.setColorAt(0, QColor(30, 120, 200));
    gradient.setColorAt(1, QColor(240, 180, 60));
    p.fillRect(0, 2300, 1179, 256, gradient);
    return screen;
}

// The phone screen with a photo over its middle: fine grain and soft colour that PNG barely
// compresses, the hardest kind of screen to decode and encode.
inline QImage photoScreen()
{
    QImage screen = phoneScreen();
    quint32 state = 12345;
    for (int y = 500; y < 2100; ++y) {
        auto* row = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 27) - 16;
            row[x] = qRgb(std::clamp(90 + x / 8 + grain, 0, 255), std::clamp(60 + y / 16 + grain, 0, 255),
                          std::clamp(140 + (x + y) / 30 - grain, 0, 255));
        }
    }
    return screen;
}

}  // namespace zembra::bench
