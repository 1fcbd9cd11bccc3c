/*
 * Finds the staging folders under ".inprogress" that hold staged stills or clips, and removes
 * those holding nothing or only a lock file. `find` keeps, per folder, the non-empty files named
 * by a number of two or more digits with ".png" or ".mov", and orders them by that number.
 * `removeEmpty` leaves the final refusal to `FolderLock::removeIfAbandoned`.
 */
#include "session/leftover_sessions.h"

#include "platform/folder_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace zembra::LeftoverSessions {

std::vector<LeftoverSession> find(const QString& root)
{
    // "07.png" and "123.mov" match; "7.png" or "07.jpg" do not.
    static const QRegularExpression staged(QStringLiteral("^([0-9]{2,})\\.(png|mov)$"));
    std::vector<LeftoverSession> found;
    const QDir staging(root + QStringLiteral("/.inprogress"));
    for (const QFileInfo& folder : staging.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        LeftoverSession session;
        session.sessionID = folder.fileName();
        session.path = folder.absoluteFilePath();
        std::vector<std::pair<qint64, QString>> numbered;
        double newest = 0;
        for (const QFileInfo& file : QDir(session.path).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QRegularExpressionMatch match = staged.match(file.fileName());
            // A zero-byte file counts as nothing staged: a folder holding only such files is not
            // listed.
            if (!match.hasMatch() || file.size() == 0)
                continue;
            numbered.emplace_back(match.captured(1).toLongLong(), file.fileName());
            newest = std::max(newest, file.lastModified().toMSecsSinceEpoch() / 1000.0);
        }
        if (numbered.empty())
            continue;
        // Pairs sort by the parsed number first, so "100.png" follows "99.png", where name order
        // would put it first.
        std::sort(numbered.begin(), numbered.end());
        for (const auto& [number, name] : numbered)
            session.filenames << name;
        session.lastModified = Date::fromUnixSeconds(newest);
        found.push_back(std::move(session));
    }
    // Newest first by the newest staged file's time.
    std::sort(found.begin(), found.end(),
              [](const LeftoverSession& a, const LeftoverSession& b) { return a.lastModified > b.lastModified; });
    return found;
}

void removeEmpty(const QString& root, const std::function<bool(const QString&)>& keep)
{
    const QDir staging(root + QStringLiteral("/.inprogress"));
    for (const QFileInfo& folder : staging.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const QStringList names =
            QDir(folder.absoluteFilePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // A folder is skipped when it holds anything besides the lock file, or when `keep` claims
        // its session id.
        if (!(names.isEmpty() || names == QStringList{FolderLock::fileName()}) || keep(folder.fileName()))
            continue;
        // Refused for a folder that something was written into meanwhile, or whose lock a
        // session holds: one in another program that has staged nothing yet.
        FolderLock::removeIfAbandoned(folder.absoluteFilePath());
    }
}

}  // namespace zembra::LeftoverSessions
