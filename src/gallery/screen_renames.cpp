#include "gallery/screen_renames.h"

namespace zembra {

ScreenRenames::ScreenRenames(const ThumbEdits& edits, const QString& root)
    : prefix_(root + QLatin1Char('/')), removed_(edits.removals.begin(), edits.removals.end())
{
    for (const ThumbEdits::Rename& rename : edits.renames)
        renamed_.insert(rename.from, rename.to);
}

std::optional<ScreenID> ScreenRenames::after(const ScreenID& id) const
{
    const QString path = prefix_ + id.folder + QLatin1Char('/') + id.filename;
    const auto it = renamed_.constFind(path);
    if (it == renamed_.cend())
        return removed_.contains(path) ? std::nullopt : std::optional<ScreenID>(id);
    if (!it->startsWith(prefix_))
        return std::nullopt;
    const QString relative = it->mid(prefix_.size());
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return std::nullopt;
    return ScreenID{relative.left(slash), relative.mid(slash + 1)};
}

}  // namespace zembra
