#pragma once

#include "figma/figma_node.h"

#include <QByteArray>

namespace zembra {

// Reads a file answer ({"document": node, …}) from its bytes straight into FigmaNode: no
// intermediate JSON document and no recursion, so a large tree decodes quickly and a deep one
// cannot exhaust the stack. As strict as the record decoders: every value is checked, and a
// fault throws JsonError with its key path (JsonError::syntax for malformed JSON). Containers
// nest at most `maxNesting` deep, as in QJsonDocument, which also bounds the depth of the
// records built (their destructors recurse).
class FigmaNodeReader {
public:
    static constexpr int maxNesting = 1024;

    static FigmaNode readFile(const QByteArray& data);
};

}  // namespace zembra
