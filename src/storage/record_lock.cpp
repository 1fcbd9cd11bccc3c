/*
 * Gives each cleaned path its own recursive mutex, kept in a registry of weak pointers. A
 * RecordLock holds the shared pointers, so a mutex lives as long as someone holds it. The two-path
 * constructor takes both mutexes without deadlock.
 */
#include "storage/record_lock.h"

#include <QDir>

#include <map>

namespace zembra {
namespace {

std::mutex registryMutex;
std::map<QString, std::weak_ptr<std::recursive_mutex>> registry;

std::shared_ptr<std::recursive_mutex> mutexOf(const QString& path)
{
    const QString key = QDir::cleanPath(path);
    const std::lock_guard guard(registryMutex);
    // Looking up a missing key adds an empty slot, which is filled just below.
    std::weak_ptr<std::recursive_mutex>& slot = registry[key];
    std::shared_ptr<std::recursive_mutex> mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::recursive_mutex>();
        slot = mutex;
        // Flows come and go: drop what nobody holds once the map grows.
        if (registry.size() > 256) {
            for (auto it = registry.begin(); it != registry.end();)
                it = it->second.expired() ? registry.erase(it) : std::next(it);
        }
    }
    return mutex;
}

}  // namespace

RecordLock::RecordLock(const QString& path)
{
    held_.push_back(mutexOf(path));
    held_.front()->lock();
}

RecordLock::RecordLock(const QString& first, const QString& second)
{
    held_.push_back(mutexOf(first));
    const std::shared_ptr<std::recursive_mutex> other = mutexOf(second);
    // Two spellings of one path share one mutex, which is locked and held once, so the destructor
    // unlocks it once.
    if (other == held_.front()) {
        held_.front()->lock();
        return;
    }
    held_.push_back(other);
    // std::lock takes both mutexes whatever order another thread uses.
    std::lock(*held_[0], *held_[1]);
}

RecordLock::~RecordLock()
{
    // Released in the reverse of the order they were taken.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
        (*it)->unlock();
}

}  // namespace zembra
