#pragma once

#include "figma/figma_board_geometry.h"
#include "figma/figma_node.h"
#include "models/date.h"

#include <QString>
#include <optional>

namespace zembra {

// Reads the boards the import plug-in builds: nodes marked with shared plug-in data in the
// "zembra" namespace ("flowId" and "importedAt" on the board root, "file" on each screen).
// Pure functions; every walk is iterative and pre-order, so a deep tree cannot overflow the stack.
class FigmaBoardIndex {
public:
    static const QString pluginNamespace;  // "zembra"

    // The node carrying `flowId` with the greatest raw "importedAt" text (the first in walk order
    // among equal texts); null when none does. The pointer is into `tree`.
    static const FigmaNode* findRoot(const FigmaNode& tree, const QString& flowId);
    // The node's "importedAt", with or without fractional seconds.
    static std::optional<Date> importedAt(const FigmaNode& node);
    // Id of the page (child of `document`) whose subtree holds the node `nodeId`.
    static std::optional<QString> pageId(const QString& nodeId, const FigmaNode& document);
    // Boxes of the board root, of every boxed node and of every screen; absent when the root has no box.
    static std::optional<FigmaBoardGeometry> geometry(const FigmaNode& boardSubtree, const QString& pageId);

    // The node's value for `key` in the "zembra" namespace, null when it has none.
    static const QString* pluginValue(const FigmaNode& node, const QString& key);
};

}  // namespace zembra
