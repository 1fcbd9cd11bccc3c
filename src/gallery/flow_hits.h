#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace zembra {

// One flow's screens that hold the search query: positions in a shared list of its file names.
// Kept this way, a query that holds most of the library costs no string per screen.
class FlowHits {
public:
    // `files` ascending; `at` ascending indexes into it, not empty.
    FlowHits(std::shared_ptr<const std::vector<QString>> files, std::shared_ptr<const std::vector<int>> at);
    // Every one of `files` (in any order).
    static FlowHits of(std::vector<QString> files);

    size_t size() const { return at_->size(); }
    bool contains(const QString& filename) const;
    // The file names, ascending.
    std::vector<QString> names() const;

    bool operator==(const FlowHits& other) const;

private:
    std::shared_ptr<const std::vector<QString>> files_;
    std::shared_ptr<const std::vector<int>> at_;
};

}  // namespace zembra
