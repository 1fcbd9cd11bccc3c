#pragma once

#include "figma/skipped_pin.h"

#include <QString>
#include <vector>

namespace zembra {

// What a comment sync did, for the one-line note of the flow band.
struct PublishSummary {
    int posted = 0;
    int deleted = 0;
    int removedLocally = 0;
    int commentsElsewhere = 0;  // comments of the file placed on no screen; 0 from the publisher
    std::vector<SkippedPin> skipped;
    std::vector<QString> failures;  // one line per failed operation, in operation order
    // The run ended before its last operation (a rate limit, or a cancelled run); the last
    // failure line says why.
    bool stoppedEarly = false;

    bool operator==(const PublishSummary&) const = default;
};

}  // namespace zembra
