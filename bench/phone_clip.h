#pragma once

#include "phone_screen.h"
#include "platform/video_writer.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>

#include <vector>

namespace zembra::bench {

constexpr int phoneClipFps = 30;
constexpr int phoneClipFrames = 90;

// 3 s of a 1170 × 2532 phone screen scrolling at 30 frames a second, written once per run.
inline const QString& phoneClip()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("phone.mov"));
        const QImage screen = phoneScreen().scaled(1170, 2532);
        VideoWriter::Options options;
        options.timeScale = phoneClipFps;
        options.frameDuration = 1;
        VideoWriter writer(p, QSize(1170, 2532), options);
        QImage frame(1170, 2532, QImage::Format_RGB32);
        for (int i = 0; i < phoneClipFrames; ++i) {
            const int offset = (i * 6) % 2532;
            QPainter painter(&frame);
            painter.drawImage(0, -offset, screen);
            painter.drawImage(0, 2532 - offset, screen);
            painter.end();
            writer.writeFrame(frame, i);
        }
        writer.finish();
        return p;
    }();
    return path;
}

// Three zones of the sizes a designer hides on a phone screen: a header, a face, a text block.
inline std::vector<RedactShape> threeZones()
{
    return {
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.05, 0.08, 0.9, 0.06}},
        RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.3, 0.4, 0.4, 0.15}},
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.7, 0.6, 0.1}},
    };
}

inline const RedactStyle phoneClipStyle{1, 1, 1, 0.35, 50};

}  // namespace zembra::bench
