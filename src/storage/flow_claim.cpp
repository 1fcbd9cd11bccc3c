/*
 * Keeps a process-wide table of folder claims, guarded by one mutex. The constructor waits until
 * no other thread holds an overlapping folder, while tryTake returns null instead of waiting. The
 * destructor removes the claim and wakes every waiter, which then re-checks. A thread's own claims
 * never block it.
 */
#include "storage/flow_claim.h"

#include <QDir>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace zembra {
namespace {

struct Hold {
    std::thread::id owner;
    std::vector<QString> folders;
};

std::mutex mutex;
std::condition_variable released;
std::map<quint64, Hold> holds;
quint64 lastId = 0;

bool overlaps(const QString& a, const QString& b)
{
    // The slash stops false overlaps: "/a" overlaps "/a/b" but not "/ab".
    return a == b || a.startsWith(b + QLatin1Char('/')) || b.startsWith(a + QLatin1Char('/'));
}

// Whether another thread holds one of `folders`. Under `mutex`.
bool taken(const std::vector<QString>& folders)
{
    // Holds belonging to the calling thread are skipped, so the same thread can nest claims
    // without deadlocking.
    const std::thread::id me = std::this_thread::get_id();
    return std::any_of(holds.begin(), holds.end(), [&](const auto& entry) {
        const Hold& hold = entry.second;
        return hold.owner != me && std::any_of(hold.folders.begin(), hold.folders.end(), [&](const QString& held) {
                   return std::any_of(folders.begin(), folders.end(),
                                      [&](const QString& wanted) { return overlaps(held, wanted); });
               });
    });
}

std::vector<QString> cleaned(std::vector<QString> folders)
{
    for (QString& folder : folders)
        folder = QDir::cleanPath(folder);
    return folders;
}

// The caller must hold the mutex. Ids start at 1 and are never reused.
quint64 add(std::vector<QString> folders)
{
    holds.emplace(++lastId, Hold{std::this_thread::get_id(), std::move(folders)});
    return lastId;
}

}  // namespace

FlowClaim::FlowClaim(std::vector<QString> folders)
{
    folders = cleaned(std::move(folders));
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return !taken(folders); });
    id_ = add(std::move(folders));
}

// For tryTake only. That caller already holds the mutex and has cleaned the folders, so this
// constructor neither locks nor cleans.
FlowClaim::FlowClaim(std::vector<QString> folders, Untaken)
{
    id_ = add(std::move(folders));
}

FlowClaim::~FlowClaim()
{
    {
        const std::lock_guard lock(mutex);
        holds.erase(id_);
    }
    // The notification is sent after the lock is released, so woken waiters don't immediately
    // block on the mutex.
    released.notify_all();
}

std::unique_ptr<FlowClaim> FlowClaim::tryTake(std::vector<QString> folders)
{
    folders = cleaned(std::move(folders));
    const std::lock_guard lock(mutex);
    if (taken(folders))
        return nullptr;
    return std::unique_ptr<FlowClaim>(new FlowClaim(std::move(folders), Untaken{}));
}

}  // namespace zembra
