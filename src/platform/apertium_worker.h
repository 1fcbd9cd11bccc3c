#pragma once

#include "platform/translation_service.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <functional>

namespace zembra {

class ApertiumDispatcher;

// The thread that runs Apertium: one long-lived pipeline per mode, reused across requests,
// the least recently used stopped beyond a few. Requests run one after the other; answers
// come back on the main thread. Destroying the worker stops every program.
class ApertiumWorker : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const TranslationResult&)>;
    static constexpr int maxPipelines = 4;

    ApertiumWorker(QString modesFolder, std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~ApertiumWorker() override;

    // Runs the text through the modes in turn. `done` is called on this object's thread, and
    // not at all once `receiver` is gone.
    void translate(const QStringList& modes, const QString& text, QObject* receiver, Done done);
    // Starts the programs of the modes ahead of the first request.
    void warmUp(const QStringList& modes);

private:
    struct Pending {
        QPointer<QObject> receiver;
        Done done;
    };
    void deliver(quint64 id, const TranslationResult& result);

    QThread thread_;
    ApertiumDispatcher* dispatcher_;
    QHash<quint64, Pending> pending_;
    quint64 nextId_ = 0;
};

}  // namespace zembra
