/*
 * Holds typed flow names per folder in `waiting_` until a single-shot pause timer fires, then
 * hands each one to the library's asynchronous save. Saves in flight are counted per folder in
 * `storing_`, so `draft` still reports a name until its last save answers. The destructor flushes
 * whatever waits.
 */
#include "gallery/flow_name_drafts.h"

#include "library/flow_library.h"
#include "library/store_outcome.h"

#include <QPointer>

namespace zembra {

FlowNameDrafts::FlowNameDrafts(FlowLibrary& library,
                               std::function<void(const QString& folder, const QString& why)> failed, int pauseMs,
                               QObject* parent)
    : QObject(parent), library_(library), failed_(std::move(failed))
{
    pause_.setSingleShot(true);
    pause_.setInterval(pauseMs);
    connect(&pause_, &QTimer::timeout, this, &FlowNameDrafts::flushAll);
}

FlowNameDrafts::~FlowNameDrafts() { flushAll(); }

void FlowNameDrafts::edit(const QString& folder, const QString& id, const QString& name)
{
    // A later edit replaces the folder's earlier draft, so only the last name typed is saved.
    waiting_.insert(folder, Draft{id, name});
    // Every edit restarts the one timer, so no folder is flushed until no folder has been edited
    // for pauseMs.
    pause_.start();
}

void FlowNameDrafts::flush(const QString& folder)
{
    const auto it = waiting_.constFind(folder);
    if (it == waiting_.cend())
        return;
    const Draft draft = *it;
    waiting_.erase(it);
    store(folder, draft);
}

void FlowNameDrafts::flushAll()
{
    pause_.stop();
    const QHash<QString, Draft> names = std::exchange(waiting_, {});
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        store(it.key(), it.value());
}

std::optional<QString> FlowNameDrafts::draft(const QString& folder) const
{
    if (const auto it = waiting_.constFind(folder); it != waiting_.cend())
        return it->name;
    if (const auto it = storing_.constFind(folder); it != storing_.cend())
        return it->first;
    return std::nullopt;
}

void FlowNameDrafts::store(const QString& folder, const Draft& draft)
{
    auto& entry = storing_[folder];
    entry.first = draft.name;
    // The count keeps the draft through overlapping saves of one folder; the name kept is the
    // newest one handed over.
    ++entry.second;
    // The continuation can run after this object is gone; the guarded pointer makes it return at
    // once then.
    const QPointer<FlowNameDrafts> self(this);
    library_.saveFlowName(folder, draft.name, draft.id).then(&library_, [self, folder](const StoreOutcome& outcome) {
        if (!self)
            return;
        const auto it = self->storing_.find(folder);
        if (it != self->storing_.end() && --it->second <= 0)
            self->storing_.erase(it);
        // Every outcome other than done reaches `failed`, with the outcome's text.
        if (outcome.kind() != StoreOutcome::Kind::done && self->failed_)
            self->failed_(folder, outcome.text());
    });
}

}  // namespace zembra
