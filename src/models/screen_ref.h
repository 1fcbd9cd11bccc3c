/*
 * Describes one screen of a flow: its file, when and how it was captured, and optional per-screen
 * layers (redactions with their style and patches, comment pins and pulled Figma threads). For
 * each layer, absence is kept apart from an empty list.
 */
#pragma once

#include "json/json_value.h"
#include "models/capture_source.h"
#include "models/clip_name.h"
#include "models/date.h"
#include "models/figma_thread.h"
#include "models/screen_comment.h"
#include "redaction/redact_patch.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"

#include <optional>
#include <vector>

namespace zembra {

// One still or clip of a flow, identified by its file name within the flow.
struct ScreenRef {
    QString filename;
    Date capturedAt;
    CaptureSource source = CaptureSource::manual;
    std::optional<QString> name;
    std::optional<std::vector<RedactShape>> redactions;
    std::optional<RedactStyle> redactStyle;
    std::optional<std::vector<RedactPatch>> patches;
    std::optional<std::vector<ScreenComment>> comments;
    std::optional<std::vector<FigmaThread>> figmaThreads;

    // Clip or still is judged from the file name alone, so a different extension changes which way
    // the screen counts.
    bool isClip() const { return isClipName(filename); }
    bool operator==(const ScreenRef&) const = default;
};

void decodeValue(const JsonValue& v, const QString& path, ScreenRef& out);
QJsonValue encodeValue(const ScreenRef& s);

}  // namespace zembra
