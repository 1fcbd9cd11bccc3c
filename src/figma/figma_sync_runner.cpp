#include "figma/figma_sync_runner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent>

namespace zembra {
namespace {

QPointer<FigmaSyncRunner>& sharedRunner()
{
    static QPointer<FigmaSyncRunner> runner;
    return runner;
}

// Runs at the start of the application's destructor, before its children (the shared HTTP
// session) go, also when the event loop never ran.
void shutdownShared()
{
    if (FigmaSyncRunner* runner = sharedRunner().data())
        runner->shutdown();
}

}  // namespace

FigmaSyncRunner::FigmaSyncRunner(QObject* parent) : QObject(parent)
{
    // Requests wait on a worker thread; a pool of its own keeps them from starving other background work.
    pool_.setMaxThreadCount(2);
}

FigmaSyncRunner::~FigmaSyncRunner() { shutdown(); }

FigmaSyncRunner& FigmaSyncRunner::shared()
{
    static FigmaSyncRunner* runner = [] {
        auto* r = new FigmaSyncRunner;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            r->moveToThread(app->thread());
            r->setParent(app);
            connect(app, &QCoreApplication::aboutToQuit, r, &FigmaSyncRunner::shutdown);
            qAddPostRoutine(shutdownShared);
        }
        sharedRunner() = r;
        return r;
    }();
    return *runner;
}

QFuture<FigmaSyncResult> FigmaSyncRunner::start(Job job)
{
    auto cancellation = std::make_shared<FigmaSyncCancellation>(this);
    {
        const std::lock_guard lock(mutex_);
        if (closed_)
            return QtFuture::makeReadyFuture(FigmaSyncResult(FigmaSyncError::cancelled()));
        running_.insert(cancellation);
    }
    return QtConcurrent::run(&pool_, [this, cancellation, job = std::move(job)] {
        FigmaSyncResult result = job(*cancellation);
        // A result that arrives while the application quits is dropped.
        if (cancellation->isCancelled())
            result = FigmaSyncError::cancelled();
        const std::lock_guard lock(mutex_);
        running_.erase(cancellation);
        return result;
    });
}

void FigmaSyncRunner::shutdown()
{
    std::set<std::shared_ptr<FigmaSyncCancellation>> running;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        running = running_;
    }
    for (const auto& cancellation : running)
        cancellation->cancel();
    pool_.waitForDone();
}

}  // namespace zembra
