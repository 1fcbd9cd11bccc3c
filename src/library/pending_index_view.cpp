/*
 * Lays unfinished journals over a loaded library index so that the listed flows match the disk.
 * Both functions list the pending journal files and decode each one, skipping any that can't be
 * read or decoded; if the listing itself fails, nothing changes. apply first relabels flows for
 * stage moves that have already happened. Then, for committed journals only, it drops flows taken
 * out of the index and inserts or replaces a summary for each record that names an index folder.
 * destination looks through the install moves of committed journals for the name a given folder
 * will take.
 */
#include "library/pending_index_view.h"

#include "json/json_coding.h"
#include "platform/file_system.h"
#include "storage/store_journal.h"

#include <algorithm>

namespace zembra::PendingIndexView {
namespace {

// The folder a committed journal still has to move into place as `folderName`, when it lies
// there.
std::optional<QString> stagedSource(const FlowStore& store, const StoreJournal& journal, const QString& folderName)
{
    // Only a folder move whose target is folderName and whose source folder still exists counts;
    // the first such move wins.
    for (const StoreJournal::Move& move : journal.install) {
        if (move.folder && move.to == folderName && FileSystem::isDirectory(store.folderPath(move.from)))
            return move.from;
    }
    return std::nullopt;
}

}  // namespace

void apply(const FlowStore& store, LibraryIndex& index)
{
    QStringList files;
    try {
        files = JournalRun::pending(store);
    } catch (const std::exception&) {
        return;
    }
    auto& flows = index.flows;
    for (const QString& file : files) {
        std::optional<StoreJournal> journal;
        try {
            journal = StoreJournal::decode(FileSystem::readFile(file));
        } catch (const std::exception&) {
        }
        if (!journal)
            continue;
        // A flow folder moved aside (re-filed, set to be deleted) is read where it lies until
        // the journal is finished or undone.
        for (const StoreJournal::Move& move : journal->stage) {
            // A stage move counts as made when its source is gone and its target exists; one not
            // yet made, or put back, leaves the names as they are.
            try {
                if (!move.folder || FileSystem::isDirectory(store.folderPath(move.from))
                    || !FileSystem::isDirectory(store.folderPath(move.to)))
                    continue;
            } catch (const std::exception&) {
                continue;
            }
            // Every flow listed under the old folder name is relabelled: a stage move from "Pay"
            // to "Pay.old" lists that flow under "Pay.old".
            for (FlowSummary& flow : flows) {
                if (flow.folderName == move.from)
                    flow.folderName = move.to;
            }
        }
        // Only a journal marked committed has its unindex and record steps laid over the index.
        if (!journal->committed)
            continue;
        for (const QString& gone : journal->unindex)
            std::erase_if(flows, [&](const FlowSummary& f) { return f.folderName == gone; });
        for (const StoreJournal::Record& record : journal->records) {
            if (!record.indexFolder)
                continue;
            FlowMeta meta;
            QString folder = *record.indexFolder;
            try {
                // A copy marked made but not yet put in place is read where it lies: it is the
                // version that stands, with whatever was written into it since.
                if (!FileSystem::isDirectory(store.folderPath(folder))) {
                    // A committed install move whose staged source still exists says where to
                    // read; with none, this record is skipped.
                    const std::optional<QString> lying = stagedSource(store, *journal, folder);
                    if (!lying)
                        continue;
                    folder = *lying;
                }
                std::optional<FlowMeta> current = store.readMetaIfReadable(folder);
                // The folder's own record comes first; the journal's after-image is used only when
                // that record can't be read.
                meta = current ? std::move(*current) : decodeJson<FlowMeta>(record.after);
            } catch (const std::exception&) {
                // A record that can't be located, read or decoded is skipped, leaving that flow's
                // entry as it was.
                continue;
            }
            const FlowSummary entry = FlowStore::summary(meta, folder);
            // Matching by id rather than folder name lets a flow that moved replace its old entry
            // instead of showing twice; a new id is appended.
            const auto same = std::find_if(flows.begin(), flows.end(),
                                           [&](const FlowSummary& f) { return f.id == entry.id; });
            if (same != flows.end())
                *same = entry;
            else
                flows.push_back(entry);
        }
    }
}

}  // namespace zembra::PendingIndexView

namespace zembra::PendingIndexView {

std::optional<QString> destination(const FlowStore& store, const QString& folderName)
{
    QStringList files;
    try {
        files = JournalRun::pending(store);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (const QString& file : files) {
        std::optional<StoreJournal> journal;
        try {
            journal = StoreJournal::decode(FileSystem::readFile(file));
        } catch (const std::exception&) {
        }
        // Only committed journals count; the first install folder move out of folderName gives the
        // answer, in the order the pending journals are listed.
        if (!journal || !journal->committed)
            continue;
        for (const StoreJournal::Move& move : journal->install) {
            if (move.folder && move.from == folderName)
                return move.to;
        }
    }
    return std::nullopt;
}

}  // namespace zembra::PendingIndexView
