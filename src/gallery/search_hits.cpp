/*
 * Stores search hits per flow folder; counts, lookups and listing all go through that folder map,
 * and set replaces a folder's hits.
 */
#include "gallery/search_hits.h"

namespace zembra {

qsizetype SearchHits::size() const
{
    qsizetype n = 0;
    // Sums per-flow counts, so it costs one step per flow.
    for (const FlowHits& hits : byFolder_)
        n += static_cast<qsizetype>(hits.size());
    return n;
}

bool SearchHits::contains(const ScreenID& id) const
{
    const FlowHits* hits = forFolder(id.folder);
    return hits && hits->contains(id.filename);
}

const FlowHits* SearchHits::forFolder(const QString& folder) const
{
    const auto it = byFolder_.constFind(folder);
    return it == byFolder_.cend() ? nullptr : &it.value();
}

void SearchHits::set(const QString& folder, FlowHits hits)
{
    // Replaces any hits already set for the folder.
    byFolder_.insert(folder, std::move(hits));
}

std::vector<ScreenID> SearchHits::ids() const
{
    std::vector<ScreenID> out;
    // Order follows the hash's iteration, not folder or file order.
    for (auto it = byFolder_.cbegin(); it != byFolder_.cend(); ++it) {
        for (const QString& file : it.value().names())
            out.push_back(ScreenID{it.key(), file});
    }
    return out;
}

}  // namespace zembra
