#pragma once

#include "audio/shutter_sound_option.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zembra {

// The sounds installed in the sound theme folders, as choices of capture sound. Each base name
// occurs once: the first folder that has it wins, and within a folder the name that sorts
// first.
class ShutterSoundCatalog {
public:
    struct Entry {
        ShutterSoundOption option;
        QString path;
    };

    static inline const QString shutterID = QStringLiteral("Shutter");

    // The freedesktop theme's folder, the system sounds, then the user's own.
    static QStringList defaultFolders();
    // Extensions in lower case.
    static const QStringList& extensions();
    // Built from the default folders once per process.
    static const ShutterSoundCatalog& shared();

    explicit ShutterSoundCatalog(const QStringList& folders);

    const std::vector<Entry>& entries() const { return entries_; }
    // "Camera shutter" first, then every other sound sorted by label.
    const std::vector<ShutterSoundOption>& options() const { return options_; }
    // The file of a catalogued id.
    std::optional<QString> path(const QString& id) const;
    // The file to play for a name: its own, for "Shutter" the theme's camera shutter, else the
    // bell or the completion sound; none when there is nothing to play.
    std::optional<QString> soundFor(const QString& name) const;

private:
    std::vector<Entry> entries_;
    QHash<QString, QString> pathByID_;
    std::vector<ShutterSoundOption> options_;
};

}  // namespace zembra
