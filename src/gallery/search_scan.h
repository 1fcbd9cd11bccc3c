#pragma once

#include "gallery/gallery_search_index.h"
#include "gallery/search_hits.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

// One query's look through the recognised text of a list of flows. It holds what it reads
// (the flows' immutable index entries and the hits it may narrow), so it can run on any
// thread while the model goes on changing.
class SearchScan {
public:
    // A flow's text as it stood when the scan was asked for.
    struct Text {
        QString folder;
        std::shared_ptr<const GallerySearchIndex::Entry> entry;  // null: no text yet
        // The flow's name and category, lower-cased: a query they hold shows the flow too.
        QString name = {};
        std::optional<QString> category = {};
    };
    using Texts = std::vector<Text>;
    using Hits = GallerySearchIndex::Entry::Hits;
    struct Flow {
        // Before the scan, the hits of a query the needle holds, found in this same entry,
        // when `narrow`; after it, the needle's hits.
        Hits hits;
        bool narrow = false;
        bool named = false;  // after the scan: the flow's name or category holds the query
    };

    // `flows` follows `texts`, one for one.
    SearchScan(QByteArray needle, std::shared_ptr<const Texts> texts, std::vector<Flow> flows);

    // Bytes of text in `texts`.
    static qsizetype bytes(const Texts& texts);
    // Scans on this thread, helped by the pool when there are many flows, and gathers the hits
    // by folder. Stops early, returning false, once `stale` says the answer is no longer wanted.
    bool run(const std::function<bool()>& stale = {});

    const Texts& texts() const { return *texts_; }
    std::vector<Flow>& flows() { return flows_; }
    SearchHits& hits() { return hits_; }

private:
    QByteArray needle_;
    std::shared_ptr<const Texts> texts_;
    std::vector<Flow> flows_;
    SearchHits hits_;
};

}  // namespace zembra
