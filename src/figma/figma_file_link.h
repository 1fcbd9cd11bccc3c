#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace zembra {

// Reads links to Figma files (figma.com/file/KEY/… or figma.com/design/KEY/…, with or without
// "www.") and builds their one canonical form. Pure functions over strings.
class FigmaFileLink {
public:
    // "figma.com": the web host of every link read and written here.
    static const QString webHost;

    static std::optional<QString> key(const QString& link);
    // The "node-id" query value in colon form (12-34 gives 12:34).
    static std::optional<QString> nodeId(const QString& link);
    // https://www.figma.com/design/KEY, plus node-id when the link has a non-empty one.
    static std::optional<QString> canonicalURL(const QString& link);

    // Query items of a link in order, percent-decoded; a name without "=" has no value.
    using QueryItems = std::vector<std::pair<QString, std::optional<QString>>>;
    static std::optional<QueryItems> queryItems(const QString& text);
};

}  // namespace zembra
