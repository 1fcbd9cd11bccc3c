#pragma once

#include "models/date.h"

#include <QString>
#include <optional>

namespace zembra {

// One comment of a Figma file, as read back from the comments call.
struct FigmaCommentRef {
    QString id;
    std::optional<QString> nodeId;
    std::optional<double> offsetX;
    std::optional<double> offsetY;
    QString message;
    std::optional<QString> parentId;  // the thread's first comment, for a reply
    QString authorHandle;
    std::optional<QString> authorImgURL;
    QString authorId;
    Date createdAt;  // distantPast when the answer gives no readable date
    std::optional<Date> resolvedAt;

    // 0001-01-01 00:00:00 UTC in the Julian calendar, so undated comments sort first.
    static constexpr Date distantPast{-730487.0 * 86400.0};

    bool operator==(const FigmaCommentRef&) const = default;
};

}  // namespace zembra
