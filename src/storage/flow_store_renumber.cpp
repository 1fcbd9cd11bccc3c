#include "models/uuid_text.h"
#include "ocr/ocr_sidecar.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "storage/file_name_parts.h"
#include "storage/flow_store.h"
#include "storage/original_files.h"
#include "storage/slug.h"
#include "storage/store_journal.h"

#include <QFileInfo>

#include <QDir>
#include <QSet>

#include <utility>

namespace zembra {
namespace {

const QString stagingName = QStringLiteral(".renumber");
// Files a renumbering must not lose but cannot put in place go here, inside the flow.
const QString setAsideBase = QStringLiteral(".renumber-set-aside");

QSet<QString> entrySet(const QString& folder)
{
    try {
        const QStringList names = FileSystem::entryNames(folder);
        return QSet<QString>(names.begin(), names.end());
    } catch (const FileError&) {
        return {};
    }
}

// The moves of one renumbering through the staging folder.
class StagedMoves {
public:
    StagedMoves(const FlowStore& store, QString flow)
        : store_(store), flow_(std::move(flow)), staging_(flow_ + QLatin1Char('/') + stagingName)
    {
    }

    QString staged(const QString& name) const { return staging_ + QLatin1Char('/') + name; }
    QString inFlow(const QString& name) const { return flow_ + QLatin1Char('/') + name; }

    // Creates the staging folder. Whatever an earlier run left there is no journal's: it is
    // set aside, never put back by guessing from its names. The folder must end up empty,
    // since phase two takes everything in it.
    void open()
    {
        close();
        store_.directoryCreator(staging_, true);
        if (!FileSystem::entryNames(staging_).isEmpty())
            throw FileError(FileError::Kind::moveFailed, staging_,
                            QStringLiteral("Files left by an interrupted renumbering could not be set aside"));
    }

    void move(const QString& from, const QString& to) { store_.fileMover(from, to); }

    // Phase two: everything staged goes to its final name. A file already there that the
    // record doesn't list is set aside rather than replaced.
    void unstage(const std::vector<QString>& names)
    {
        for (const QString& name : names) {
            const QString target = inFlow(name);
            if (FileSystem::exists(target))
                move(target, setAsideFolder() + QLatin1Char('/') + name);
            move(staged(name), target);
        }
    }

    // Removes the staging folder when it is empty; otherwise keeps what it holds in a
    // set-aside folder of the flow.
    void close() noexcept
    {
        try {
            if (!FileSystem::exists(staging_) || QDir().rmdir(staging_))
                return;
            const QString aside = inFlow(Slug::uniqueFolderName(setAsideBase, entrySet(flow_)));
            store_.folderMover(staging_, aside);
        } catch (...) {
        }
    }

private:
    QString setAsideFolder()
    {
        if (setAside_.isEmpty()) {
            const QString path = inFlow(Slug::uniqueFolderName(setAsideBase, entrySet(flow_)));
            store_.directoryCreator(path, false);
            setAside_ = path;
        }
        return setAside_;
    }

    const FlowStore& store_;
    QString flow_;
    QString staging_;
    QString setAside_;
};

// Originals that no screen of the record is named for were left by screens that went; nothing
// names them (the flow's journals are settled and its lock is held), and one would pass for
// the original of the screen renamed to its number. A file that can't be removed now is
// tried again at the next renumbering.
void removeUnlistedOriginals(const FlowStore& store, const QString& folderName, const FlowMeta& meta)
{
    QString folder;
    QStringList names;
    try {
        folder = store.folderPath(folderName);
        names = FileSystem::entryNames(folder);
    } catch (const std::exception&) {
        return;
    }
    for (const QString& name : OriginalFiles::unlisted(meta, names)) {
        try {
            FileSystem::removeItem(folder + QLatin1Char('/') + name);
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

FlowStore::FileMover FlowStore::defaultFileMover()
{
    return [](const QString& from, const QString& to) { FileSystem::replaceItem(from, to); };
}

std::vector<QString> FlowStore::renumberedNames(const std::vector<ScreenRef>& screens)
{
    const int width = std::max(2, static_cast<int>(QString::number(screens.size()).size()));
    std::vector<QString> names;
    names.reserve(screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
        QString name = QStringLiteral("%1").arg(static_cast<qulonglong>(i + 1), width, 10, QLatin1Char('0'));
        if (const auto ext = FileNameParts::split(screens[i].filename).second)
            name += QLatin1Char('.') + *ext;
        names.push_back(name);
    }
    return names;
}

QString FlowStore::newPatchFilename(const QString& screenFilename)
{
    return FileNameParts::stem(screenFilename) + QStringLiteral(".patch-") + newUuidText() + QStringLiteral(".png");
}

QString FlowStore::originalFilename(const QString& filename)
{
    const auto [stem, ext] = FileNameParts::split(filename);
    return ext ? stem + QStringLiteral(".orig.") + *ext : filename + QStringLiteral(".orig");
}

ThumbEdits FlowStore::renumberScreens(const QString& folderName) const
{
    const RecordLock held = lockRecord(folderName);
    JournalRun::recover(*this, {folderName});
    std::optional<RecordFile> record = readRecordFile(folderName);
    if (!record)
        return {};
    FlowMeta meta = record->meta;
    removeUnlistedOriginals(*this, folderName, meta);

    std::vector<QString> oldNames;
    for (const auto& s : meta.screens)
        oldNames.push_back(s.filename);
    const std::vector<QString> newNames = renumberedNames(meta.screens);
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < oldNames.size(); ++i) {
        if (oldNames[i] != newNames[i])
            changed.push_back(i);
    }
    if (changed.empty())
        return {};

    // Every name read from the record is checked before anything moves.
    for (const std::size_t i : changed) {
        filePath(folderName, oldNames[i]);
        filePath(folderName, newNames[i]);
        filePath(folderName, originalFilename(oldNames[i]));
        filePath(folderName, originalFilename(newNames[i]));
        if (const auto& patches = meta.screens[i].patches) {
            for (const auto& p : *patches)
                filePath(folderName, p.file);
        }
    }

    StagedMoves moves(*this, folderPath(folderName));

    // The whole run is planned first: every move, and the record it ends with.
    StoreJournal plan;
    plan.operation = QStringLiteral("renumber");
    plan.folders.push_back(relativeFile(folderName, stagingName));
    const auto stage = [&](const QString& from, const QString& stagedName) {
        plan.stage.push_back({relativeFile(folderName, from), relativeFile(folderName, stagingName + QLatin1Char('/') + stagedName)});
        plan.install.push_back({relativeFile(folderName, stagingName + QLatin1Char('/') + stagedName), relativeFile(folderName, stagedName)});
    };
    ThumbEdits edits;
    for (const std::size_t i : changed) {
        ScreenRef& screen = meta.screens[i];
        const QString& o = oldNames[i];
        const QString& n = newNames[i];
        stage(o, n);
        edits.renames.push_back(ThumbEdits::Rename{filePath(folderName, o), filePath(folderName, n)});
        if (FileSystem::exists(filePath(folderName, originalFilename(o))))
            stage(originalFilename(o), originalFilename(n));
        if (screen.patches) {
            const QString stem = FileNameParts::split(n).first;
            for (RedactPatch& patch : *screen.patches) {
                // A patch whose image is gone keeps its record; it must not block renumbering.
                if (!FileSystem::exists(filePath(folderName, patch.file)))
                    continue;
                const QString renamed = stem + QStringLiteral(".patch-") + newUuidText() + QStringLiteral(".png");
                stage(patch.file, renamed);
                patch.file = renamed;
            }
        }
        screen.filename = n;
    }
    meta.screensRenumberedAt = Date::now();
    plan.records.push_back({relativeFile(folderName, QStringLiteral("meta.json")), record->data, encoder().encode(meta), folderName});

    JournalRun run(*this, std::move(plan));
    try {
        moves.open();
    } catch (...) {
        run.undo();
        throw;
    }
    try {
        std::vector<QString> stagedNames;
        for (const StoreJournal::Move& m : run.journal().stage) {
            moves.move(root_ + QLatin1Char('/') + m.from, root_ + QLatin1Char('/') + m.to);
            stagedNames.push_back(QFileInfo(m.to).fileName());
        }
        run.commit();
        moves.unstage(stagedNames);
        recordWriter(run.journal().records.front().after, filePath(folderName, QStringLiteral("meta.json")));
    } catch (...) {
        // The record still names the old files: put them back so both agree. Should that
        // fail, the staged files stay where the journal names them for the next open.
        if (run.rollBack())
            moves.close();
        throw;
    }
    moves.close();

    // The text index follows the names; it is only a cache, so a failure here is dropped.
    try {
        const QString path = ocrPath(folderName);
        OCRSidecar sidecar = decodeJson<OCRSidecar>(FileSystem::readFile(path));
        if (!sidecar.screens.empty()) {
            std::map<QString, OCRSidecar::Entry> rekeyed;
            for (std::size_t i = 0; i < oldNames.size(); ++i) {
                if (const auto it = sidecar.screens.find(oldNames[i]); it != sidecar.screens.end())
                    rekeyed[newNames[i]] = it->second;
            }
            sidecar.screens = std::move(rekeyed);
            recordWriter(encoder().encode(sidecar), path);
        }
    } catch (...) {
    }

    // The record is written: the change stands, and the journal finishes the index.
    indexStandingChange(summary(meta, folderName));
    run.finish();
    return edits;
}

}  // namespace zembra
