/*
 * Finds hidden bake files named like a UUID with ".mov" in flow folders and moves each one the
 * flow's record doesn't list into the set-aside area through JournalRun. It never deletes them.
 * Each folder is handled on its own. If the folder can't be located, can't be listed, has no bake
 * names, or its record can't be read, the folder is skipped and nothing in it moves.
 */
#include "storage/bake_leftovers.h"

#include "platform/file_system.h"
#include "storage/store_journal.h"

#include <QRegularExpression>

#include <algorithm>

namespace zembra::BakeLeftovers {

bool isBakeName(const QString& name)
{
    // Built once and shared by every call. The ".bake-" prefix and the ".mov" suffix must match
    // case exactly, while the hex digits may be either case, in groups of 8-4-4-4-12.
    static const QRegularExpression pattern(QStringLiteral(
        "^\\.bake-[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\.mov$"));
    return pattern.match(name).hasMatch();
}

int setAside(const FlowStore& store, const std::vector<QString>& folderNames)
{
    int moved = 0;
    for (const QString& folderName : folderNames) {
        QStringList names;
        QString folder;
        try {
            folder = store.folderPath(folderName);
            names = FileSystem::entryNames(folder);
        } catch (const std::exception&) {
            continue;
        }
        // Filtering before the record is read means a folder without bake names never costs a
        // record read.
        names.removeIf([](const QString& name) { return !isBakeName(name); });
        if (names.isEmpty())
            continue;
        // A throw and an absent record are treated the same way, so either one leaves the whole
        // folder as it is.
        const std::optional<FlowMeta> meta = [&]() -> std::optional<FlowMeta> {
            try {
                return store.readMetaIfReadable(folderName);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }();
        if (!meta)
            continue;  // what it lists can't be told
        for (const QString& name : names) {
            // The comparison is an exact, case-sensitive match against each screen's filename. A
            // bake name that some screen uses is therefore kept.
            const bool listed = std::any_of(meta->screens.begin(), meta->screens.end(),
                                                    [&](const ScreenRef& s) { return s.filename == name; });
            if (listed)
                continue;
            try {
                JournalRun::setAside(store, folder + QLatin1Char('/') + name);
                // Only moves that succeed are counted, so the result can be lower than the number
                // of unlisted names.
                ++moved;
            } catch (const std::exception&) {
                // Tried again at the next start.
            }
        }
    }
    return moved;
}

}  // namespace zembra::BakeLeftovers
