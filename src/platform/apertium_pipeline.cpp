/*
 * Runs one mode as a chain of processes, each one's standard output piped into the next, and
 * exchanges NUL-terminated requests and answers with it. start builds and launches the chain,
 * translate writes a request and arms the timer, and readAnswer gathers output up to a NUL and
 * hands it to the waiting callback. A stage exiting, a failed start or the timer firing all go
 * through fail, which stops the chain and reports to that callback. running() only tests whether
 * processes_ is non-empty, so every check after a failure depends on stop emptying it.
 */
#include "platform/apertium_pipeline.h"

#include "platform/apertium_stream_text.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace zembra {

ApertiumPipeline::ApertiumPipeline(std::vector<QStringList> stages, std::chrono::milliseconds timeout,
                                   QObject* parent)
    : QObject(parent), stages_(std::move(stages)), timeout_(timeout), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    // Once fail stops the chain, the next translate starts a fresh one.
    connect(timer_, &QTimer::timeout, this, [this] { fail(QStringLiteral("Apertium didn't answer in time")); });
}

ApertiumPipeline::~ApertiumPipeline()
{
    // Drops a waiting callback without calling it. stop never calls it either.
    done_ = nullptr;
    stop();
}

void ApertiumPipeline::start()
{
    // A running chain is kept as it is. An empty stage list starts nothing, so running() stays
    // false.
    if (running() || stages_.empty())
        return;
    ++starts_;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The programs read their text as UTF-8 only under a UTF-8 locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // One slot per stage, emptied on each start so a reason from an earlier chain is never
    // reported.
    errors_.assign(stages_.size(), QString());
    for (size_t i = 0; i < stages_.size(); ++i) {
        auto* process = new QProcess(this);
        process->setProcessEnvironment(environment);
        process->setProgram(stages_[i].first());
        process->setArguments(stages_[i].mid(1));
        // Each new process becomes the output target of the one before it: the first stage takes
        // requests and the last gives answers.
        if (!processes_.empty())
            processes_.back()->setStandardOutputProcess(process);
        processes_.push_back(process);
        const int stage = int(i);
        connect(process, &QProcess::readyReadStandardError, this, [this, process, stage] {
            const QString lines = QString::fromUtf8(process->readAllStandardError()).trimmed();
            if (!lines.isEmpty())
                errors_[size_t(stage)] = lines.section(QLatin1Char('\n'), -1);
        });
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Exits and crashes arrive through finished instead.
            if (error == QProcess::FailedToStart)
                fail(QStringLiteral("Apertium isn't installed on this computer"));
        });
        connect(process, &QProcess::finished, this, [this, stage](int code, QProcess::ExitStatus status) {
            stageFinished(stage, code, status == QProcess::CrashExit);
        });
    }
    connect(processes_.back(), &QProcess::readyReadStandardOutput, this, &ApertiumPipeline::readAnswer);
    // Each start may fail and stop the whole chain at once.
    const std::vector<QProcess*> processes = processes_;
    for (QProcess* process : processes) {
        if (!running())
            return;
        process->start();
    }
}

void ApertiumPipeline::translate(const QString& text, Done done)
{
    // A lazy start, so the first request, or one after a failure, waits while the programs load
    // under the same time-out.
    start();
    if (!running()) {
        // Nothing could be started: the failure was reported while no request waited.
        done({std::nullopt, QStringLiteral("Apertium isn't installed on this computer"), false});
        return;
    }
    // A callback still waiting here would be replaced without being called.
    done_ = std::move(done);
    // Clears leftover bytes of an abandoned answer so they can't become the start of this one.
    buffer_.clear();
    timer_->start(timeout_);
    processes_.front()->write(ApertiumStreamText::request(text));
}

void ApertiumPipeline::readAnswer()
{
    buffer_ += processes_.back()->readAllStandardOutput();
    // Output may arrive in pieces. Nothing is delivered before the closing NUL, and bytes after it
    // are cleared with the buffer.
    const qsizetype end = buffer_.indexOf('\0');
    if (end < 0)
        return;
    const QByteArray answer = buffer_.left(end);
    buffer_.clear();
    if (!done_)
        return;  // late or stray output of a request given up on
    timer_->stop();
    // Moved out before the call, so a callback that translates again keeps its new done_.
    Done done = std::move(done_);
    done_ = nullptr;
    done({ApertiumStreamText::answer(answer), QString(), false});
}

void ApertiumPipeline::stageFinished(int stage, int exitCode, bool crashed)
{
    if (!running())
        return;
    QProcess* process = processes_[size_t(stage)];
    // Error output still unread at exit replaces the earlier last line.
    const QString rest = QString::fromUtf8(process->readAllStandardError()).trimmed();
    if (!rest.isEmpty())
        errors_[size_t(stage)] = rest.section(QLatin1Char('\n'), -1);
    // A clean non-zero exit reports the last error line, or otherwise its status: exit 1 with no
    // message gives "Apertium failed: exit status 1". A crash or an exit of 0 counts as an
    // unexpected stop.
    if (!crashed && exitCode != 0) {
        QString reason = errors_[size_t(stage)];
        if (reason.isEmpty())
            reason = QStringLiteral("exit status %1").arg(exitCode);
        fail(QStringLiteral("Apertium failed: ") + reason);
        return;
    }
    fail(QStringLiteral("Apertium stopped unexpectedly"));
}

void ApertiumPipeline::fail(const QString& failure)
{
    // Stops first, so a callback that translates again starts a new chain.
    stop();
    Done done = std::move(done_);
    done_ = nullptr;
    if (done)
        done({std::nullopt, failure, false});
}

void ApertiumPipeline::stop()
{
    timer_->stop();
    buffer_.clear();
    std::vector<QProcess*> processes;
    processes.swap(processes_);
    for (QProcess* process : processes)
        process->disconnect(this);
    for (QProcess* process : processes) {
        // Every process is killed before any wait, so the one-second waits overlap instead of
        // adding up.
        if (process->state() != QProcess::NotRunning)
            process->kill();
    }
    for (QProcess* process : processes) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(1000);
        // Possibly inside one of its own signals.
        process->deleteLater();
    }
}

}  // namespace zembra
