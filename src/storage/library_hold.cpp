/*
 * Lets every caller in this process on one library share a single LibraryLock. Holds are found by
 * the folder's device and inode, so different spellings of a path reach the same one. The map
 * keeps only weak pointers: the lock lives while some caller keeps the returned shared pointer.
 * One mutex covers every look-up and insertion.
 */
#include "storage/library_hold.h"

#include <QFile>

#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace zembra {
namespace {

// A library is known by its folder's identity: a path may name one in many ways.
using FolderKey = std::pair<dev_t, ino_t>;

std::optional<FolderKey> keyOf(const QString& root)
{
    // A failed stat or a non-folder gives no key, which take answers with an empty Outcome.
    struct stat st {};
    if (::stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return FolderKey{st.st_dev, st.st_ino};
}

std::mutex holdsMutex;
std::map<FolderKey, std::weak_ptr<LibraryHold>>& holds()
{
    static std::map<FolderKey, std::weak_ptr<LibraryHold>> all;
    return all;
}

std::shared_ptr<LibraryHold> heldHere(const FolderKey& key)
{
    const auto it = holds().find(key);
    // An entry whose hold has been let go counts as not held.
    return it == holds().end() ? nullptr : it->second.lock();
}

}  // namespace

LibraryHold::LibraryHold(LibraryLock lock) : lock_(std::move(lock)) {}

LibraryHold::~LibraryHold() = default;

LibraryHold::Outcome LibraryHold::take(const QString& root, bool overrule)
{
    const std::optional<FolderKey> key = keyOf(root);
    if (!key)
        return {};
    const std::lock_guard<std::mutex> guard(holdsMutex);
    if (std::shared_ptr<LibraryHold> shared = heldHere(*key))
        return {std::move(shared), std::nullopt};
    // Taken under the mutex, so two threads can't both take the lock for one folder.
    LibraryLock::Attempt attempt = LibraryLock::take(root, overrule);
    if (!attempt.lock)
        return {nullptr, std::move(attempt.refused)};
    auto hold = std::make_shared<LibraryHold>(std::move(*attempt.lock));
    // Only a weak reference is kept; it replaces any expired entry for the folder.
    holds()[*key] = hold;
    return {std::move(hold), std::nullopt};
}

bool LibraryHold::isHeld(const QString& root)
{
    const std::optional<FolderKey> key = keyOf(root);
    const std::lock_guard<std::mutex> guard(holdsMutex);
    return key && heldHere(*key) != nullptr;
}

}  // namespace zembra
