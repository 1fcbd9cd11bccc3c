/*
 * Turns a library folder's state into text for the user. check tests that the folder exists, that
 * it is a folder, and that it can be read and entered, in that order, and returns the first
 * problem it finds. inUse builds the problem from a refused lock and keeps the owner the lock file
 * named. text gives one sentence for each kind; hint says what to do, and for the two in-use kinds
 * it first says who holds the library and since when.
 */
#include "library/library_folder_status.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace zembra {
namespace {

// "Zembra of ana on “studio” has had it open since 16/12/2026 09:30.", as far as the lock file tells.
QString holderText(const LibraryLockOwner& owner)
{
    // Parts the lock file left empty are dropped: with no user, no host and no valid time, this
    // reads just "Zembra has it open."
    QString who = QStringLiteral("Zembra");
    if (!owner.user.isEmpty())
        who += QStringLiteral(" of %1").arg(owner.user);
    if (!owner.host.isEmpty())
        who += QStringLiteral(" on “%1”").arg(owner.host);
    if (!owner.since.isValid())
        return who + QStringLiteral(" has it open.");
    // The time is converted to local time and shown in the locale's short format.
    return who + QStringLiteral(" has had it open since %1.")
                     .arg(QLocale().toString(owner.since.toLocalTime(), QLocale::ShortFormat));
}

}  // namespace

QString LibraryFolderProblem::text() const
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (kind) {
    case Kind::missing:
        return QStringLiteral("The library folder “%1” doesn’t exist.").arg(shown);
    case Kind::notAFolder:
        return QStringLiteral("“%1” isn’t a folder, so it can’t hold a library.").arg(shown);
    case Kind::inUse:
        return QStringLiteral("The library “%1” is open in another Zembra.").arg(shown);
    case Kind::inUseUnchecked:
        return QStringLiteral("The library “%1” may be open in Zembra on another computer.").arg(shown);
    // unreadable falls out of the switch to the sentence below, as would any other value of kind.
    case Kind::unreadable:
        break;
    }
    return QStringLiteral("The library folder “%1” can’t be read.").arg(shown);
}

QString LibraryFolderProblem::hint() const
{
    // check never sets owner, so the folder problems it finds get no holder sentence.
    const QString who = owner ? holderText(*owner) + QLatin1Char(' ') : QString();
    switch (kind) {
    case Kind::inUse:
        return who + QStringLiteral("A library is open in one Zembra at a time: try again once it is closed there, "
                                    "or choose another folder.");
    case Kind::inUseUnchecked:
        return who + QStringLiteral("This folder’s file system can’t tell whether that Zembra still runs. "
                                    "Open the library here only if it doesn’t: two programs changing one library "
                                    "lose each other’s changes.");
    case Kind::missing:
    case Kind::notAFolder:
    case Kind::unreadable:
        break;
    }
    // The three folder-state kinds share this hint.
    return QStringLiteral("Choose another folder for your library, or choose this one again once it is back.");
}

std::optional<LibraryFolderProblem> LibraryFolderProblem::check(const QString& path)
{
    const QFileInfo info(path);
    // An empty path is reported as missing before any of the file checks run.
    if (path.isEmpty() || !info.exists())
        return LibraryFolderProblem{Kind::missing, path, std::nullopt};
    if (!info.isDir())
        return LibraryFolderProblem{Kind::notAFolder, path, std::nullopt};
    // Listing a folder needs read permission, and entering it needs execute permission.
    if (!info.isReadable() || !info.isExecutable())
        return LibraryFolderProblem{Kind::unreadable, path, std::nullopt};
    return std::nullopt;
}

LibraryFolderProblem LibraryFolderProblem::inUse(const QString& path, const LibraryLock::Refused& refused)
{
    // Only an unverifiable refusal becomes inUseUnchecked; any other reason is told as plainly in
    // use.
    return LibraryFolderProblem{refused.why == LibraryLock::Refusal::unverifiable ? Kind::inUseUnchecked : Kind::inUse,
                                path, refused.owner};
}

}  // namespace zembra
