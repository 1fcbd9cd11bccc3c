#include "library/flow_library.h"

#include "models/uuid_text.h"

#include <QSet>

namespace zembra {

void FlowLibrary::exportApplication(const QString& application, const QString& destination) const
{
    const FlowStore s = store();
    AppArchive::exportApp(application, s, AppArchive::indexForExport(s), destination);
}

FlowLibrary::Inspection FlowLibrary::inspectArchive(const QString& archive) const
{
    Inspection out{AppArchive::extract(archive), 0};
    QSet<QString> ids;
    for (const FlowSummary& summary : summaries_)
        ids.insert(summary.id);
    for (const QString& entry : out.extracted.manifest.flows) {
        try {
            if (ids.contains(out.extracted.readMeta(entry).id))
                ++out.conflicts;
        } catch (const std::exception&) {
            // Unreadable or unsafe entries are not counted.
        }
    }
    return out;
}

FlowLibrary::ImportResult FlowLibrary::importArchive(const AppArchive::Extracted& extracted,
                                                     ImportConflictResolution resolution)
{
    struct Cleanup {
        const AppArchive::Extracted& extracted;
        ~Cleanup() { extracted.cleanup(); }
    };

    ImportResult result;
    {
        const Cleanup cleanup{extracted};
        const FlowStore s = store();
        std::map<QString, QString> folderOfId;
        for (const FlowSummary& summary : summaries_)
            folderOfId.emplace(summary.id, summary.folderName);  // the first entry of an id wins

        const bool duplicate = resolution == ImportConflictResolution::duplicate;
        result.application = duplicate ? uniqueApplicationName(extracted.manifest.application, applications_)
                                       : extracted.manifest.application;

        for (const QString& entry : extracted.manifest.flows) {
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
                meta.id = newUuidText();
            } else if (const auto it = folderOfId.find(meta.id); it != folderOfId.end()) {
                replaced = it->second;
                // Its folder is about to go while a clip bake still writes into it.
                if (isSavingClip(*replaced)) {
                    ++result.failed;
                    continue;
                }
            }

            // Adopted first: the index entry of the id then names the new copy, and a failed
            // adoption leaves the library's flow as it was.
            QString adopted;
            try {
                adopted = s.adoptFlow(meta, source);
            } catch (const std::exception&) {
                ++result.failed;
                continue;
            }
            ++result.imported;
            folderOfId[meta.id] = adopted;

            if (replaced && *replaced != adopted && !adopted.startsWith(*replaced + QLatin1Char('/'))) {
                try {
                    FlowStore::removeDirectory(s.folderPath(*replaced));
                    s.pruneEmptyParents(*replaced);
                } catch (const std::exception&) {
                    // The old folder stays on disk, no longer indexed.
                }
            }
        }
    }
    reload();
    return result;
}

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
