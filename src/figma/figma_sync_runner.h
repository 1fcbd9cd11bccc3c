#pragma once

#include "figma/figma_sync_cancellation.h"
#include "figma/figma_sync_result.h"

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace zembra {

// Owns the worker threads of comment syncs and their lifetime. When the application quits,
// every run still under way is cancelled and waited for, before the application's objects
// (the shared HTTP session among them) are destroyed; a run started after that is cancelled
// at once. Lives on the main thread.
class FigmaSyncRunner : public QObject {
    Q_OBJECT
public:
    using Job = std::function<FigmaSyncResult(FigmaSyncCancellation& cancellation)>;

    explicit FigmaSyncRunner(QObject* parent = nullptr);
    ~FigmaSyncRunner() override;

    // Made on first use; shuts down when the application quits.
    static FigmaSyncRunner& shared();

    // Runs `job` on a worker thread. The future never fails.
    QFuture<FigmaSyncResult> start(Job job);

    // Cancels every run and waits for them; later starts are cancelled at once. Main thread only.
    void shutdown();

private:
    QThreadPool pool_;
    std::mutex mutex_;
    std::set<std::shared_ptr<FigmaSyncCancellation>> running_;
    bool closed_ = false;
};

}  // namespace zembra
