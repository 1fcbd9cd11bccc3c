#pragma once

#include "figma/figma_node.h"

#include <QString>
#include <map>

namespace zembra {

// The measured board of one flow in a Figma file, in absolute canvas coordinates.
struct FigmaBoardGeometry {
    QString rootId;
    QString pageId;  // the page (a child of the document) whose subtree holds the board
    FigmaNode::Box rootBox;
    std::map<QString, FigmaNode::Box> screenBoxes;  // screen file name → box of its screen node
    std::map<QString, FigmaNode::Box> nodeBoxes;    // node id → box, every boxed node of the board

    bool operator==(const FigmaBoardGeometry&) const = default;
};

}  // namespace zembra
