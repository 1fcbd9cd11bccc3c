#pragma once

#include "models/flow_meta.h"

namespace zembra {

// How much a flow has to publish, from its record alone: never-posted and changed pins plus
// pending remote deletes. Knows nothing of the Figma file.
class FigmaPublishableWork {
public:
    static int count(const FlowMeta& meta);
};

}  // namespace zembra
