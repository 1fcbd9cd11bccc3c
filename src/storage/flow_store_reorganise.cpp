#include "platform/file_system.h"
#include "storage/flow_store.h"

#include <algorithm>

namespace zembra {
namespace {

// The index as it is on disk, or nothing when it is missing or unreadable: a broken index is
// never overwritten by a reorganisation.
std::optional<LibraryIndex> readIndex(const FlowStore& store)
{
    try {
        return decodeJson<LibraryIndex>(FileSystem::readFile(store.indexPath()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeIndex(const FlowStore& store, const LibraryIndex& index)
{
    store.directoryCreator(store.root(), true);
    const QByteArray data = FlowStore::encoder().encode(index);
    // Through the index writer, so a failed write leaves the previous index whole.
    store.indexWriter(data, store.indexPath());
}

// Moves the first element matching `key` in front of the first one matching `before`, or to
// the end; false when nothing matches `key`.
template <class T, class Key>
bool moveBefore(std::vector<T>& list, const QString& key, const std::optional<QString>& before, Key keyOf)
{
    const auto from = std::find_if(list.begin(), list.end(), [&](const T& e) { return keyOf(e) == key; });
    if (from == list.end())
        return false;
    T moved = std::move(*from);
    list.erase(from);
    auto to = list.end();
    if (before)
        to = std::find_if(list.begin(), list.end(), [&](const T& e) { return keyOf(e) == *before; });
    list.insert(to, std::move(moved));
    return true;
}

}  // namespace

void FlowStore::renameCategoryInIndex(const QString& from, const QString& to) const
{
    if (to == from)
        return;
    const RecordLock lock = lockIndex();
    std::optional<LibraryIndex> index = readIndex(*this);
    if (!index)
        return;
    auto& categories = index->categories;
    const auto named = [&](const QString& name) {
        return std::find_if(categories.begin(), categories.end(), [&](const CategoryNode& c) { return c.name == name; });
    };
    const auto node = named(from);
    if (node == categories.end())
        return;
    if (named(to) != categories.end())
        categories.erase(node);  // merge: the node already named `to` keeps its place
    else
        node->name = to;
    writeIndex(*this, *index);
}

void FlowStore::moveCategory(const QString& name, const std::optional<QString>& before) const
{
    if (before && *before == name)
        return;
    const RecordLock lock = lockIndex();
    std::optional<LibraryIndex> index = readIndex(*this);
    if (!index || !moveBefore(index->categories, name, before, [](const CategoryNode& c) -> const QString& { return c.name; }))
        return;
    writeIndex(*this, *index);
}

void FlowStore::moveIndexedFlow(const QString& folderName, const std::optional<QString>& before) const
{
    if (before && *before == folderName)
        return;
    const RecordLock lock = lockIndex();
    std::optional<LibraryIndex> index = readIndex(*this);
    if (!index || !moveBefore(index->flows, folderName, before, [](const FlowSummary& f) -> const QString& { return f.folderName; }))
        return;
    writeIndex(*this, *index);
}

}  // namespace zembra
