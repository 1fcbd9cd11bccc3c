/*
 * Converts the redaction types to and from JSON. Each type's fields are listed once, in a template
 * that takes a field callback, and readFields and writeFields both use that list, so decoding and
 * encoding always see the same keys. Enums travel as their raw text, and text that matches no case
 * is passed to throwUnknownEnum. Decoding a shape or a patch gives it a fresh id, because ids are
 * never written.
 */
#include "redaction/patch_draft.h"
#include "redaction/redact_patch.h"
#include "redaction/redact_preset.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"
#include "json/json_coding.h"

namespace zembra {
namespace {

// Ids are memory-only: never written, fresh on every reading.
template <class F, class S>
void shapeFields(F& field, S& s)
{
    field("kind", s.kind);
    field("rect", s.rect);
}

template <class F, class S>
void styleFields(F& field, S& s)
{
    field("red", s.red);
    field("green", s.green);
    field("blue", s.blue);
    field("opacity", s.opacity);
    field("blur", s.blur);
}

// Only the file and the rect are stored; the patch's id stays in memory.
template <class F, class P>
void patchFields(F& field, P& p)
{
    field("file", p.file);
    field("rect", p.rect);
}

}  // namespace

QString rawValue(RedactShape::Kind kind)
{
    // There are only two kinds, so anything other than ellipse is written as "rect".
    return kind == RedactShape::Kind::ellipse ? QStringLiteral("ellipse") : QStringLiteral("rect");
}

void decodeValue(const JsonValue& v, const QString& path, RedactShape::Kind& out)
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

void decodeValue(const JsonValue& v, const QString& path, RedactShape& out)
{
    // The id is replaced before the fields are read, so reading into a reused shape never keeps
    // its old id.
    out.id = QUuid::createUuid();
    readFields(v, path, [&](auto& f) { shapeFields(f, out); });
}

QJsonValue encodeValue(const RedactShape& shape)
{
    return writeFields([&](auto& f) { shapeFields(f, shape); });
}

void decodeValue(const JsonValue& v, const QString& path, RedactStyle& out)
{
    // A style has no id. Only the fields named in styleFields are read into `out`.
    readFields(v, path, [&](auto& f) { styleFields(f, out); });
}

QJsonValue encodeValue(const RedactStyle& style)
{
    return writeFields([&](auto& f) { styleFields(f, style); });
}

void decodeValue(const JsonValue& v, const QString& path, RedactPatch& out)
{
    // As with shapes, each reading makes a new patch id.
    out.id = QUuid::createUuid();
    readFields(v, path, [&](auto& f) { patchFields(f, out); });
}

QJsonValue encodeValue(const RedactPatch& patch)
{
    return writeFields([&](auto& f) { patchFields(f, patch); });
}

QString rawValue(RedactPreset preset)
{
    return preset == RedactPreset::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

std::optional<RedactPreset> redactPresetFromRaw(const QString& raw)
{
    // The match is exact and case-sensitive, so "Dark" gives nullopt.
    if (raw == QLatin1String("light"))
        return RedactPreset::light;
    if (raw == QLatin1String("dark"))
        return RedactPreset::dark;
    return std::nullopt;
}

// Unknown text gets the same handling as an unknown shape kind: it goes to throwUnknownEnum, and
// `out` is assigned only after a match.
void decodeValue(const JsonValue& v, const QString& path, RedactPreset& out)
{
    const QString text = enumText(v, path);
    const auto preset = redactPresetFromRaw(text);
    if (!preset)
        throwUnknownEnum(path, text);
    out = *preset;
}

QJsonValue encodeValue(RedactPreset preset) { return rawValue(preset); }

}  // namespace zembra
