#include "ocr/recognition_threads.h"

#include "platform/system_memory.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace zembra::RecognitionThreads {
namespace {

// One engine per core, as many as memory holds: each keeps its languages' data and, while it
// reads a screen, the engine's copies of it (about 80 MB for a phone screen in three
// languages). The pass takes at most about half a gigabyte for its engines however many cores
// there are, and less when the system has less to spare.
int indexingThreads()
{
    constexpr qint64 bytesPerEngine = qint64(80) << 20;
    constexpr qint64 passBudget = qint64(480) << 20;
    const int cores = std::max(1, QThread::idealThreadCount());
    qint64 budget = passBudget;
    if (const std::optional<qint64> available = SystemMemory::availableBytes())
        budget = std::min(budget, *available / 3);
    return int(std::clamp<qint64>(budget / bytesPerEngine, 1, cores));
}

// Never destroyed, so never waited for: nothing ties them to the application object, whose
// end would wait for every recognition still running, even one whose engine can't stop.
QThreadPool* makePool(int threads, QThread::Priority priority)
{
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(threads);
    pool->setThreadPriority(priority);
    return pool;
}

}  // namespace

QThreadPool& indexing()
{
    static QThreadPool* const pool = makePool(indexingThreads(), QThread::LowPriority);
    return *pool;
}

QThreadPool& onDemand()
{
    static QThreadPool* const pool = makePool(2, QThread::InheritPriority);
    return *pool;
}

bool settle()
{
    // Done only when nothing runs or waits; the idle threads are then joined.
    return indexing().waitForDone(0) && onDemand().waitForDone(0);
}

}  // namespace zembra::RecognitionThreads
