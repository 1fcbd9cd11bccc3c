#pragma once

#include "models/flow_summary.h"

#include <QStringList>
#include <vector>

namespace zembra {

// The existing application and category names the naming sheets offer.
struct CategorySuggestions {
    std::vector<FlowSummary> flows;

    // Every application that is set, distinct, in plain string order; never "Sans application".
    QStringList applications() const;
    // The categories of flows whose application equals `application` exactly.
    QStringList categories(const QString& application) const;
};

}  // namespace zembra
