#include "library/flow_indexing.h"

#include "models/media_counts.h"
#include "ocr/screen_ocr.h"
#include "platform/file_system.h"
#include "storage/file_times.h"
#include "json/json_coding.h"

#include <set>

namespace zembra::FlowIndexing {
Outcome reconcile(const FlowStore& store, const QString& folderName, const Recognise& recognise)
{
    Outcome out;
    out.sidecar.version = OCRSidecar::currentVersion;

    std::optional<FlowMeta> meta;
    QString ocrPath;
    try {
        meta = store.readMetaIfReadable(folderName);
        ocrPath = store.ocrPath(folderName);
    } catch (const std::exception&) {
        // A folder name that leaves the library reads as an unreadable record.
        return out;
    }
    if (!meta)
        return out;

    try {
        OCRSidecar stored = decodeJson<OCRSidecar>(FileSystem::readFile(ocrPath));
        if (stored.version == OCRSidecar::currentVersion)
            out.sidecar.screens = std::move(stored.screens);
        else
            out.changed = true;  // stale: rewritten as the current version
    } catch (const std::exception&) {
        // Missing or unreadable: start from nothing; written only when a screen gets an entry.
    }

    auto& entries = out.sidecar.screens;
    std::set<QString> present;
    for (const ScreenRef& screen : meta->screens) {
        present.insert(screen.filename);
        if (screen.isClip())
            continue;
        QString path;
        try {
            path = store.filePath(folderName, screen.filename);
        } catch (const std::exception&) {
            continue;  // a name that leaves the flow folder is never read
        }
        const std::optional<FileIdentity> identity = FileIdentity::of(path);
        const double stamp = identity ? identity->modified.unixSeconds() : 0.0;
        const auto entry = entries.find(screen.filename);
        if (entry != entries.end() && entry->second.mtime == stamp)
            continue;
        std::optional<std::vector<TextLine>> lines;
        if (identity)
            lines = recognise(path, screen.filename, *identity);  // an unreadable file has nothing to recognise
        if (!lines) {
            out.unanswered.push_back(screen.filename);  // tried again by the next pass
            // Text of other pixels (a blur saved since) is never kept nor searched.
            if (entry != entries.end()) {
                entries.erase(entry);
                out.changed = true;
            }
            continue;
        }
        entries[screen.filename] = OCRSidecar::Entry{ScreenOCR::searchBlob(*lines), stamp, std::move(*lines)};
        out.changed = true;
    }

    for (auto it = entries.begin(); it != entries.end();) {
        if (present.count(it->first)) {
            ++it;
        } else {
            it = entries.erase(it);
            out.changed = true;
        }
    }

    Derived derived;
    for (const auto& [filename, entry] : entries)
        derived.texts.emplace(filename, entry.text);
    derived.counts = MediaCounts::of(meta->screens);
    out.derived = std::move(derived);
    return out;
}

Recognise replay(const Recognitions& recognitions)
{
    return [&recognitions](const QString&, const QString&,
                           const FileIdentity& identity) -> std::optional<std::vector<TextLine>> {
        const auto it = recognitions.find(identity);
        // A file rewritten since it was recognised waits for the next pass.
        if (it == recognitions.end())
            return std::nullopt;
        return it->second;
    };
}

Recognise probe()
{
    return [](const QString&, const QString&, const FileIdentity&) -> std::optional<std::vector<TextLine>> {
        return std::nullopt;
    };
}

std::optional<Recognition> recognizeStill(const FlowStore& store, const QString& folderName, const QString& filename,
                                          const TextRecognizer& recognizer, const TextRecognizer::Cancelled& cancelled)
{
    QString path;
    try {
        path = store.filePath(folderName, filename);
    } catch (const std::exception&) {
        return std::nullopt;  // a name that leaves the flow folder is never read
    }
    return ScreenOCR::recognizeFile(path, recognizer, cancelled);
}

bool write(const FlowStore& store, const QString& folderName, const OCRSidecar& sidecar)
{
    try {
        store.recordWriter(FlowStore::encoder().encode(sidecar), store.ocrPath(folderName));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zembra::FlowIndexing
