/*
 * Codes ocr.json: the sidecar, each screen's entry and each recognised line each have one field
 * list, shared by readFields and writeFields. The file also adds translations to a line.
 */
#include "ocr/ocr_sidecar.h"
#include "ocr/text_line.h"
#include "json/json_coding.h"

namespace zembra {
namespace {

template <class F, class L>
void lineFields(F& field, L& line)
{
    field("text", line.text);
    field("box", line.box);
    // A line that was never translated carries no map at all.
    field("translations", line.translations);
}

template <class F, class E>
void entryFields(F& field, E& entry)
{
    field("text", entry.text);
    field("mtime", entry.mtime);
    field("lines", entry.lines);
}

template <class F, class S>
void sidecarFields(F& field, S& sidecar)
{
    field("version", sidecar.version);
    field("screens", sidecar.screens);
}

}  // namespace

// The map is created only on the first translation, so an untranslated line keeps the optional
// empty rather than holding an empty map; an existing entry for the same language is overwritten.
void TextLine::setTranslation(const QString& translated, const QString& language)
{
    if (!translations)
        translations.emplace();
    (*translations)[language] = translated;
}

void decodeValue(const JsonValue& v, const QString& path, TextLine& out)
{
    readFields(v, path, [&](auto& f) { lineFields(f, out); });
}

QJsonValue encodeValue(const TextLine& line)
{
    return writeFields([&](auto& f) { lineFields(f, line); });
}

void decodeValue(const JsonValue& v, const QString& path, OCRSidecar::Entry& out)
{
    readFields(v, path, [&](auto& f) { entryFields(f, out); });
}

QJsonValue encodeValue(const OCRSidecar::Entry& entry)
{
    return writeFields([&](auto& f) { entryFields(f, entry); });
}

void decodeValue(const JsonValue& v, const QString& path, OCRSidecar& out)
{
    readFields(v, path, [&](auto& f) { sidecarFields(f, out); });
}

QJsonValue encodeValue(const OCRSidecar& sidecar)
{
    return writeFields([&](auto& f) { sidecarFields(f, sidecar); });
}

}  // namespace zembra
