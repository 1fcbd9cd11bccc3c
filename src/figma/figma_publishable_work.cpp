/*
 * Counts each pin not yet posted, lacking a posted signature, or posted with a signature other
 * than its current one, then adds each pending remote delete; absent lists add nothing.
 */
#include "figma/figma_publishable_work.h"

namespace zembra {

int FigmaPublishableWork::count(const FlowMeta& meta)
{
    int n = 0;
    for (const ScreenRef& screen : meta.screens) {
        if (!screen.comments)
            continue;
        for (const ScreenComment& pin : *screen.comments) {
            if (!pin.postedId || !pin.postedSignature || *pin.postedSignature != pin.signature())
                ++n;
        }
    }
    return n + static_cast<int>(meta.figmaPendingDeletes ? meta.figmaPendingDeletes->size() : 0);
}

}  // namespace zembra
