/*
 * Adopts clipboard text as a flow's link only when no link is set, the text has a file key, and
 * its first "zembra" query item equals the flow id.
 */
#include "figma/figma_auto_link.h"

#include "figma/figma_file_link.h"

namespace zembra {

FigmaAutoLink::Action FigmaAutoLink::decide(const std::optional<QString>& clipboard, const QString& flowId,
                                            const std::optional<QString>& currentLink)
{
    if (currentLink || !clipboard)
        return Action::none();
    const QString trimmed = clipboard->trimmed();
    if (!FigmaFileLink::key(trimmed))
        return Action::none();
    const std::optional<FigmaFileLink::QueryItems> items = FigmaFileLink::queryItems(trimmed);
    if (!items || items->empty())
        return Action::none();
    for (const auto& [name, value] : *items) {
        if (name != QLatin1String("zembra"))
            continue;
        if (value && *value == flowId)
            return Action::adopt(trimmed);
        // A first "zembra" item with another value or no value rejects the link; any later
        // duplicate is never looked at.
        return Action::none();
    }
    return Action::none();
}

}  // namespace zembra
