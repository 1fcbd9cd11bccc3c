#pragma once

#include "json/json_value.h"
#include "models/category_node.h"
#include "models/flow_summary.h"

#include <vector>

namespace zembra {

// The contents of index.json: every flow in library order and the global category order.
struct LibraryIndex {
    std::vector<FlowSummary> flows;
    std::vector<CategoryNode> categories;
};

void decodeValue(const JsonValue& v, const QString& path, LibraryIndex& out);
QJsonValue encodeValue(const LibraryIndex& index);

}  // namespace zembra
