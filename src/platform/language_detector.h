#pragma once

#include <QString>
#include <optional>

namespace zembra::LanguageDetector {

// The dominant language of a text as a language code ("en", "fr", "zh-Hant"), over CLD2;
// absent when none can be told.
std::optional<QString> dominantLanguage(const QString& text);

}  // namespace zembra::LanguageDetector
