#pragma once

#include "figma/figma_board_geometry.h"
#include "figma/figma_comment_ref.h"
#include "figma/figma_thread_assembly.h"

#include <QSet>
#include <optional>
#include <vector>

namespace zembra {

// Turns the flat comment list of a Figma file into threads on the flow's screens. Pure.
class FigmaThreadAssembler {
public:
    static FigmaThreadAssembly assemble(const std::vector<FigmaCommentRef>& refs, const FigmaBoardGeometry& geometry,
                                        const QSet<QString>& localPostedIds);

    struct Hit {
        QString filename;
        double x = 0;  // normalised to the screen, origin top left
        double y = 0;
    };
    // The screen whose box holds the canvas point, edges included. Boxes without area hold nothing.
    static std::optional<Hit> screenAt(const FigmaBoardGeometry& geometry, double px, double py);
};

}  // namespace zembra
