#include "redaction/patch_draft.h"
#include "redaction/redact_patch.h"
#include "redaction/redact_preset.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"
#include "storage/json_coding.h"

namespace zembra {

QString rawValue(RedactShape::Kind kind)
{
    return kind == RedactShape::Kind::ellipse ? QStringLiteral("ellipse") : QStringLiteral("rect");
}

void decodeValue(const QJsonValue& v, const QString& path, RedactShape::Kind& out)
{
    const QString text = enumText(v, path);
    if (text == QLatin1String("rect"))
        out = RedactShape::Kind::rect;
    else if (text == QLatin1String("ellipse"))
        out = RedactShape::Kind::ellipse;
    else
        throwUnknownEnum(path, text);
}

QJsonValue encodeValue(RedactShape::Kind kind) { return rawValue(kind); }

void decodeValue(const QJsonValue& v, const QString& path, RedactShape& out)
{
    const JsonObjectReader r(v, path);
    out.id = QUuid::createUuid();
    r.required("kind", out.kind);
    r.required("rect", out.rect);
}

QJsonValue encodeValue(const RedactShape& shape)
{
    JsonObjectWriter w;
    w.put("kind", shape.kind);
    w.put("rect", shape.rect);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, RedactStyle& out)
{
    const JsonObjectReader r(v, path);
    r.required("red", out.red);
    r.required("green", out.green);
    r.required("blue", out.blue);
    r.required("opacity", out.opacity);
    r.required("blur", out.blur);
}

QJsonValue encodeValue(const RedactStyle& s)
{
    JsonObjectWriter w;
    w.put("red", s.red);
    w.put("green", s.green);
    w.put("blue", s.blue);
    w.put("opacity", s.opacity);
    w.put("blur", s.blur);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, RedactPatch& out)
{
    const JsonObjectReader r(v, path);
    out.id = QUuid::createUuid();
    r.required("file", out.file);
    r.required("rect", out.rect);
}

QJsonValue encodeValue(const RedactPatch& patch)
{
    JsonObjectWriter w;
    w.put("file", patch.file);
    w.put("rect", patch.rect);
    return w.object();
}

QString rawValue(RedactPreset preset)
{
    return preset == RedactPreset::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<RedactPreset> redactPresetFromRaw(const QString& raw)
{
    if (raw == QLatin1String("light"))
        return RedactPreset::light;
    if (raw == QLatin1String("dark"))
        return RedactPreset::dark;
    return std::nullopt;
}

void decodeValue(const QJsonValue& v, const QString& path, RedactPreset& out)
{
    const QString text = enumText(v, path);
    const auto preset = redactPresetFromRaw(text);
    if (!preset)
        throwUnknownEnum(path, text);
    out = *preset;
}

QJsonValue encodeValue(RedactPreset preset) { return rawValue(preset); }

}  // namespace zembra
