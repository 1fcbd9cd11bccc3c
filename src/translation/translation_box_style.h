#pragma once

#include "models/norm_rect.h"
#include "ocr/text_line.h"

#include <QString>
#include <optional>
#include <vector>

// Which recognised lines can be translated and shown, and which language a screen is in.
namespace zembra::TranslationBoxStyle {

// The result of telling a screen's language.
struct Source {
    enum class Kind { unknown, matchesTarget, language };
    Kind kind = Kind::unknown;
    QString code;  // for `language`: the detected code, e.g. "en"

    bool operator==(const Source&) const = default;
};

// The text holds at least one letter.
bool isTranslatable(const TextLine& line);
// The stored translation into `language` when it differs from the line's own text.
std::optional<QString> paintable(const TextLine& line, const QString& language);
// Same language code and script once both are expanded to their likely full form.
bool isSameLanguage(const QString& a, const QString& b);
// The language of the lines' joined text; unknown below 4 characters.
Source source(const std::vector<TextLine>& lines, const QString& target);
// Positions, ascending, of the translatable lines clear of every blur zone.
std::vector<int> zones(const std::vector<TextLine>& lines, const std::vector<NormRect>& blurZones);

// Whether two normalised rectangles overlap (touching edges do not).
bool intersects(const NormRect& a, const NormRect& b);
// The line is clear of the blur zones and holds a letter.
bool isPointable(const TextLine& line, const std::vector<NormRect>& blurZones);

}  // namespace zembra::TranslationBoxStyle
