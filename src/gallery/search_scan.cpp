#include "gallery/search_scan.h"

#include <QtConcurrent/QtConcurrentMap>

namespace zembra {
namespace {

// Below this many flows a scan runs on the calling thread alone.
constexpr size_t parallelFlows = 64;

}  // namespace

SearchScan::SearchScan(QByteArray needle, std::vector<Flow> flows)
    : needle_(std::move(needle)), flows_(std::move(flows))
{
}

qsizetype SearchScan::bytes() const
{
    qsizetype n = 0;
    for (const Flow& flow : flows_) {
        if (flow.entry)
            n += flow.entry->text.size();
    }
    return n;
}

bool SearchScan::run(const std::function<bool()>& stale)
{
    const QByteArray& needle = needle_;
    const auto work = [&needle, &stale](Flow& flow) {
        if (stale && stale())
            return;
        if (!flow.entry)
            flow.hits.clear();
        else if (flow.narrow)
            flow.hits = flow.entry->findAmong(needle, flow.hits);
        else
            flow.hits = flow.entry->find(needle);
    };
    if (flows_.size() < parallelFlows) {
        for (Flow& flow : flows_)
            work(flow);
    } else {
        QtConcurrent::blockingMap(flows_, work);
    }
    if (stale && stale())
        return false;
    hits_.clear();
    for (const Flow& flow : flows_) {
        if (flow.hits.empty())
            continue;
        std::vector<QString> files;
        files.reserve(flow.hits.size());
        for (const int i : flow.hits)
            files.push_back(flow.entry->files[static_cast<size_t>(i)]);
        hits_.set(flow.folder, std::move(files));
    }
    return true;
}

}  // namespace zembra
