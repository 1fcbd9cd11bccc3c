#pragma once

#include "platform/translation_service.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

class QProcess;
class QTimer;

namespace zembra {

// One Apertium mode kept running as a chain of its programs in null-flush mode, so each
// request costs the translation alone, not the start of a dozen programs and the loading of
// their data. Started on the first request, started again after it died, stopped when
// destroyed. Lives on the translation thread; one request at a time.
class ApertiumPipeline : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const TranslationResult&)>;

    ApertiumPipeline(std::vector<QStringList> stages, std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~ApertiumPipeline() override;

    // Starts the programs unless they run already.
    void start();
    bool running() const { return !processes_.empty(); }
    // A request that gets no answer within the time-out stops the programs.
    void translate(const QString& text, Done done);
    // How many times the programs were started (the first time included).
    int starts() const { return starts_; }

private:
    void readAnswer();
    void stageFinished(int stage, int exitCode, bool crashed);
    // Stops the programs and reports the failure to the request under way, if any.
    void fail(const QString& failure);
    void stop();

    std::vector<QStringList> stages_;
    std::chrono::milliseconds timeout_;
    std::vector<QProcess*> processes_;
    std::vector<QString> errors_;  // last line each program wrote to its error output
    QTimer* timer_;
    QByteArray buffer_;
    Done done_;
    int starts_ = 0;
};

}  // namespace zembra
