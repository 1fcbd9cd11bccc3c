#pragma once

#include "models/figma_thread.h"

#include <QString>
#include <map>
#include <vector>

namespace zembra {

// Pulled threads filed by screen: the empty key holds the threads of the flow's own pins.
struct FigmaThreadAssembly {
    std::map<QString, std::vector<FigmaThread>> threadsByScreen;
    int commentsElsewhere = 0;  // top-level comments that land on no screen

    bool operator==(const FigmaThreadAssembly&) const = default;
};

}  // namespace zembra
