/*
 * Builds the two orderings the library shows. group puts summaries into buckets by first-level
 * category, in the order each category is first seen, with a missing category going under the
 * Uncategorized label. It then stably sorts the buckets: those named in order come first, by
 * position, then the rest by plainLess, with Uncategorized last. applications collects distinct
 * application names in first-seen order and sorts them with a case-insensitive collator for the
 * locale, with Sans application last.
 */
#include "library/library_grouping.h"

#include "library/plain_string_order.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>

namespace zembra::LibraryGrouping {

std::vector<CategoryGroup> group(const std::vector<FlowSummary>& summaries, const QStringList& order)
{
    const QString none = uncategorized();
    std::vector<CategoryGroup> groups;
    QHash<QString, size_t> bucketOf;
    for (const FlowSummary& s : summaries) {
        const QString key = s.categoryL1.value_or(none);
        auto it = bucketOf.constFind(key);
        if (it == bucketOf.constEnd()) {
            // bucketOf maps each key to its index in groups, so each summary costs one hash lookup
            // and flows keep their input order within a bucket.
            it = bucketOf.insert(key, groups.size());
            groups.push_back(CategoryGroup{key, {}});
        }
        groups[*it].flows.push_back(s);
    }

    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (!position.contains(order.at(i)))
            position.insert(order.at(i), i);  // a repeated name keeps its first position
    }

    std::stable_sort(groups.begin(), groups.end(), [&](const CategoryGroup& a, const CategoryGroup& b) {
        // Uncategorized is never less than any group and every other group is less than it, so it
        // sorts last and the comparison stays a strict weak ordering.
        if (a.name == none)
            return false;
        if (b.name == none)
            return true;
        const auto pa = position.constFind(a.name);
        const auto pb = position.constFind(b.name);
        const bool inA = pa != position.constEnd();
        const bool inB = pb != position.constEnd();
        if (inA && inB)
            return *pa < *pb;
        // A name in order comes before one that is not: with order [B, A], groups C, A, B and
        // Uncategorized sort as B, A, C, Uncategorized.
        if (inA != inB)
            return inA;
        return plainLess(a.name, b.name);
    });
    return groups;
}

QStringList applications(const std::vector<FlowSummary>& summaries)
{
    const QString none = sansApplication();
    QStringList names;
    QSet<QString> seen;
    for (const FlowSummary& s : summaries) {
        const QString name = s.application.value_or(none);
        if (!seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    // The C locale collates by code point; with no language chosen, use the Unicode root
    // order (English has no tailoring of it) so that "Émile" still sorts with the E's.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps first-seen order between names the collator counts as equal, such as "pay"
    // and "Pay".
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        if (a == none)
            return false;
        if (b == none)
            return true;
        return collator.compare(a, b) < 0;
    });
    return names;
}

}  // namespace zembra::LibraryGrouping
