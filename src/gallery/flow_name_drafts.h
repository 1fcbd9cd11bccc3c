#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace zembra {

class FlowLibrary;

// Flow names being typed in the library's bands. A name is stored once typing pauses, or at
// once when asked (Return, the field left); the storing runs off the main thread, one flow's
// names in the order typed. Names still waiting when this goes are stored then, so nothing
// typed is lost on quitting. Main thread only.
class FlowNameDrafts : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPauseMs = 500;

    // `failed` is told when a name could not be stored, and why; or that it was, with a step
    // left for the library's next open (the text of ChangeWillFinishError).
    FlowNameDrafts(FlowLibrary& library, std::function<void(const QString& folder, const QString& why)> failed,
                   int pauseMs = defaultPauseMs, QObject* parent = nullptr);
    ~FlowNameDrafts() override;

    // The name as typed now for the flow the user saw (`id`); it is stored after the pause,
    // and only while the folder still holds that flow.
    void edit(const QString& folder, const QString& id, const QString& name);
    // Stores the flow's waiting name now.
    void flush(const QString& folder);
    void flushAll();
    // The name typed for the flow and not yet in its summary: waiting, or being stored.
    std::optional<QString> draft(const QString& folder) const;

private:
    struct Draft {
        QString id;
        QString name;
    };
    void store(const QString& folder, const Draft& draft);

    FlowLibrary& library_;
    std::function<void(const QString&, const QString&)> failed_;
    QTimer pause_;
    QHash<QString, Draft> waiting_;
    // Names handed to the library and not written yet, with how many writes are under way.
    QHash<QString, std::pair<QString, int>> storing_;
};

}  // namespace zembra
