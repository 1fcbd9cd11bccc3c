#pragma once

#include <QString>
#include <optional>

namespace zembra {

// A sidebar drag under way: a category row or a flow row (with the category it is listed under).
struct SidebarDrag {
    struct Flow {
        QString folder;
        QString category;
        bool operator==(const Flow&) const = default;
    };
    std::optional<QString> category;
    std::optional<Flow> flow;

    bool active() const { return category || flow; }
    bool operator==(const SidebarDrag&) const = default;
};

// Where a sidebar drag would land and what a drop there does. Rows measure y down from their
// top edge; the upper zone of a row means "before this row". The indicator is a category name
// or flow folder (a line above that row), or one of the marked values below.
namespace SidebarReorder {

inline constexpr int categoryUpperZone = 15;
inline constexpr int flowUpperZone = 14;

// The marked indicator values start with U+007F so they never equal a name.
QString endMarker();
QString intoMarker(const QString& category);
QString afterMarker(const QString& folder);

// A drag may start on any flow row and on any category row but "Uncategorized".
std::optional<SidebarDrag> startCategory(const QString& name);
SidebarDrag startFlow(const QString& folder, const QString& category);

struct Drop {
    enum class Kind { none, category, flow };
    Kind kind = Kind::none;
    QString name;                   // the category, or the flow's folder
    std::optional<QString> before;  // none: the end
    QString category;               // flows: the category they go into
    bool operator==(const Drop&) const = default;
};

// Over a category row (`next`: the category below it, none on the last row).
bool acceptsOnCategory(const SidebarDrag& drag);
std::optional<QString> categoryIndicator(const SidebarDrag& drag, const QString& target,
                                         const std::optional<QString>& next, double y);
Drop dropOnCategory(const SidebarDrag& drag, const QString& target, const std::optional<QString>& next, double y);

// Over a flow row (`next`: the next flow of the same category, none on its last flow).
bool acceptsOnFlow(const SidebarDrag& drag);
std::optional<QString> flowIndicator(const SidebarDrag& drag, const QString& target, const std::optional<QString>& next,
                                     double y);
Drop dropOnFlow(const SidebarDrag& drag, const QString& target, const QString& category,
                const std::optional<QString>& next, double y);

// Over the strip below the last category.
bool acceptsOnEnd(const SidebarDrag& drag);
std::optional<QString> endIndicator(const SidebarDrag& drag);
Drop dropOnEnd(const SidebarDrag& drag);

}  // namespace SidebarReorder

}  // namespace zembra
