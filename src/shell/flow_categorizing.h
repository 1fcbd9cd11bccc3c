#pragma once

#include "models/flow_meta.h"
#include "models/flow_summary.h"

#include <QString>
#include <vector>

// Rules of the sheet that files any flow of the library under an application and a category.
namespace zembra::FlowCategorizing {

// Every flow, by application ("Sans application" for none) then by lower-cased name, both in
// plain string order; ties keep the library's order.
std::vector<FlowSummary> sortedFlows(const std::vector<FlowSummary>& summaries);

// "Application · Category · Name", with "Sans application" and "Uncategorized" for the missing.
QString itemText(const FlowSummary& flow);

// The record with the typed application and category, trimmed of white space and line breaks;
// a field left empty removes the value. Nothing else of the record changes.
FlowMeta applied(FlowMeta meta, const QString& application, const QString& category);

}  // namespace zembra::FlowCategorizing
