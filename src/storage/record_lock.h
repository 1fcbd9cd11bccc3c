#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace zembra {

// Held across a read-change-write of one record (a flow's meta.json, keyed by its folder, or
// the library's index.json), so that a writer on another thread never writes between another's
// read and write. Recursive on one thread. Order: flows before the journal's run, the index
// last and alone.
class RecordLock {
public:
    // Paths are cleaned; two spellings of one folder share a lock.
    explicit RecordLock(const QString& path);
    // Both at once, whatever order another thread takes them in.
    RecordLock(const QString& first, const QString& second);
    ~RecordLock();
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

private:
    std::vector<std::shared_ptr<std::recursive_mutex>> held_;
};

}  // namespace zembra
