#include "gallery/flow_record_loader.h"

#include "storage/flow_store.h"

#include <QMetaObject>
#include <QMutex>
#include <deque>

namespace zembra {

struct FlowRecordLoader::Queue {
    QMutex mutex;
    std::deque<Wish> pending;
    QString root;
    int running = 0;
};

namespace {
constexpr int workerCount = 2;
}

FlowRecordLoader::FlowRecordLoader(QString root, QObject* parent)
    : QObject(parent), queue_(std::make_shared<Queue>())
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
    pool_.waitForDone();
}

void FlowRecordLoader::seed(const QString& folder, qint64 screenCount, const FlowMeta& meta)
{
    Entry& e = entries_[folder];
    if (e.state != State::unknown)
        return;
    e.state = State::loaded;
    e.meta = meta;
    e.screenCount = screenCount;
}

void FlowRecordLoader::put(const QString& folder, qint64 screenCount, const FlowMeta& meta)
{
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
    for (const Wish& wish : wishes) {
        Entry& e = entries_[wish.folder];
        const bool current = e.screenCount == wish.screenCount &&
                             (e.state == State::loaded || e.state == State::unreadable);
        if (current)
            continue;
        if (!e.meta)
            e.state = State::loading;
        fresh.push_back(wish);
    }
    {
        QMutexLocker lock(&queue_->mutex);
        queue_->pending = std::move(fresh);
    }
    startWorkers();
}

void FlowRecordLoader::startWorkers()
{
    QMutexLocker lock(&queue_->mutex);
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
