/*
 * Asks CLD2 for the language of a text and turns its answer into a code, or none.
 */
#include "platform/language_detector.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

namespace zembra::LanguageDetector {

std::optional<QString> dominantLanguage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    bool reliable = false;
    // The text goes in as UTF-8 with the plain-text flag set; `reliable` is filled in but not
    // looked at.
    const CLD2::Language language = CLD2::DetectLanguage(utf8.constData(), int(utf8.size()), true, &reliable);
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE)
        return std::nullopt;
    const char* code = CLD2::LanguageCode(language);
    // An empty code, or "un", names no language.
    if (!code || !*code || QByteArrayView(code) == "un")
        return std::nullopt;
    return QString::fromLatin1(code);
}

}  // namespace zembra::LanguageDetector
