/*
 * Pure functions that turn a sidebar drag and the pointer's place over a row into an indicator to
 * draw and a Drop to perform. A drag starts through startCategory or startFlow. Each kind of row
 * then offers an accepts, an indicator and a drop function, and all of them read only their
 * arguments.
 */
#include "gallery/sidebar_reorder.h"

#include "library/library_grouping.h"

namespace zembra::SidebarReorder {

QString endMarker() { return QStringLiteral("\u007Fend"); }
QString intoMarker(const QString& category) { return QStringLiteral("\u007Finto:") + category; }
QString afterMarker(const QString& folder) { return QStringLiteral("\u007Fafter:") + folder; }

std::optional<SidebarDrag> startCategory(const QString& name)
{
    // Uncategorized cannot be dragged, so the caller gets no drag to track.
    if (name == LibraryGrouping::uncategorized())
        return std::nullopt;
    SidebarDrag drag;
    drag.category = name;
    return drag;
}

SidebarDrag startFlow(const QString& folder, const QString& category)
{
    SidebarDrag drag;
    drag.flow = SidebarDrag::Flow{folder, category};
    return drag;
}

bool acceptsOnCategory(const SidebarDrag& drag) { return drag.active(); }

std::optional<QString> categoryIndicator(const SidebarDrag& drag, const QString& target,
                                         const std::optional<QString>& next, double y)
{
    if (!drag.active())
        return std::nullopt;
    // A flow dragged onto a category row goes into that category rather than between rows. A drag
    // holding both a category and a flow is handled as a category.
    if (drag.flow && !drag.category)
        return intoMarker(target);
    // Example: over category B with next C, y = 10 draws the line above B and y = 20 the line
    // above C. On the last row y = 20 gives the end marker.
    if (y < categoryUpperZone)
        return target;
    return next ? *next : endMarker();
}

Drop dropOnCategory(const SidebarDrag& drag, const QString& target, const std::optional<QString>& next, double y)
{
    if (drag.category)
        return Drop{Drop::Kind::category, *drag.category, y < categoryUpperZone ? std::optional(target) : next, {}};
    // A flow lands with no before value, so it goes to the end of the target category.
    if (drag.flow)
        return Drop{Drop::Kind::flow, drag.flow->folder, std::nullopt, target};
    return {};
}

bool acceptsOnFlow(const SidebarDrag& drag) { return drag.flow.has_value(); }

std::optional<QString> flowIndicator(const SidebarDrag& drag, const QString& target, const std::optional<QString>& next,
                                     double y)
{
    if (!drag.flow)
        return std::nullopt;
    if (y < flowUpperZone)
        return target;
    // On a category's last flow the lower zone shows afterMarker(target), and dropOnFlow then
    // gives before as none, the category's end.
    return next ? *next : afterMarker(target);
}

Drop dropOnFlow(const SidebarDrag& drag, const QString& target, const QString& category,
                const std::optional<QString>& next, double y)
{
    if (!drag.flow)
        return {};
    return Drop{Drop::Kind::flow, drag.flow->folder, y < flowUpperZone ? std::optional(target) : next, category};
}

bool acceptsOnEnd(const SidebarDrag& drag) { return drag.category.has_value(); }

std::optional<QString> endIndicator(const SidebarDrag& drag)
{
    return drag.category ? std::optional(endMarker()) : std::nullopt;
}

Drop dropOnEnd(const SidebarDrag& drag)
{
    if (!drag.category)
        return {};
    return Drop{Drop::Kind::category, *drag.category, std::nullopt, {}};
}

}  // namespace zembra::SidebarReorder
