#include "models/uuid_text.h"
#include "ocr/ocr_sidecar.h"
#include "storage/file_error.h"
#include "storage/file_system.h"
#include "storage/flow_store.h"
#include "storage/slug.h"

#include <QDir>
#include <QSet>

#include <utility>

namespace zembra {
namespace {

const QString stagingName = QStringLiteral(".renumber");
// Files a renumbering must not lose but cannot put in place go here, inside the flow.
const QString setAsideBase = QStringLiteral(".renumber-set-aside");

// Stem and extension as a path's last component has them: the extension is what follows
// the last dot, unless that dot starts or ends the name.
std::pair<QString, std::optional<QString>> splitExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {name, std::nullopt};
    return {name.left(dot), name.mid(dot + 1)};
}

QSet<QString> entrySet(const QString& folder)
{
    try {
        const QStringList names = FileSystem::entryNames(folder);
        return QSet<QString>(names.begin(), names.end());
    } catch (const FileError&) {
        return {};
    }
}

// The moves of one renumbering through the staging folder, logged so that they can be
// played back in reverse.
class StagedMoves {
public:
    StagedMoves(const FlowStore& store, QString flow)
        : store_(store), flow_(std::move(flow)), staging_(flow_ + QLatin1Char('/') + stagingName)
    {
    }

    QString staged(const QString& name) const { return staging_ + QLatin1Char('/') + name; }
    QString inFlow(const QString& name) const { return flow_ + QLatin1Char('/') + name; }

    // Puts back what an interrupted run left in the staging folder, under the names it has
    // there, wherever that name is free. Never fails.
    void recover()
    {
        if (!FileSystem::exists(staging_))
            return;
        QStringList names;
        try {
            names = FileSystem::entryNames(staging_);
        } catch (const FileError&) {
        }
        for (const QString& name : names) {
            if (FileSystem::exists(inFlow(name)))
                continue;
            try {
                FileSystem::moveItem(staged(name), inFlow(name));
            } catch (const AppError&) {
            }
        }
        close();
    }

    // Creates the staging folder; it must be empty, since phase two takes everything in it.
    void open()
    {
        store_.directoryCreator(staging_, true);
        if (!FileSystem::entryNames(staging_).isEmpty())
            throw FileError(FileError::Kind::moveFailed, staging_,
                            QStringLiteral("Files left by an interrupted renumbering could not be set aside"));
    }

    void move(const QString& from, const QString& to)
    {
        store_.fileMover(from, to);
        log_.emplace_back(from, to);
    }

    // Phase two: everything staged goes to its final name. A file already there that the
    // record doesn't list is set aside rather than replaced.
    void unstage()
    {
        for (const QString& name : FileSystem::entryNames(staging_)) {
            const QString target = inFlow(name);
            if (FileSystem::exists(target))
                move(target, setAsideFolder() + QLatin1Char('/') + name);
            move(staged(name), target);
        }
    }

    // Every logged move backwards; a move that fails is skipped and its file stays where it is.
    void rollback() noexcept
    {
        for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
            try {
                store_.fileMover(it->second, it->first);
            } catch (...) {
            }
        }
        log_.clear();
        if (!setAside_.isEmpty())
            QDir().rmdir(setAside_);  // only when empty again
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
    std::vector<std::pair<QString, QString>> log_;
};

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
        if (const auto ext = splitExtension(screens[i].filename).second)
            name += QLatin1Char('.') + *ext;
        names.push_back(name);
    }
    return names;
}

QString FlowStore::originalFilename(const QString& filename)
{
    const auto [stem, ext] = splitExtension(filename);
    return ext ? stem + QStringLiteral(".orig.") + *ext : filename + QStringLiteral(".orig");
}

ThumbEdits FlowStore::renumberScreens(const QString& folderName) const
{
    std::optional<FlowMeta> read = readMetaIfReadable(folderName);
    if (!read)
        return {};
    FlowMeta meta = std::move(*read);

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
    moves.recover();
    moves.open();

    ThumbEdits edits;
    try {
        for (const std::size_t i : changed) {
            ScreenRef& screen = meta.screens[i];
            const QString& o = oldNames[i];
            const QString& n = newNames[i];
            moves.move(filePath(folderName, o), moves.staged(n));
            edits.renames.push_back(ThumbEdits::Rename{filePath(folderName, o), filePath(folderName, n)});

            const QString original = filePath(folderName, originalFilename(o));
            if (FileSystem::exists(original))
                moves.move(original, moves.staged(originalFilename(n)));

            if (screen.patches) {
                const QString stem = splitExtension(n).first;
                std::vector<RedactPatch> renamed;
                for (const RedactPatch& patch : *screen.patches) {
                    RedactPatch moved = patch;
                    const QString image = filePath(folderName, patch.file);
                    // A patch whose image is gone keeps its record; it must not block renumbering.
                    if (FileSystem::exists(image)) {
                        moved.file = stem + QStringLiteral(".patch-") + newUuidText() + QStringLiteral(".png");
                        moves.move(image, moves.staged(moved.file));
                    }
                    renamed.push_back(std::move(moved));
                }
                screen.patches = std::move(renamed);
            }
            screen.filename = n;
        }
        moves.unstage();
    } catch (...) {
        moves.rollback();
        moves.close();
        throw;
    }

    meta.screensRenumberedAt = Date::now();
    try {
        writeMeta(meta, folderName);
    } catch (...) {
        // The record still names the old files: put them back so both agree.
        moves.rollback();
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

    appendToIndex(summary(meta, folderName));
    return edits;
}

}  // namespace zembra
