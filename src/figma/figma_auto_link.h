#pragma once

#include <QString>
#include <optional>

namespace zembra {

// Decides whether a Figma link on the clipboard belongs to a flow: the plug-in puts the flow's
// id in the link's "zembra" query item.
class FigmaAutoLink {
public:
    struct Action {
        enum class Kind { none, adopt };
        Kind kind = Kind::none;
        QString link;  // the trimmed clipboard text, for adopt

        static Action none() { return {}; }
        static Action adopt(QString link) { return {Kind::adopt, std::move(link)}; }
        bool operator==(const Action&) const = default;
    };

    static Action decide(const std::optional<QString>& clipboard, const QString& flowId,
                         const std::optional<QString>& currentLink);
};

}  // namespace zembra
