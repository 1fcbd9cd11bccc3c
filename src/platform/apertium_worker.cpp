/*
 * Splits Apertium work across two threads. ApertiumWorker stays on the caller's thread, numbering
 * requests and holding their callbacks. ApertiumDispatcher lives on its own thread: it queues
 * jobs, runs them one at a time through one pipeline per mode, and keeps at most maxPipelines
 * pipelines, evicting the least recently used. Requests cross to the dispatcher by queued
 * invocation with their id, and results return the same way to deliver, which skips callbacks
 * whose receiver is gone. A route of several modes feeds each mode's answer into the next before a
 * single reply.
 */
#include "platform/apertium_worker.h"

#include "platform/apertium_mode_file.h"
#include "platform/apertium_pipeline.h"

#include <QFile>
#include <deque>
#include <list>
#include <map>

namespace zembra {

// The worker's half on the translation thread: owns the pipelines and the queue.
class ApertiumDispatcher : public QObject {
public:
    using Reply = std::function<void(quint64, const TranslationResult&)>;

    ApertiumDispatcher(QString modesFolder, std::chrono::milliseconds timeout, Reply reply)
        : modesFolder_(std::move(modesFolder)), timeout_(timeout), reply_(std::move(reply))
    {
    }

    void enqueue(quint64 id, QStringList modes, QString text)
    {
        queue_.push_back({id, std::move(modes), std::move(text)});
        // Runs the job at once only when no other job is under way.
        next();
    }

    void warmUp(const QStringList& modes)
    {
        // Each lookup counts as a use and may evict older pipelines.
        for (const QString& mode : modes)
            if (ApertiumPipeline* pipeline = this->pipeline(mode))
                pipeline->start();
    }

    void stopAll()
    {
        // Queued jobs are dropped without a reply. Pipelines are deleted directly since this runs
        // on their own thread.
        queue_.clear();
        for (auto& [mode, pipeline] : pipelines_)
            delete pipeline;
        pipelines_.clear();
        recent_.clear();
    }

private:
    struct Job {
        quint64 id;
        QStringList modes;
        QString text;
    };

    void next()
    {
        // Keeps jobs strictly one after another. busy_ is cleared only in finish.
        if (busy_ || queue_.empty())
            return;
        busy_ = true;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        step(job.id, job.modes, job.text);
    }

    // One mode of a job; the output of each feeds the next.
    void step(quint64 id, QStringList modes, const QString& text)
    {
        // modes holds the rest of the route. A route of two modes makes two steps, each taking one
        // mode.
        const QString mode = modes.takeFirst();
        ApertiumPipeline* pipeline = this->pipeline(mode);
        if (!pipeline) {
            // Reached when the mode file can't be opened or isn't a plain pipeline of words.
            finish(id, {std::nullopt, QStringLiteral("Apertium failed: the mode %1 can't be read").arg(mode), false});
            return;
        }
        pipeline->translate(text, [this, id, modes](const TranslationResult& result) {
            // Called from inside the pipeline's own signals: carry on from the event loop.
            QMetaObject::invokeMethod(
                this,
                [this, id, modes, result] {
                    // A failure ends the job at once. For a route [a, b], a's text becomes b's
                    // input and b's result is the reply.
                    if (result.text && !modes.isEmpty())
                        step(id, modes, *result.text);
                    else
                        finish(id, result);
                },
                Qt::QueuedConnection);
        });
    }

    void finish(quint64 id, const TranslationResult& result)
    {
        // Cleared before the reply, so next() can start the following job straight away.
        busy_ = false;
        reply_(id, result);
        next();
    }

    ApertiumPipeline* pipeline(const QString& mode)
    {
        // Recorded as used before the lookup, whether or not a pipeline results.
        recent_.remove(mode);
        recent_.push_front(mode);
        if (auto found = pipelines_.find(mode); found != pipelines_.end())
            return found->second;
        QFile file(modesFolder_ + QLatin1Char('/') + mode + QStringLiteral(".mode"));
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        std::optional<std::vector<QStringList>> stages =
            ApertiumModeFile::streamingStages(QString::fromUtf8(file.readAll()));
        if (!stages)
            return nullptr;
        // Parented to the dispatcher, so it lives on this thread.
        auto* pipeline = new ApertiumPipeline(std::move(*stages), timeout_, this);
        pipelines_[mode] = pipeline;
        // With maxPipelines at 4, a fifth distinct mode removes the one used longest ago. A name
        // in recent_ without a pipeline is simply popped.
        while (recent_.size() > size_t(ApertiumWorker::maxPipelines)) {
            const QString oldest = recent_.back();
            recent_.pop_back();
            if (auto found = pipelines_.find(oldest); found != pipelines_.end()) {
                // Idle: only one request runs at a time, and it uses the newest modes.
                found->second->deleteLater();
                pipelines_.erase(found);
            }
        }
        return pipeline;
    }

    QString modesFolder_;
    std::chrono::milliseconds timeout_;
    Reply reply_;
    std::map<QString, ApertiumPipeline*> pipelines_;
    std::list<QString> recent_;  // most recently used first
    std::deque<Job> queue_;
    bool busy_ = false;
};

ApertiumWorker::ApertiumWorker(QString modesFolder, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
{
    thread_.setObjectName(QStringLiteral("apertium"));
    // The reply runs on the dispatcher's thread and posts deliver back to this object's thread.
    dispatcher_ = new ApertiumDispatcher(std::move(modesFolder), timeout,
                                         [this](quint64 id, const TranslationResult& result) {
                                             QMetaObject::invokeMethod(
                                                 this, [this, id, result] { deliver(id, result); },
                                                 Qt::QueuedConnection);
                                         });
    dispatcher_->moveToThread(&thread_);
    // The dispatcher is deleted on its own thread once that thread's loop ends.
    connect(&thread_, &QThread::finished, dispatcher_, &QObject::deleteLater);
    thread_.start();
}

ApertiumWorker::~ApertiumWorker()
{
    // Blocking, so every program has stopped before the thread quits. Like any blocking queued
    // call, it must not run on the dispatcher's own thread.
    QMetaObject::invokeMethod(
        dispatcher_, [dispatcher = dispatcher_] { dispatcher->stopAll(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void ApertiumWorker::translate(const QStringList& modes, const QString& text, QObject* receiver, Done done)
{
    if (modes.isEmpty()) {
        done({std::nullopt, QStringLiteral("no installed language pair translates it"), false});
        return;
    }
    // Ids start at 1 and are never reused within one worker.
    const quint64 id = ++nextId_;
    // The QPointer turns null once the receiver is destroyed, which is what stops the callback.
    pending_.insert(id, {receiver, std::move(done)});
    QMetaObject::invokeMethod(
        dispatcher_, [dispatcher = dispatcher_, id, modes, text] { dispatcher->enqueue(id, modes, text); },
        Qt::QueuedConnection);
}

void ApertiumWorker::warmUp(const QStringList& modes)
{
    // Queued behind requests posted earlier, so it runs after them.
    QMetaObject::invokeMethod(
        dispatcher_, [dispatcher = dispatcher_, modes] { dispatcher->warmUp(modes); }, Qt::QueuedConnection);
}

void ApertiumWorker::deliver(quint64 id, const TranslationResult& result)
{
    // take removes the entry in every case. An unknown id gives a default Pending, whose null
    // receiver skips the call.
    const Pending pending = pending_.take(id);
    if (pending.receiver && pending.done)
        pending.done(result);
}

}  // namespace zembra
