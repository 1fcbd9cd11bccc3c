/*
 * Runs one needle over per-flow text entries, marking flows whose name or category holds it and
 * finding screens whose text holds it, then gathers the hits into a SearchHits. texts_ and flows_
 * are read at matching indexes, and each work item writes only its own Flow.
 */
#include "gallery/search_scan.h"

#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>

namespace zembra {
namespace {

// Below this many flows a scan runs on the calling thread alone.
constexpr size_t parallelFlows = 64;

}  // namespace

SearchScan::SearchScan(QByteArray needle, std::shared_ptr<const Texts> texts, std::vector<Flow> flows)
    : needle_(std::move(needle)), texts_(std::move(texts)), flows_(std::move(flows))
{
}

qsizetype SearchScan::bytes(const Texts& texts)
{
    // Flows without an entry add nothing.
    qsizetype n = 0;
    for (const Text& text : texts) {
        if (text.entry)
            n += text.entry->text.size();
    }
    return n;
}

bool SearchScan::run(const std::function<bool()>& stale)
{
    const QByteArray& needle = needle_;
    // Names and categories are matched as QString, screen texts as UTF-8 bytes.
    const QString query = QString::fromUtf8(needle_);
    const Texts& texts = *texts_;
    const auto work = [&](size_t i) {
        // Checked per flow so a superseded scan skips its remaining flows.
        if (stale && stale())
            return;
        Flow& flow = flows_[i];
        const Text& text = texts[i];
        flow.named = text.name.contains(query) || (text.category && text.category->contains(query));
        const auto& entry = text.entry;
        // A narrowing scan searches only the flow's previous hits; a flow without previous hits
        // stays without.
        if (!entry)
            flow.hits = nullptr;
        else if (flow.narrow)
            flow.hits = flow.hits ? entry->findAmong(needle, *flow.hits) : nullptr;
        else
            flow.hits = entry->find(needle);
    };
    // Fewer than 64 flows run on the calling thread.
    if (flows_.size() < parallelFlows) {
        for (size_t i = 0; i < flows_.size(); ++i)
            work(i);
    } else {
        std::vector<size_t> order(flows_.size());
        std::iota(order.begin(), order.end(), size_t{0});
        // blockingMap returns once every index has run; items share no writes.
        QtConcurrent::blockingMap(order, [&](size_t i) { work(i); });
    }
    // A scan gone stale leaves hits_ as it was and reports false.
    if (stale && stale())
        return false;
    hits_.clear();
    // Room for exactly the flows holding hits.
    hits_.reserve(static_cast<qsizetype>(
        std::count_if(flows_.begin(), flows_.end(), [](const Flow& flow) { return flow.hits != nullptr; })));
    for (size_t i = 0; i < flows_.size(); ++i) {
        if (flows_[i].hits)
            hits_.set(texts[i].folder, FlowHits(GallerySearchIndex::Entry::filesOf(texts[i].entry), flows_[i].hits));
    }
    return true;
}

}  // namespace zembra
