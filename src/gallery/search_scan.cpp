#include "gallery/search_scan.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace zembra {
namespace {

// Less text than this is scanned on the calling thread alone: waking helpers costs more.
constexpr qsizetype parallelBytes = 1 << 20;
// Chunks per thread: enough that a thread slowed by other work leaves its share to the others.
constexpr qsizetype chunksPerThread = 4;

// Helpers of the scanning thread, one per core beside it. Kept apart from the global pool,
// whose threads may be busy freeing or loading, so a scan gets every core at once. Owned by
// the application so that it is gone before Qt is.
QThreadPool& scanHelpers()
{
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return p;
    }();
    return *pool;
}

// Contiguous runs of flows, taken one at a time by whichever thread is free. Shared with the
// helpers: one that starts after the last chunk was taken finds nothing and touches nothing else.
struct Chunks {
    std::vector<size_t> ends;  // flow index past each chunk
    std::function<void(size_t, size_t)> scan;
    std::atomic<size_t> next{0};
    QSemaphore done;

    // Takes and scans chunks until none is left.
    void work()
    {
        for (size_t c = next.fetch_add(1); c < ends.size(); c = next.fetch_add(1)) {
            scan(c == 0 ? 0 : ends[c - 1], ends[c]);
            done.release();
        }
    }
};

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
    const qsizetype total = bytes(texts);
    const int threads = std::max(1, QThread::idealThreadCount());
    if (total < parallelBytes || threads == 1) {
        for (size_t i = 0; i < flows_.size(); ++i)
            work(i);
    } else {
        // Split by bytes, in flow order; each flow's hits stay in its own slot, so the
        // answer is the same whichever thread scanned it.
        auto chunks = std::make_shared<Chunks>();
        const qsizetype share = std::max<qsizetype>(1, total / (threads * chunksPerThread));
        qsizetype filled = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].entry)
                filled += texts[i].entry->text.size();
            if (filled >= share || i + 1 == texts.size()) {
                chunks->ends.push_back(i + 1);
                filled = 0;
            }
        }
        chunks->scan = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i)
                work(i);
        };
        const int helpers = std::min<int>(threads - 1, static_cast<int>(chunks->ends.size()) - 1);
        for (int h = 0; h < helpers; ++h)
            scanHelpers().start([chunks] { chunks->work(); });
        chunks->work();
        chunks->done.acquire(static_cast<int>(chunks->ends.size()));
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
