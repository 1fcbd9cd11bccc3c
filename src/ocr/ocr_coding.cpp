#include "ocr/ocr_sidecar.h"
#include "ocr/text_line.h"
#include "storage/json_coding.h"

namespace zembra {
namespace {

template <class T>
void decodeMap(const QJsonValue& v, const QString& path, std::map<QString, T>& out)
{
    if (!v.isObject())
        throwWrongType(path, "an object");
    const QJsonObject o = v.toObject();
    out.clear();
    for (auto it = o.begin(); it != o.end(); ++it) {
        T item{};
        decodeValue(it.value(), path + QLatin1Char('.') + it.key(), item);
        out.emplace(it.key(), std::move(item));
    }
}

template <class T>
QJsonValue encodeMap(const std::map<QString, T>& map)
{
    QJsonObject o;
    for (const auto& [key, value] : map)
        o.insert(key, encodeValue(value));
    return o;
}

// Wraps a map so that JsonObjectReader/Writer can take it like any other value.
struct StringMap {
    std::map<QString, QString> values;
};

void decodeValue(const QJsonValue& v, const QString& path, StringMap& out) { decodeMap(v, path, out.values); }
QJsonValue encodeValue(const StringMap& m) { return encodeMap(m.values); }

struct EntryMap {
    std::map<QString, OCRSidecar::Entry> values;
};

void decodeValue(const QJsonValue& v, const QString& path, EntryMap& out) { decodeMap(v, path, out.values); }
QJsonValue encodeValue(const EntryMap& m) { return encodeMap(m.values); }

}  // namespace

void TextLine::setTranslation(const QString& translated, const QString& language)
{
    if (!translations)
        translations.emplace();
    (*translations)[language] = translated;
}

void decodeValue(const QJsonValue& v, const QString& path, TextLine& out)
{
    const JsonObjectReader r(v, path);
    r.required("text", out.text);
    r.required("box", out.box);
    std::optional<StringMap> translations;
    r.optional("translations", translations);
    if (translations)
        out.translations = std::move(translations->values);
    else
        out.translations.reset();
}

QJsonValue encodeValue(const TextLine& line)
{
    JsonObjectWriter w;
    w.put("text", line.text);
    w.put("box", line.box);
    if (line.translations)
        w.put("translations", StringMap{*line.translations});
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, OCRSidecar::Entry& out)
{
    const JsonObjectReader r(v, path);
    r.required("text", out.text);
    r.required("mtime", out.mtime);
    r.optional("lines", out.lines);
}

QJsonValue encodeValue(const OCRSidecar::Entry& entry)
{
    JsonObjectWriter w;
    w.put("text", entry.text);
    w.put("mtime", entry.mtime);
    w.put("lines", entry.lines);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, OCRSidecar& out)
{
    const JsonObjectReader r(v, path);
    r.optional("version", out.version);
    EntryMap screens;
    r.required("screens", screens);
    out.screens = std::move(screens.values);
}

QJsonValue encodeValue(const OCRSidecar& sidecar)
{
    JsonObjectWriter w;
    w.put("version", sidecar.version);
    w.put("screens", EntryMap{sidecar.screens});
    return w.object();
}

}  // namespace zembra
