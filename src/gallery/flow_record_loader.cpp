/*
 * Caches flow records per folder in `entries_` and reads stale ones on a two-thread pool. `want`
 * stamps each wished folder with a new wish number, replaces the shared pending deque under its
 * mutex and starts workers. The workers pop wishes, read the record and post the result back to
 * `take` on the loader's thread, which fills the entry and emits recordChanged. `forgetOld` then
 * trims the entries by their wish stamp.
 */
#include "gallery/flow_record_loader.h"

#include "storage/flow_store.h"

#include <QMetaObject>
#include <QMutex>
#include <algorithm>
#include <deque>

namespace zembra {

// Shared by the loader and its worker tasks; the mutex guards `pending` and `running`.
struct FlowRecordLoader::Queue {
    QMutex mutex;
    std::deque<Wish> pending;
    QString root;
    int running = 0;
};

namespace {
constexpr int workerCount = 2;
}

FlowRecordLoader::FlowRecordLoader(QString root, QObject* parent, int capacity)
    : QObject(parent), queue_(std::make_shared<Queue>()), capacity_(std::max(1, capacity))
{
    queue_->root = std::move(root);
    pool_.setMaxThreadCount(workerCount);
}

FlowRecordLoader::~FlowRecordLoader()
{
    {
        QMutexLocker lock(&queue_->mutex);
        queue_->pending.clear();
    }
    // Pending wishes are cleared first, so the wait covers only the reads already under way.
    pool_.waitForDone();
}

void FlowRecordLoader::seed(const QString& folder, qint64 screenCount, const FlowMeta& meta)
{
    Entry& e = entries_[folder];
    // Seeding never overwrites an entry already loading or read, so it cannot replace a fresher
    // record.
    if (e.state != State::unknown)
        return;
    e.state = State::loaded;
    e.meta = meta;
    e.screenCount = screenCount;
}

void FlowRecordLoader::put(const QString& folder, qint64 screenCount, const FlowMeta& meta)
{
    // Going through `take` stores the record as loaded and emits recordChanged, just as a finished
    // read does.
    take(folder, screenCount, meta);
}

const FlowRecordLoader::Entry& FlowRecordLoader::entry(const QString& folder) const
{
    static const Entry none;
    const auto it = entries_.constFind(folder);
    return it == entries_.cend() ? none : *it;
}

void FlowRecordLoader::want(const std::vector<Wish>& wishes)
{
    std::deque<Wish> fresh;
    ++wishes_;
    for (const Wish& wish : wishes) {
        Entry& e = entries_[wish.folder];
        e.wished = wishes_;
        // A wish is skipped only when the last finished read, loaded or unreadable, was for this
        // count; a loading entry is queued again because the pending list is replaced.
        const bool current = e.screenCount == wish.screenCount &&
                             (e.state == State::loaded || e.state == State::unreadable);
        if (current)
            continue;
        // An entry with an earlier record keeps its state, so that record stays on show while the
        // new read runs.
        if (!e.meta)
            e.state = State::loading;
        fresh.push_back(wish);
    }
    {
        QMutexLocker lock(&queue_->mutex);
        // Wishes pending from earlier lists and not named in this one are dropped here.
        queue_->pending = std::move(fresh);
    }
    startWorkers();
    forgetOld();
}

void FlowRecordLoader::forgetOld()
{
    if (entries_.size() <= capacity_)
        return;
    // Down to three quarters at once, so the sort is rare; what the last list wished stays.
    std::vector<quint64> stamps;
    stamps.reserve(static_cast<size_t>(entries_.size()));
    for (const Entry& e : std::as_const(entries_))
        stamps.push_back(e.wished);
    // E.g. capacity 400 with 401 entries: drop = 401 − 300 = 101, and the 101st smallest stamp
    // becomes the limit.
    const auto drop = stamps.size() - static_cast<size_t>(capacity_) * 3 / 4;
    std::nth_element(stamps.begin(), stamps.begin() + static_cast<std::ptrdiff_t>(drop - 1), stamps.end());
    // The cap at wishes_ − 1 keeps every entry the latest list named, even if more than three
    // quarters remain.
    const quint64 limit = std::min(stamps[drop - 1], wishes_ - 1);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A record being read comes back through `take`, which makes its entry again.
        if (it->wished <= limit)
            it = entries_.erase(it);
        else
            ++it;
    }
}

void FlowRecordLoader::startWorkers()
{
    QMutexLocker lock(&queue_->mutex);
    // A worker starts only while fewer than two run and more wishes wait than workers run; e.g.
    // one running with one pending starts none.
    while (queue_->running < workerCount && static_cast<int>(queue_->pending.size()) > queue_->running) {
        ++queue_->running;
        pool_.start([queue = queue_, self = this] {
            for (;;) {
                Wish wish;
                QString root;
                {
                    QMutexLocker lock(&queue->mutex);
                    if (queue->pending.empty()) {
                        --queue->running;
                        return;
                    }
                    wish = std::move(queue->pending.front());
                    queue->pending.pop_front();
                    root = queue->root;
                }
                std::optional<FlowMeta> meta;
                try {
                    meta = FlowStore(root).readMetaIfReadable(wish.folder);
                } catch (const std::exception&) {
                    // A folder name that leaves the library reads as unreadable.
                }
                // The loader waits for the pool before it goes, so it outlives this call.
                QMetaObject::invokeMethod(
                    self, [self, wish, meta = std::move(meta)] { self->take(wish.folder, wish.screenCount, meta); },
                    Qt::QueuedConnection);
            }
        });
    }
}

void FlowRecordLoader::take(const QString& folder, qint64 screenCount, std::optional<FlowMeta> meta)
{
    Entry& e = entries_[folder];
    e.screenCount = screenCount;
    if (meta) {
        e.state = State::loaded;
        e.meta = std::move(meta);
    } else {
        e.state = State::unreadable;
        e.meta.reset();
    }
    Q_EMIT recordChanged(folder);
}

}  // namespace zembra
