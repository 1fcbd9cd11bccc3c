/*
 * Answers membership and listing for one flow's search hits from two shared vectors: sorted file
 * names, and ascending indexes into them. `of` builds the case where every name is a hit, and
 * copies share both vectors.
 */
#include "gallery/flow_hits.h"

#include <algorithm>
#include <numeric>

namespace zembra {

FlowHits::FlowHits(std::shared_ptr<const std::vector<QString>> files, std::shared_ptr<const std::vector<int>> at)
    : files_(std::move(files)), at_(std::move(at))
{
}

FlowHits FlowHits::of(std::vector<QString> files)
{
    std::sort(files.begin(), files.end());
    std::vector<int> at(files.size());
    std::iota(at.begin(), at.end(), 0);
    return {std::make_shared<const std::vector<QString>>(std::move(files)),
            std::make_shared<const std::vector<int>>(std::move(at))};
}

bool FlowHits::contains(const QString& filename) const
{
    const auto it = std::lower_bound(files_->begin(), files_->end(), filename);
    if (it == files_->end() || *it != filename)
        return false;
    // A name is a hit only when its position in `files` is listed in `at`; e.g. files {a, b, c}
    // and at {0, 2}: "b" sits at 1, so it is no hit.
    return std::binary_search(at_->begin(), at_->end(), static_cast<int>(it - files_->begin()));
}

std::vector<QString> FlowHits::names() const
{
    std::vector<QString> out;
    out.reserve(at_->size());
    for (const int i : *at_)
        out.push_back((*files_)[static_cast<size_t>(i)]);
    return out;
}

bool FlowHits::operator==(const FlowHits& other) const
{
    // Shared vectors prove equality without building strings; otherwise the name lists are
    // compared.
    if (files_ == other.files_ && at_ == other.at_)
        return true;
    return names() == other.names();
}

}  // namespace zembra
