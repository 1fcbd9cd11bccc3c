/*
 * Implements the change record's queries and the per-folder feed registry. touches tests a folder
 * name against every list of the change: screen paths by looking for "/folder/" inside them, and
 * folder moves, deletions and flows by exact name. of keeps one feed per cleaned absolute path in
 * a static map, parents it to the application object, and erases the map entry when the feed is
 * destroyed, so a later call makes a new feed.
 */
#include "library/library_feed.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <map>

namespace zembra {

bool LibraryChange::touches(const QString& folder) const
{
    // Slashes on both sides keep folder "Pay" from matching a path inside "Payroll".
    const QString inside = QLatin1Char('/') + folder + QLatin1Char('/');
    const auto holds = [&](const QString& path) { return path.contains(inside); };
    for (const auto& rename : screens.renames) {
        if (holds(rename.from) || holds(rename.to))
            return true;
    }
    for (const QString& path : screens.removals) {
        if (holds(path))
            return true;
    }
    for (const QString& path : rewritten) {
        if (holds(path))
            return true;
    }
    for (const auto& [from, to] : folderMoves) {
        if (from == folder || to == folder)
            return true;
    }
    return std::find(deletedFolders.begin(), deletedFolders.end(), folder) != deletedFolders.end() ||
           std::find(flows.begin(), flows.end(), folder) != flows.end();
}

bool LibraryChange::namesAllItChanged() const
{
    // A change that names no flows, or that moved, deleted or relisted anything, falls back to
    // reading the whole library.
    return !relisted && folderMoves.empty() && deletedFolders.empty() && !flows.empty();
}

LibraryFeed& LibraryFeed::of(const QString& root)
{
    // Owned by the application so that none outlives Qt.
    static std::map<QString, LibraryFeed*> feeds;
    // Spellings such as "lib/" and "lib/../lib" clean to one key, so they share one feed.
    const QString key = QDir::cleanPath(QDir(root).absolutePath());
    LibraryFeed*& feed = feeds[key];
    if (!feed) {
        feed = new LibraryFeed;
        feed->setParent(QCoreApplication::instance());
        QObject::connect(feed, &QObject::destroyed, [key] { feeds.erase(key); });
    }
    return *feed;
}

void LibraryFeed::publish(const LibraryChange& change)
{
    Q_EMIT changed(change);
}

}  // namespace zembra
