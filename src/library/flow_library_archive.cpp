/*
 * Exports an application's flows to an archive, inspects an archive for flow ids the library
 * already holds, and imports an archive's flows, each in a synchronous and a background form. The
 * background forms take what they need on the calling thread (a copy of the store, the set of ids,
 * or an ImportSnapshot), so the worker reads only those copies. Imports then reload and announce
 * on the library's thread through `.then(this, ...)`. adopt does the import work: it checks free
 * space once, then copies the manifest's entries in order and counts imported, failed and
 * finishing flows.
 */
#include "library/flow_library.h"

#include "library/library_grouping.h"
#include "models/uuid_text.h"
#include "platform/file_system.h"

#include <QtConcurrent/QtConcurrentRun>

namespace zembra {

void FlowLibrary::exportApplication(const QString& application, const QString& destination) const
{
    const FlowStore s = store();
    AppArchive::exportApp(application, s, AppArchive::indexForExport(s), destination);
}

QFuture<void> FlowLibrary::exportApplicationInBackground(const QString& application, const QString& destination,
                                                         Cancelled cancelled) const
{
    // The store is copied into the lambda when the call is made, so the export reads the library
    // as it was at that moment.
    return QtConcurrent::run([s = store(), application, destination, cancelled] {
        AppArchive::exportApp(application, s, AppArchive::indexForExport(s), destination, cancelled);
    });
}

QSet<QString> FlowLibrary::flowIds() const
{
    QSet<QString> ids;
    for (const FlowSummary& summary : summaries_)
        ids.insert(summary.id);
    return ids;
}

// An entry counts when its record's id is one of the library's ids. An entry listed twice with a
// known id counts twice, because the manifest is not de-duplicated.
int FlowLibrary::countConflicts(const AppArchive::Extracted& extracted, const QSet<QString>& ids)
{
    int conflicts = 0;
    for (const QString& entry : extracted.manifest.flows) {
        try {
            if (ids.contains(extracted.readMeta(entry).id))
                ++conflicts;
        } catch (const std::exception&) {
            // Unreadable or unsafe entries are not counted.
        }
    }
    return conflicts;
}

FlowLibrary::Inspection FlowLibrary::inspectArchive(const QString& archive) const
{
    // Conflicts start at zero and are filled in after extraction; an extraction that throws leaves
    // this call through that exception.
    Inspection out{AppArchive::extract(archive), 0};
    out.conflicts = countConflicts(out.extracted, flowIds());
    return out;
}

QFuture<FlowLibrary::Inspection> FlowLibrary::inspectArchiveInBackground(const QString& archive,
                                                                       Cancelled cancelled) const
{
    // flowIds() runs here, on the calling thread, so the worker never reads summaries_. The Limits
    // carry the cancel into the extraction.
    return QtConcurrent::run([archive, ids = flowIds(), cancelled] {
        ZipExtractor::Limits limits;
        limits.cancelled = cancelled;
        Inspection out{AppArchive::extract(archive, limits), 0};
        out.conflicts = countConflicts(out.extracted, ids);
        return out;
    });
}

FlowLibrary::ImportSnapshot FlowLibrary::importSnapshot() const
{
    // folderOfId starts empty and is filled below from each listed flow. applications_ is copied
    // so the duplicate mode can pick a name the library does not hold.
    ImportSnapshot snapshot{store(), {}, applications_, {}};
    std::vector<QString> indexed;
    for (const FlowSummary& summary : summaries_) {
        snapshot.folderOfId.emplace(summary.id, summary.folderName);
        indexed.push_back(summary.folderName);
    }
    // These are the folders a clip bake is writing into at the time of the snapshot; adopt refuses
    // to replace any of them.
    snapshot.savingClip = savingClipOf(indexed);
    return snapshot;
}

FlowLibrary::ImportResult FlowLibrary::importArchive(const AppArchive::Extracted& extracted,
                                                     ImportConflictResolution resolution)
{
    // No progress or cancel is passed. The empty LibraryChange tells other windows to follow the
    // whole library.
    const ImportResult result = adopt(importSnapshot(), extracted, resolution, {});
    reload();
    announce(LibraryChange{});
    return result;
}

QFuture<FlowLibrary::ImportResult> FlowLibrary::importArchiveInBackground(const AppArchive::Extracted& extracted,
                                                                         ImportConflictResolution resolution,
                                                                         Progress progress, Cancelled cancelled)
{
    return QtConcurrent::run([snapshot = importSnapshot(), extracted, resolution, progress, cancelled] {
               return adopt(snapshot, extracted, resolution, progress, cancelled);
           })
        .then(this, [this](ImportResult result) {
            reload();
            announce(LibraryChange{});
            return result;
        });
}

FlowLibrary::ImportResult FlowLibrary::adopt(const ImportSnapshot& snapshot, const AppArchive::Extracted& extracted,
                                             ImportConflictResolution resolution, const Progress& progress,
                                             const Cancelled& cancelled)
{
    // The destructor runs on every exit, including a throw from requireFreeSpace. The extraction
    // is therefore cleaned up whether the import completes, stops early or fails.
    struct Cleanup {
        const AppArchive::Extracted& extracted;
        ~Cleanup() { extracted.cleanup(); }
    };
    const Cleanup cleanup{extracted};

    ImportResult result;
    const FlowStore& s = snapshot.store;
    // This is a local copy that is updated as each flow is adopted. A later entry with the same id
    // then replaces the folder adopted earlier in this import, not the one listed before it.
    std::map<QString, QString> folderOfId = snapshot.folderOfId;
    const bool duplicate = resolution == ImportConflictResolution::duplicate;
    // For example, when "Mail" and "Mail copy" already exist, the duplicates go to "Mail copy 2".
    result.application = duplicate ? uniqueApplicationName(extracted.manifest.application, snapshot.applications)
                                   : extracted.manifest.application;

    // Refused as a whole, before any copy, when the payload can't fit beside the library.
    FileSystem::requireFreeSpace(s.root(), FileSystem::treeBytes(extracted.payloadDir));

    // Progress is reported before each entry with the count done so far. With 3 flows that gives
    // (0,3), (1,3), (2,3), and then (3,3) after the loop, also when the loop is cancelled.
    const auto total = static_cast<qint64>(extracted.manifest.flows.size());
    qint64 done = 0;
    for (const QString& entry : extracted.manifest.flows) {
        if (cancelled && cancelled())
            break;
        if (progress)
            progress(done, total);
        ++done;
        FlowMeta meta;
        QString source;
        try {
            meta = extracted.readMeta(entry);
            source = extracted.flowFolder(entry);
        } catch (const std::exception&) {
            ++result.failed;
            continue;
        }

        std::optional<QString> replaced;
        if (duplicate) {
            meta.application = result.application;
            // A fresh id means no duplicated flow can match an existing one or replace it.
            meta.id = newUuidText();
        } else if (const auto it = folderOfId.find(meta.id); it != folderOfId.end()) {
            // The replace mode with a known id: `replaced` names the library's folder that
            // adoptFlow removes once the copy is in.
            replaced = it->second;
            // Its folder is about to go while a clip bake still writes into it.
            if (snapshot.savingClip.count(*replaced)) {
                ++result.failed;
                continue;
            }
        }

        // The copy is adopted and checked first: the index entry of the id then names it, and
        // only then does the library's flow of that id go. A failed adoption loses nothing.
        try {
            const QString adopted = s.adoptFlow(meta, source, replaced);
            folderOfId[meta.id] = adopted;
        } catch (const std::exception&) {
            // Marked made before a step failed: the copy stands, and the next open puts it in place.
            if (!StoreOutcome::of(std::current_exception()).stands()) {
                ++result.failed;
                continue;
            }
            ++result.finishing;
        }
        ++result.imported;
    }
    if (progress)
        progress(total, total);
    return result;
}

// Tries base, then "base copy", then "base copy 2", "base copy 3" and so on. For example, with
// {"A", "A copy", "A copy 2"} taken, it returns "A copy 3".
QString FlowLibrary::uniqueApplicationName(const QString& base, const QStringList& existing)
{
    if (!existing.contains(base))
        return base;
    const QString copy = base + QStringLiteral(" copy");
    if (!existing.contains(copy))
        return copy;
    for (qint64 n = 2;; ++n) {
        const QString candidate = copy + QLatin1Char(' ') + QString::number(n);
        if (!existing.contains(candidate))
            return candidate;
    }
}

}  // namespace zembra
