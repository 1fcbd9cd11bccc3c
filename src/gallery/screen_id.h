#pragma once

#include <QHashFunctions>
#include <QString>
#include <functional>

namespace zembra {

// One screen anywhere in the library: its flow folder (relative to the library root) and its
// file name inside that folder.
struct ScreenID {
    QString folder;
    QString filename;

    bool operator==(const ScreenID&) const = default;
};

inline size_t qHash(const ScreenID& id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, id.folder, id.filename);
}

}  // namespace zembra

template <>
struct std::hash<zembra::ScreenID> {
    size_t operator()(const zembra::ScreenID& id) const noexcept { return zembra::qHash(id); }
};
