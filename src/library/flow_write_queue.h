#pragma once

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <map>
#include <vector>

namespace zembra {

// Background writes of flows' records, one at a time per flow and in the order they were
// posted, each flow waiting only for its own. Posting and settling happen on one thread (the
// library model's): a write can then only start between that thread's own steps once settled.
class FlowWriteQueue {
public:
    FlowWriteQueue();
    // Waits for every write posted.
    ~FlowWriteQueue();
    FlowWriteQueue(const FlowWriteQueue&) = delete;
    FlowWriteQueue& operator=(const FlowWriteQueue&) = delete;

    // Runs `write` once the earlier writes of `flowPath` are done. It must not throw.
    QFuture<void> post(const QString& flowPath, std::function<void()> write);
    // The same for a write to several flows: it waits for the earlier writes of each, and
    // their later writes wait for it.
    QFuture<void> post(const std::vector<QString>& flowPaths, std::function<void()> write);
    // Blocks until the writes of `flowPath` posted so far are done.
    void settle(const QString& flowPath);
    // Whether a write of `flowPath` posted so far is still to end.
    bool isBusy(const QString& flowPath) const;

private:
    void forgetFinished();

    QThreadPool pool_;
    std::map<QString, QFuture<void>> last_;
};

}  // namespace zembra
