/*
 * Builds the catalog once, in the constructor, by scanning the given folders in order. Files with
 * a known extension become entries keyed by base name, with underscores shown as spaces. The
 * options list leaves out "Shutter", sorts the rest by label ignoring case, and puts the built-in
 * "Camera shutter" choice first. Lookups go through a hash from id to path, and soundFor falls
 * back through the camera shutter, bell and completion sounds.
 */
#include "audio/shutter_sound_catalog.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace zembra {

QStringList ShutterSoundCatalog::defaultFolders()
{
    return {QStringLiteral("/usr/share/sounds/freedesktop/stereo"), QStringLiteral("/usr/share/sounds"),
            QDir::homePath() + QStringLiteral("/.local/share/sounds")};
}

const QStringList& ShutterSoundCatalog::extensions()
{
    static const QStringList exts{QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("caf"),
                                  QStringLiteral("m4a"),  QStringLiteral("wav"), QStringLiteral("oga"),
                                  QStringLiteral("ogg")};
    return exts;
}

const ShutterSoundCatalog& ShutterSoundCatalog::shared()
{
    // A function-local static: the folders are read on the first call and never rescanned, so
    // sounds installed later appear only in a new process.
    static const ShutterSoundCatalog catalog(defaultFolders());
    return catalog;
}

ShutterSoundCatalog::ShutterSoundCatalog(const QStringList& folders)
{
    QSet<QString> taken;
    for (const QString& folder : folders) {
        // Plain byte order, case-sensitive: the same on every locale.
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::NoSort);
        std::sort(names.begin(), names.end());
        for (const QString& name : names) {
            // The last dot splits the name, so "a.b.wav" has base "a.b" and extension "wav". A
            // leading dot such as ".wav" (dot at 0), or no dot at all, is skipped, so a base is
            // never empty.
            const int dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot <= 0)
                continue;
            // The extension is lower-cased before the check, so "Bell.WAV" is accepted.
            if (!extensions().contains(name.mid(dot + 1).toLower()))
                continue;
            const QString base = name.left(dot);
            // The first folder wins, and within a folder the first name in sorted order:
            // "bell.oga" sorts before "bell.wav" and keeps the base "bell".
            if (taken.contains(base))
                continue;
            taken.insert(base);
            QString label = base;
            label.replace(QLatin1Char('_'), QLatin1Char(' '));
            entries_.push_back(Entry{ShutterSoundOption{base, label}, QDir(folder).filePath(name)});
            pathByID_.insert(base, entries_.back().path);
        }
    }

    for (const Entry& entry : entries_) {
        // "Shutter" is left out here and re-added at the front with its own label, so a file named
        // Shutter.wav gives no duplicate choice.
        if (entry.option.id != shutterID)
            options_.push_back(entry.option);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps the scan order for labels the collator ranks equal, such as two that
    // differ only in case.
    std::stable_sort(options_.begin(), options_.end(), [&](const ShutterSoundOption& a, const ShutterSoundOption& b) {
        return collator.compare(a.label, b.label) < 0;
    });
    options_.insert(options_.begin(), ShutterSoundOption{shutterID, QStringLiteral("Camera shutter")});
}

std::optional<QString> ShutterSoundCatalog::path(const QString& id) const
{
    const auto it = pathByID_.constFind(id);
    if (it == pathByID_.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> ShutterSoundCatalog::soundFor(const QString& name) const
{
    if (std::optional<QString> own = path(name))
        return own;
    // Only the "Shutter" id maps to the theme's camera-shutter file; any other unknown name goes
    // on to the fallbacks.
    if (name == shutterID) {
        if (std::optional<QString> shutter = path(QStringLiteral("camera-shutter")))
            return shutter;
    }
    // bell is tried before complete; a name that is itself catalogued has already returned above.
    for (const QString& fallback : {QStringLiteral("bell"), QStringLiteral("complete")}) {
        if (std::optional<QString> sound = path(fallback))
            return sound;
    }
    return std::nullopt;
}

}  // namespace zembra
