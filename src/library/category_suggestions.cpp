/*
 * Gathers names from flow summaries: every set application, or the level-one categories of one
 * application, each list without empty names or duplicates, in plain string order.
 */
#include "library/category_suggestions.h"

#include "library/plain_string_order.h"

#include <algorithm>

namespace zembra {
namespace {

// Drops empty strings (spaces stay), removes exact duplicates, sorts by plain string order.
QStringList distinctSorted(QStringList names)
{
    names.removeAll(QString());
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return plainLess(a, b); });
    // std::unique drops only adjacent equal strings, so it must follow the sort: "b","a","b" sorts
    // to "a","b","b", then becomes "a","b".
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace

QStringList CategorySuggestions::applications() const
{
    QStringList names;
    for (const FlowSummary& s : flows) {
        if (s.application)
            names.append(*s.application);
    }
    return distinctSorted(std::move(names));
}

QStringList CategorySuggestions::categories(const QString& application) const
{
    QStringList names;
    for (const FlowSummary& s : flows) {
        // Flows with no application never match, whatever `application` holds.
        if (s.application && *s.application == application && s.categoryL1)
            names.append(*s.categoryL1);
    }
    return distinctSorted(std::move(names));
}

}  // namespace zembra
