#include "library/pending_index_view.h"

#include "json/json_coding.h"
#include "platform/file_system.h"
#include "storage/store_journal.h"

#include <algorithm>

namespace zembra::PendingIndexView {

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
            try {
                if (!move.folder || FileSystem::isDirectory(store.folderPath(move.from))
                    || !FileSystem::isDirectory(store.folderPath(move.to)))
                    continue;
            } catch (const std::exception&) {
                continue;
            }
            for (FlowSummary& flow : flows) {
                if (flow.folderName == move.from)
                    flow.folderName = move.to;
            }
        }
        if (!journal->committed)
            continue;
        for (const QString& gone : journal->unindex)
            std::erase_if(flows, [&](const FlowSummary& f) { return f.folderName == gone; });
        for (const StoreJournal::Record& record : journal->records) {
            if (!record.indexFolder)
                continue;
            FlowMeta meta;
            try {
                if (!FileSystem::isDirectory(store.folderPath(*record.indexFolder)))
                    continue;
                meta = decodeJson<FlowMeta>(record.after);
            } catch (const std::exception&) {
                continue;
            }
            const FlowSummary entry = FlowStore::summary(meta, *record.indexFolder);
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
