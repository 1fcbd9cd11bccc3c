/*
 * Orders flows, labels them and applies edits for the categorizing sheet, working on copies of the
 * summaries and records.
 */
#include "shell/flow_categorizing.h"

#include "library/library_grouping.h"
#include "library/plain_string_order.h"
#include "shell/new_flow_draft.h"

#include <algorithm>

namespace zembra::FlowCategorizing {

std::vector<FlowSummary> sortedFlows(const std::vector<FlowSummary>& summaries)
{
    // Keys are computed once per flow, and the flow is held by pointer so sorting moves small
    // records. The pointers stay valid because `summaries` is not changed during the call.
    struct Keyed {
        QString application;
        QString name;
        const FlowSummary* flow;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(summaries.size());
    for (const FlowSummary& s : summaries)
        keyed.push_back({s.application.value_or(LibraryGrouping::sansApplication()), s.name.toLower(), &s});
    // stable_sort keeps input order among flows whose application and lower-cased name are equal,
    // e.g. "Home" and "home" in the same application.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.application != b.application)
            return plainLess(a.application, b.application);
        return plainLess(a.name, b.name);
    });
    std::vector<FlowSummary> out;
    out.reserve(keyed.size());
    for (const Keyed& k : keyed)
        out.push_back(*k.flow);
    return out;
}

QString itemText(const FlowSummary& flow)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    return flow.application.value_or(LibraryGrouping::sansApplication()) + dot +
           flow.categoryL1.value_or(LibraryGrouping::uncategorized()) + dot + flow.name;
}

FlowMeta applied(FlowMeta meta, const QString& application, const QString& category)
{
    // trimmedOrNone turns a field that holds only spaces into none, which clears the value.
    meta.application = trimmedOrNone(application);
    meta.categoryL1 = trimmedOrNone(category);
    return meta;
}

}  // namespace zembra::FlowCategorizing
