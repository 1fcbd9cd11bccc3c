/*
 * Finds the plug-in's boards in Figma node trees and measures them, reading every marker through
 * pluginValue, which yields null for a node lacking shared data, the "zembra" namespace or the
 * key. Each search uses one explicit-stack pre-order walk that visits every node of the subtree it
 * is given. The root search keeps the match with the greatest importedAt text, and the measurement
 * records a box for every boxed node and, keyed by file mark, for each marked screen.
 */
#include "figma/figma_board_index.h"

#include "figma/internet_date_time.h"

#include <vector>

namespace zembra {
namespace {

const QString kFlowId = QStringLiteral("flowId");
const QString kImportedAt = QStringLiteral("importedAt");
const QString kFile = QStringLiteral("file");

// Pre-order, children in array order, on an explicit stack: node trees come from the server.
template <class Visit>
void walk(const FigmaNode& root, Visit&& visit)
{
    std::vector<const FigmaNode*> stack{&root};
    while (!stack.empty()) {
        const FigmaNode* node = stack.back();
        stack.pop_back();
        visit(*node);
        if (node->children) {
            // Children are pushed in reverse so the first child is popped first; for a root with
            // children [A, B], the order is root, A, all of A's subtree, then B.
            for (auto it = node->children->rbegin(); it != node->children->rend(); ++it)
                stack.push_back(&*it);
        }
    }
}

}  // namespace

const QString FigmaBoardIndex::pluginNamespace = QStringLiteral("zembra");

const QString* FigmaBoardIndex::pluginValue(const FigmaNode& node, const QString& key)
{
    if (!node.sharedPluginData)
        return nullptr;
    const auto ns = node.sharedPluginData->find(pluginNamespace);
    if (ns == node.sharedPluginData->end())
        return nullptr;
    const auto value = ns->second.find(key);
    return value == ns->second.end() ? nullptr : &value->second;
}

const FigmaNode* FigmaBoardIndex::findRoot(const FigmaNode& tree, const QString& flowId)
{
    const FigmaNode* best = nullptr;
    QString bestImportedAt;
    walk(tree, [&](const FigmaNode& node) {
        const QString* id = pluginValue(node, kFlowId);
        if (!id || *id != flowId)
            return;
        const QString* importedAt = pluginValue(node, kImportedAt);
        // A missing importedAt compares as an empty string, so any marked match beats it, and
        // between two unmarked matches the first one stays.
        const QString text = importedAt ? *importedAt : QString();
        // Raw texts, not dates: a later match wins only when strictly greater.
        if (!best || text > bestImportedAt) {
            best = &node;
            bestImportedAt = text;
        }
    });
    return best;
}

std::optional<Date> FigmaBoardIndex::importedAt(const FigmaNode& node)
{
    const QString* text = pluginValue(node, kImportedAt);
    if (!text)
        return std::nullopt;
    // The fractional form is tried first; a text that parses in neither form gives no date.
    if (auto date = InternetDateTime::parseFractional(*text))
        return date;
    return InternetDateTime::parseWholeSeconds(*text);
}

std::optional<QString> FigmaBoardIndex::pageId(const QString& nodeId, const FigmaNode& document)
{
    if (!document.children)
        return std::nullopt;
    for (const FigmaNode& page : *document.children) {
        bool found = false;
        // A page is returned as soon as its subtree holds the id, so if the id appears on several
        // pages the earliest page in document order wins.
        walk(page, [&](const FigmaNode& node) { found = found || node.id == nodeId; });
        if (found)
            return page.id;
    }
    return std::nullopt;
}

std::optional<FigmaBoardGeometry> FigmaBoardIndex::geometry(const FigmaNode& boardSubtree, const QString& pageId)
{
    if (!boardSubtree.absoluteBoundingBox)
        return std::nullopt;
    FigmaBoardGeometry g;
    g.rootId = boardSubtree.id;
    g.pageId = pageId;
    g.rootBox = *boardSubtree.absoluteBoundingBox;
    walk(boardSubtree, [&](const FigmaNode& node) {
        if (!node.absoluteBoundingBox)
            return;
        // insert_or_assign lets a later node in walk order overwrite an earlier one with the same
        // id or, for screens, the same file mark.
        g.nodeBoxes.insert_or_assign(node.id, *node.absoluteBoundingBox);
        if (const QString* file = pluginValue(node, kFile))
            g.screenBoxes.insert_or_assign(*file, *node.absoluteBoundingBox);
    });
    return g;
}

}  // namespace zembra
