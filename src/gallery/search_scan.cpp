#include "gallery/search_scan.h"

#include <QtConcurrent/QtConcurrentMap>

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
    const Texts& texts = *texts_;
    const auto work = [&](size_t i) {
        if (stale && stale())
            return;
        Flow& flow = flows_[i];
        const auto& entry = texts[i].entry;
        std::vector<int> found;
        if (entry && flow.narrow)
            found = flow.hits ? entry->findAmong(needle, *flow.hits) : std::vector<int>{};
        else if (entry)
            found = entry->find(needle);
        flow.hits = found.empty() ? nullptr : std::make_shared<const std::vector<int>>(std::move(found));
    };
    if (flows_.size() < parallelFlows) {
        for (size_t i = 0; i < flows_.size(); ++i)
            work(i);
    } else {
        std::vector<size_t> order(flows_.size());
        std::iota(order.begin(), order.end(), size_t{0});
        QtConcurrent::blockingMap(order, [&](size_t i) { work(i); });
    }
    if (stale && stale())
        return false;
    hits_.clear();
    for (size_t i = 0; i < flows_.size(); ++i) {
        const Flow& flow = flows_[i];
        if (!flow.hits)
            continue;
        const auto& files = texts[i].entry->files;
        std::vector<QString> found;
        found.reserve(flow.hits->size());
        for (const int hit : *flow.hits)
            found.push_back(files[static_cast<size_t>(hit)]);
        hits_.set(texts[i].folder, std::move(found));
    }
    return true;
}

}  // namespace zembra
