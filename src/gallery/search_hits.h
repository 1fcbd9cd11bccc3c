#pragma once

#include "gallery/flow_hits.h"
#include "gallery/screen_id.h"

#include <QHash>
#include <QString>
#include <vector>

namespace zembra {

// The screens whose recognised text holds the search query, kept per flow folder so that a
// query matching most of the library costs one entry per flow rather than one per screen.
class SearchHits {
public:
    bool empty() const { return byFolder_.isEmpty(); }
    // Number of screens hit.
    qsizetype size() const;
    bool contains(const ScreenID& id) const;
    // The flow's hits; null when the flow has none.
    const FlowHits* forFolder(const QString& folder) const;
    void set(const QString& folder, FlowHits hits);
    void remove(const QString& folder) { byFolder_.remove(folder); }
    void clear() { byFolder_.clear(); }
    // Room for this many flows, before setting them one by one.
    void reserve(qsizetype flows) { byFolder_.reserve(flows); }
    std::vector<ScreenID> ids() const;

    bool operator==(const SearchHits& other) const { return byFolder_ == other.byFolder_; }

private:
    QHash<QString, FlowHits> byFolder_;
};

}  // namespace zembra
