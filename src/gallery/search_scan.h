#pragma once

#include "gallery/gallery_search_index.h"
#include "gallery/search_hits.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace zembra {

// One query's look through the recognised text of a list of flows. It holds what it reads
// (the flows' immutable index entries and the hits it may narrow), so it can run on any
// thread while the model goes on changing.
class SearchScan {
public:
    struct Flow {
        QString folder;
        std::shared_ptr<const GallerySearchIndex::Entry> entry;  // null: no text yet
        // Before the scan, the hits of a query the needle holds, found in this same entry,
        // when `narrow`; after it, the needle's hits (indexes into entry->files).
        std::vector<int> hits;
        bool narrow = false;
    };

    SearchScan(QByteArray needle, std::vector<Flow> flows);

    // Bytes of text the scan may read.
    qsizetype bytes() const;
    // Scans on this thread, helped by the pool when there are many flows, and gathers the hits
    // by folder. Stops early, returning false, once `stale` says the answer is no longer wanted.
    bool run(const std::function<bool()>& stale = {});

    std::vector<Flow>& flows() { return flows_; }
    SearchHits& hits() { return hits_; }

private:
    QByteArray needle_;
    std::vector<Flow> flows_;
    SearchHits hits_;
};

}  // namespace zembra
