#pragma once

#include "library/category_group.h"

#include <QStringList>
#include <vector>

// Orders applications and groups one application's flows into category sections.
namespace zembra::LibraryGrouping {

// Display names standing for a missing application or category; never written to files.
inline QString sansApplication() { return QStringLiteral("Sans application"); }
inline QString uncategorized() { return QStringLiteral("Uncategorized"); }

// One group per category: those named in `order` by their position in it (first position wins
// when a name repeats), then the others in plain string order, "Uncategorized" last.
std::vector<CategoryGroup> group(const std::vector<FlowSummary>& summaries, const QStringList& order);

// Distinct application names, localized and case-insensitive order, "Sans application" last.
QStringList applications(const std::vector<FlowSummary>& summaries);

}  // namespace zembra::LibraryGrouping
