#pragma once

#include "models/flow_summary.h"

#include <QHashFunctions>
#include <vector>

namespace zembra {

// One category section of an application: its name ("Uncategorized" for flows without one)
// and its flows in input order.
struct CategoryGroup {
    QString name;
    std::vector<FlowSummary> flows;

    const QString& id() const { return name; }
    bool operator==(const CategoryGroup&) const = default;
};

// Equal groups have equal names, so the name alone is a valid hash.
inline size_t qHash(const CategoryGroup& group, size_t seed = 0) noexcept { return qHash(group.name, seed); }

}  // namespace zembra
