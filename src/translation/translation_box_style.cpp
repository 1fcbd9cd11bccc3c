/*
 * Decides which recognised text lines are eligible for translation and which language a screen's
 * text is in. zones filters lines through isPointable, which applies the blur-zone test from
 * intersects and then the letter test from isTranslatable. source detects the language of all
 * lines joined and compares it with the target through expanded language tags.
 */
#include "translation/translation_box_style.h"

#include "platform/language_detector.h"
#include "platform/language_tags.h"

#include <QStringList>

namespace zembra::TranslationBoxStyle {

bool isTranslatable(const TextLine& line)
{
    const QString& text = line.text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A valid surrogate pair is read as one code point, so letters outside the Basic
        // Multilingual Plane count. A lone surrogate is tested as itself.
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (QChar::isLetter(c))
            return true;
    }
    return false;
}

std::optional<QString> paintable(const TextLine& line, const QString& language)
{
    if (!line.translations || line.translations->empty())
        return std::nullopt;
    const auto it = line.translations->find(language);
    // A translation identical to the original is treated as nothing to paint.
    if (it == line.translations->end() || it->second == line.text)
        return std::nullopt;
    return it->second;
}

bool isSameLanguage(const QString& a, const QString& b)
{
    // Both tags are expanded first, so a bare code and a fuller tag for the same language compare
    // by their likely script.
    const QString maxA = LanguageTags::maximal(a);
    const QString maxB = LanguageTags::maximal(b);
    return LanguageTags::languageCode(maxA) == LanguageTags::languageCode(maxB)
        && LanguageTags::script(maxA) == LanguageTags::script(maxB);
}

Source source(const std::vector<TextLine>& lines, const QString& target)
{
    QStringList texts;
    texts.reserve(qsizetype(lines.size()));
    for (const TextLine& line : lines)
        texts.append(line.text);
    const QString joined = texts.join(QLatin1Char('\n'));
    // The length includes the joining newlines: the lines "a" and "b" give "a\nb", 3 characters,
    // so the result is unknown.
    if (joined.size() < 4)
        return {};
    const std::optional<QString> code = LanguageDetector::dominantLanguage(joined);
    if (!code)
        return {};
    if (isSameLanguage(*code, target))
        return {Source::Kind::matchesTarget, {}};
    return {Source::Kind::language, *code};
}

bool intersects(const NormRect& a, const NormRect& b)
{
    // Requiring positive sizes means an empty rectangle overlaps nothing. The strict comparisons
    // mean a.x = 0 with width 0.5 and b.x = 0.5 do not overlap.
    return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < b.maxX() && b.x < a.maxX()
        && a.y < b.maxY() && b.y < a.maxY();
}

bool isPointable(const TextLine& line, const std::vector<NormRect>& blurZones)
{
    // A line overlapping any single zone is excluded, whatever its text.
    for (const NormRect& zone : blurZones)
        if (intersects(line.box, zone))
            return false;
    return isTranslatable(line);
}

std::vector<int> zones(const std::vector<TextLine>& lines, const std::vector<NormRect>& blurZones)
{
    std::vector<int> result;
    // Indices are pushed in line order, so the result is ascending.
    for (size_t i = 0; i < lines.size(); ++i)
        if (isPointable(lines[i], blurZones))
            result.push_back(int(i));
    return result;
}

}  // namespace zembra::TranslationBoxStyle
