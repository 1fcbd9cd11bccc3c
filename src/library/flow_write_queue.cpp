/*
 * Runs background writes on a private two-thread pool so that writes posted for the same flow path
 * happen one after another, while different flows run side by side. last_ holds each flow's newest
 * write future: post chains onto it, settle waits on it, and isBusy checks it.
 */
#include "library/flow_write_queue.h"

#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace zembra {

FlowWriteQueue::FlowWriteQueue()
{
    // Writes of different flows still meet at the library's journal, one run at a time.
    pool_.setMaxThreadCount(2);
}

FlowWriteQueue::~FlowWriteQueue()
{
    // Waiting on each flow's newest write covers its earlier ones, since each starts only after
    // the previous one ends.
    for (auto& [flow, write] : last_)
        write.waitForFinished();
    pool_.waitForDone();
}

QFuture<void> FlowWriteQueue::post(const QString& flowPath, std::function<void()> write)
{
    forgetFinished();
    // Cleaning the path makes "a/./b" and "a/b" share one queue.
    const QString key = QDir::cleanPath(flowPath);
    const auto earlier = last_.find(key);
    QFuture<void> next = earlier == last_.end()
        ? QtConcurrent::run(&pool_, std::move(write))
        : earlier->second.then(&pool_, std::move(write));
    last_[key] = next;
    return next;
}

QFuture<void> FlowWriteQueue::post(const std::vector<QString>& flowPaths, std::function<void()> write)
{
    if (flowPaths.size() == 1)
        return post(flowPaths.front(), std::move(write));
    forgetFinished();
    QList<QFuture<void>> earlier;
    for (const QString& path : flowPaths) {
        if (const auto it = last_.find(QDir::cleanPath(path)); it != last_.end())
            earlier.append(it->second);
    }
    // Waiting for the earlier writes holds no thread of the pool.
    QFuture<void> next = earlier.isEmpty()
        ? QtConcurrent::run(&pool_, std::move(write))
        : QtFuture::whenAll(earlier.begin(), earlier.end()).then(&pool_, [write = std::move(write)](const QList<QFuture<void>>&) { write(); });
    // Later writes to any listed flow wait for this combined write.
    for (const QString& path : flowPaths)
        last_[QDir::cleanPath(path)] = next;
    return next;
}

void FlowWriteQueue::settle(const QString& flowPath)
{
    const auto it = last_.find(QDir::cleanPath(flowPath));
    if (it == last_.end())
        return;
    // Blocks the caller.
    it->second.waitForFinished();
    last_.erase(it);
}

bool FlowWriteQueue::isBusy(const QString& flowPath) const
{
    const auto it = last_.find(QDir::cleanPath(flowPath));
    return it != last_.end() && !it->second.isFinished();
}

void FlowWriteQueue::forgetFinished()
{
    for (auto it = last_.begin(); it != last_.end();)
        it = it->second.isFinished() ? last_.erase(it) : std::next(it);
}

}  // namespace zembra
