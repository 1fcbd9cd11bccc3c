/*
 * Applies small edits to a flow's meta.json record and stores recognised text in the flow's
 * ocr.json sidecar. The record edits cover redaction edits, comment pins, screen names, the linked
 * file URL, pulled threads and queued remote deletions. Each record edit goes through
 * changeRecord, which holds the record lock, settles pending changes, reads the record, lets a
 * callback change it, writes it back and, when asked, appends the flow's summary to the index.
 * updateScreen and changePin narrow that callback to one screen or one pin and skip the write when
 * it is absent. Posted ids of pins that disappear are queued in figmaPendingDeletes, from which
 * removePendingDelete takes them one id at a time.
 */
#include "ocr/ocr_sidecar.h"
#include "ocr/screen_ocr.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/file_times.h"
#include "storage/flow_store.h"
#include "json/json_error.h"

#include <algorithm>
#include <set>

namespace zembra {
namespace {

// Folds an empty list into absent, so the record holds either nothing or a non-empty list; an
// empty vector of shapes becomes std::nullopt.
template <class T>
std::optional<std::vector<T>> nonEmpty(const std::optional<std::vector<T>>& list)
{
    if (!list || list->empty())
        return std::nullopt;
    return list;
}

// Same folding for text, so an empty name and no name compare equal in setScreenName.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// Linear search by filename that returns the first match. The pointer points into meta.screens and
// stays valid only while that vector is not resized.
ScreenRef* findScreen(FlowMeta& meta, const QString& filename)
{
    const auto it = std::find_if(meta.screens.begin(), meta.screens.end(),
                                 [&](const ScreenRef& s) { return s.filename == filename; });
    return it == meta.screens.end() ? nullptr : &*it;
}

// Collects the remote ids of pins that are already posted; unposted pins and an absent list add
// nothing. A set gives value lookups and collapses duplicates.
std::set<QString> postedIds(const std::optional<std::vector<ScreenComment>>& comments)
{
    std::set<QString> ids;
    if (comments) {
        for (const auto& c : *comments) {
            if (c.postedId)
                ids.insert(*c.postedId);
        }
    }
    return ids;
}

// Only the new ids are sorted, and they go after the existing queue; ids already queued are not
// deduplicated. For example, queue [b] plus new {z, a} sorts to [a, z] and gives [b, a, z].
void appendPending(FlowMeta& meta, std::vector<QString> ids)
{
    if (ids.empty())
        return;
    std::sort(ids.begin(), ids.end());
    std::vector<QString> list = meta.figmaPendingDeletes.value_or(std::vector<QString>{});
    list.insert(list.end(), ids.begin(), ids.end());
    meta.figmaPendingDeletes = std::move(list);
}

// Whether a written change also appends the flow's summary to the index.
enum class Upsert { no, yes };

// Read, change, write, and upsert the index entry. `change` returns false to leave the
// flow alone (its screen or pin is not there). A `seen` target is checked under the lock.
template <class Change>
void changeRecord(const FlowStore& store, const QString& folderName, Upsert upsert, Change change,
                  const SeenTarget& seen = {})
{
    // The lock is held from before the read until after the write and index append, so no other
    // locked edit interleaves between them; settling runs first so the read comes after it.
    const RecordLock held = store.lockRecord(folderName);
    store.settlePendingChanges(folderName);
    std::optional<FlowMeta> meta = store.readMetaIfReadable(folderName);
    // The seen check runs even when the record is unreadable, receiving null; if it throws,
    // nothing is written.
    if (!seen.isEmpty())
        seen.require(store, folderName, meta ? &*meta : nullptr, StaleTargetError::Action::saved);
    // An unreadable or undecodable record is skipped silently, as is a change that returns false;
    // nothing is written or indexed then.
    if (!meta || !change(*meta))
        return;
    // If writeMeta throws, the index append is never reached.
    store.writeMeta(*meta, folderName);
    if (upsert == Upsert::yes)
        store.appendToIndex(FlowStore::summary(*meta, folderName));
}

template <class Change>
void updateScreen(const FlowStore& store, const QString& folderName, const QString& filename, Upsert upsert,
                  Change change, const SeenTarget& seen = {})
{
    changeRecord(
        store, folderName, upsert,
        [&](FlowMeta& meta) {
            ScreenRef* screen = findScreen(meta, filename);
            if (!screen)
                return false;
            // Once the screen exists, the record is always written, even when the change leaves it
            // as it was.
            change(meta, *screen);
            return true;
        },
        seen);
}

// Changes one pin of one screen in the record; nothing is written when either is missing.
template <class Change>
void changePin(const FlowStore& store, const QString& folderName, const QString& filename, const QString& commentId,
               Change change)
{
    // Pin changes never upsert the index.
    changeRecord(store, folderName, Upsert::no, [&](FlowMeta& meta) {
        ScreenRef* screen = findScreen(meta, filename);
        if (!screen || !screen->comments)
            return false;
        auto& pins = *screen->comments;
        const auto pin = std::find_if(pins.begin(), pins.end(), [&](const ScreenComment& c) { return c.id == commentId; });
        if (pin == pins.end())
            return false;
        change(*pin);
        return true;
    });
}

}  // namespace

// Read failures and decode failures both come back as nullopt, through readRecordFile.
std::optional<FlowMeta> FlowStore::readMetaIfReadable(const QString& folderName) const
{
    std::optional<RecordFile> record = readRecordFile(folderName);
    if (!record)
        return std::nullopt;
    return std::move(record->meta);
}

// Returns the decoded record together with the exact bytes it was decoded from. A FileError or
// JsonError gives nullopt; any other exception propagates.
std::optional<FlowStore::RecordFile> FlowStore::readRecordFile(const QString& folderName) const
{
    const QString path = filePath(folderName, QStringLiteral("meta.json"));
    try {
        QByteArray data = FileSystem::readFile(path);
        FlowMeta meta = decodeJson<FlowMeta>(data);
        return RecordFile{std::move(meta), std::move(data)};
    } catch (const FileError&) {
        return std::nullopt;
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Joins with '/' and checks neither part: "a/b" and "x.png" give "a/b/x.png".
QString FlowStore::relativeFile(const QString& folderName, const QString& filename)
{
    return folderName + QLatin1Char('/') + filename;
}

QString FlowStore::ocrPath(const QString& folderName) const
{
    return filePath(folderName, QStringLiteral("ocr.json"));
}

FlowStore::RecordWriter FlowStore::defaultRecordWriter()
{
    // Note the argument order of the writer: data first, then path.
    return [](const QByteArray& data, const QString& path) { FileSystem::writeFileAtomically(path, data); };
}

void FlowStore::setEdits(const QString& folderName, const QString& filename,
                         const std::optional<std::vector<RedactShape>>& shapes,
                         const std::optional<RedactStyle>& style,
                         const std::optional<std::vector<RedactPatch>>& patches) const
{
    updateScreen(*this, folderName, filename, Upsert::yes,
                 [&](FlowMeta&, ScreenRef& screen) { applyEdits(screen, shapes, style, patches); });
}

// Replaces all three fields wholesale rather than merging them. Empty lists become absent, so
// patches can remain while shapes and style are cleared.
void FlowStore::applyEdits(ScreenRef& screen, const std::optional<std::vector<RedactShape>>& shapes,
                           const std::optional<RedactStyle>& style,
                           const std::optional<std::vector<RedactPatch>>& patches)
{
    screen.redactions = nonEmpty(shapes);
    // A style only means something with zones to draw.
    screen.redactStyle = screen.redactions ? style : std::nullopt;
    screen.patches = nonEmpty(patches);
}

void FlowStore::setComments(const QString& folderName, const QString& filename,
                            const std::optional<std::vector<ScreenComment>>& comments, const SeenTarget& seen) const
{
    updateScreen(
        *this, folderName, filename, Upsert::yes,
        [&](FlowMeta& meta, ScreenRef& screen) {
            // Posted ids that are on the old pins but not in the new list are queued for deletion.
            // For example, old posted {p1, p2} with new {p2} queues p1. New pins that are not yet
            // posted add nothing.
            const std::set<QString> kept = postedIds(comments);
            std::vector<QString> gone;
            for (const QString& id : postedIds(screen.comments)) {
                if (!kept.count(id))
                    gone.push_back(id);
            }
            appendPending(meta, std::move(gone));
            // The queue must be built before this assignment, because the loop above reads the old
            // pins from screen.comments.
            screen.comments = nonEmpty(comments);
        },
        seen);
}

// Returns whether the record lists the screen, whether or not a write happens. It is false also
// when the record is unreadable, because the callback never runs then.
bool FlowStore::setScreenName(const QString& folderName, const QString& filename, const std::optional<QString>& name,
                              const SeenTarget& seen) const
{
    bool listed = false;
    changeRecord(
        *this, folderName, Upsert::yes,
        [&](FlowMeta& meta) {
            ScreenRef* screen = findScreen(meta, filename);
            listed = screen != nullptr;
            // Comparison goes through nonEmpty, so setting "" on an unnamed screen writes nothing.
            if (!screen || screen->name == nonEmpty(name))
                return false;
            screen->name = nonEmpty(name);
            return true;
        },
        seen);
    return listed;
}

void FlowStore::setFigmaFileURL(const QString& folderName, const std::optional<QString>& url) const
{
    // Always writes, even when the URL is unchanged; an empty URL clears it.
    changeRecord(*this, folderName, Upsert::yes, [&](FlowMeta& meta) {
        meta.figmaFileURL = nonEmpty(url);
        return true;
    });
}

void FlowStore::markCommentPosted(const QString& folderName, const QString& filename, const QString& commentId,
                                  const QString& postedId, const QString& signature) const
{
    // Stores the remote id and signature on the pin; a missing screen, list or pin leaves the
    // record untouched.
    changePin(*this, folderName, filename, commentId, [&](ScreenComment& pin) {
        pin.postedId = postedId;
        pin.postedSignature = signature;
    });
}

void FlowStore::markCommentUnposted(const QString& folderName, const QString& filename,
                                    const QString& commentId) const
{
    // Clears both fields together, so a pin is never left with a signature but no id.
    changePin(*this, folderName, filename, commentId, [](ScreenComment& pin) {
        pin.postedId.reset();
        pin.postedSignature.reset();
    });
}

void FlowStore::removePendingDelete(const QString& folderName, const QString& id) const
{
    // Removes every copy of the id and turns an emptied list into absent. The record is written
    // even when the id was not queued.
    changeRecord(*this, folderName, Upsert::no, [&](FlowMeta& meta) {
        std::vector<QString> list = meta.figmaPendingDeletes.value_or(std::vector<QString>{});
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
        meta.figmaPendingDeletes = nonEmpty(std::optional(std::move(list)));
        return true;
    });
}

void FlowStore::removeCommentLocally(const QString& folderName, const QString& filename,
                                     const QString& commentId) const
{
    // Unlike setComments, this drops the pin without queuing its posted id for deletion. The
    // record is still written and indexed when the screen has no comments.
    updateScreen(*this, folderName, filename, Upsert::yes, [&](FlowMeta&, ScreenRef& screen) {
        if (!screen.comments)
            return;
        auto pins = *screen.comments;
        pins.erase(std::remove_if(pins.begin(), pins.end(), [&](const ScreenComment& c) { return c.id == commentId; }),
                   pins.end());
        screen.comments = nonEmpty(std::optional(std::move(pins)));
    });
}

void FlowStore::saveFigmaThreads(const QString& folderName,
                                 const std::map<QString, std::vector<FigmaThread>>& threadsByScreen,
                                 Date pulledAt) const
{
    // Rebuilds every screen's threads from this pull: the screen's own entry plus any unplaced
    // thread whose rootId matches one of its posted pins. A screen missing from the map loses its
    // threads, and map entries for unlisted filenames are dropped. For example, an unplaced thread
    // with rootId p1 lands on the screen whose pin was posted as p1.
    changeRecord(*this, folderName, Upsert::no, [&](FlowMeta& meta) {
        // Threads of the flow's own pins arrive without a screen, under the empty name.
        const auto unplacedIt = threadsByScreen.find(QString());
        const std::vector<FigmaThread> unplaced =
            unplacedIt == threadsByScreen.end() ? std::vector<FigmaThread>{} : unplacedIt->second;
        for (auto& screen : meta.screens) {
            std::vector<FigmaThread> threads;
            if (const auto own = threadsByScreen.find(screen.filename); own != threadsByScreen.end())
                threads = own->second;
            const std::set<QString> posted = postedIds(screen.comments);
            for (const auto& t : unplaced) {
                if (posted.count(t.rootId))
                    threads.push_back(t);
            }
            screen.figmaThreads = nonEmpty(std::optional(std::move(threads)));
        }
        // Set on every pull, even one that carried no threads.
        meta.figmaLastPulledAt = pulledAt;
        return true;
    });
}

// Returns false when the image on disk no longer matches the identity the text was recognised
// from, or when any step throws. Only the entry for this filename is replaced; other entries in a
// readable sidecar are kept.
bool FlowStore::saveTextLines(const RecognisedText& text, const QString& folderName,
                              const QString& filename) const
{
    try {
        if (FileIdentity::of(filePath(folderName, filename)) != text.identity)
            return false;
        const QString path = ocrPath(folderName);
        OCRSidecar sidecar;
        try {
            sidecar = decodeJson<OCRSidecar>(FileSystem::readFile(path));
        } catch (const AppError&) {
            // Unreadable: start over; its other entries are lost with the write.
            sidecar = OCRSidecar{OCRSidecar::currentVersion, {}};
        }
        sidecar.screens[filename] =
            OCRSidecar::Entry{ScreenOCR::searchBlob(text.lines), text.identity.modified.unixSeconds(), text.lines};
        // Writes the whole sidecar back in one go through the configured writer.
        recordWriter(encoder().encode(sidecar), path);
        return true;
    } catch (...) {
        return false;
    }
}

// Returns 0 on any failure, which cannot be told apart from a real time of zero seconds.
double FlowStore::imageMTime(const QString& folderName, const QString& filename) const
{
    try {
        return FileTimes::modificationSeconds(filePath(folderName, filename));
    } catch (...) {
        return 0;
    }
}

// Queues the posted ids of screens that are leaving the flow; appendPending sorts them. It neither
// locks nor writes: the caller must write meta afterwards for the queue to persist.
void FlowStore::queuePendingDeletes(const std::vector<ScreenRef>& leaving, FlowMeta& meta)
{
    std::vector<QString> ids;
    for (const auto& screen : leaving) {
        if (!screen.comments)
            continue;
        for (const auto& c : *screen.comments) {
            if (c.postedId)
                ids.push_back(*c.postedId);
        }
    }
    appendPending(meta, std::move(ids));
}

}  // namespace zembra
