/*
 * Normalises language codes for choosing and showing. `ordered` reduces each code to its minimal
 * identifier and keeps the first occurrence of each. It then stably sorts the result by each
 * language's own name. `pairName` turns two codes into one or two names.
 */
#include "translation/translation_languages.h"

#include "platform/language_tags.h"
#include "platform/translation_service.h"

#include <QSet>
#include <algorithm>

namespace zembra::TranslationLanguages {

QStringList ordered(const QStringList& codes)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& code : codes) {
        // Duplicates are judged after reduction, so two codes with the same minimal identifier
        // appear once, at the first one's place.
        const QString minimal = LanguageTags::minimal(code);
        if (seen.contains(minimal))
            continue;
        seen.insert(minimal);
        unique.append(minimal);
    }
    std::vector<std::pair<QString, QString>> named;
    for (const QString& code : unique)
        named.emplace_back(LanguageTags::ownName(code), code);
    // A stable sort keeps the input order among codes whose names compare equal.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return LanguageTags::standardCompare(a.first, b.first) < 0;
    });
    QStringList result;
    for (const auto& entry : named)
        result.append(entry.second);
    return result;
}

QStringList supported(const TranslationService& service)
{
    return ordered(service.supportedLanguages());
}

QString pairName(const QString& from, const QString& to)
{
    const QString a = LanguageTags::ownName(from);
    const QString b = LanguageTags::ownName(to);
    // Names are compared, not codes, so two codes named alike give a single name.
    return a == b ? a : a + QStringLiteral(" and ") + b;
}

}  // namespace zembra::TranslationLanguages
