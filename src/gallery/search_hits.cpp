#include "gallery/search_hits.h"

#include <algorithm>

namespace zembra {

qsizetype SearchHits::size() const
{
    qsizetype n = 0;
    for (const auto& files : byFolder_)
        n += static_cast<qsizetype>(files.size());
    return n;
}

bool SearchHits::contains(const ScreenID& id) const
{
    const std::vector<QString>* files = forFolder(id.folder);
    return files && std::find(files->begin(), files->end(), id.filename) != files->end();
}

const std::vector<QString>* SearchHits::forFolder(const QString& folder) const
{
    const auto it = byFolder_.constFind(folder);
    return it == byFolder_.cend() ? nullptr : &it.value();
}

void SearchHits::set(const QString& folder, std::vector<QString> filenames)
{
    if (filenames.empty())
        byFolder_.remove(folder);
    else
        byFolder_.emplace(folder, std::move(filenames));  // insert() would copy the list
}

std::vector<ScreenID> SearchHits::ids() const
{
    std::vector<ScreenID> out;
    for (auto it = byFolder_.cbegin(); it != byFolder_.cend(); ++it) {
        for (const QString& file : it.value())
            out.push_back(ScreenID{it.key(), file});
    }
    return out;
}

}  // namespace zembra
