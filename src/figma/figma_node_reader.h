#pragma once

#include "figma/figma_node.h"

#include <QByteArrayView>

namespace zembra {

class JsonValue;

// Decodes Figma file trees into FigmaNode without recursion, so that a deep tree cannot
// exhaust the stack and a large one is read in one pass over each node's members. As strict
// as the record decoders: every value is checked, and a fault throws JsonError with its key
// path (JsonError::syntax for malformed JSON). Nesting is bounded by JsonDocument, which
// also bounds the depth of the records built (their destructors recurse).
class FigmaNodeReader {
public:
    // A file answer: {"document": node, …}.
    static FigmaNode readFile(QByteArrayView data);
    // The node at `v` and everything under it; errors name key paths under `path`.
    static void readNode(const JsonValue& v, const QString& path, FigmaNode& out);
};

}  // namespace zembra
