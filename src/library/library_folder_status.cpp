#include "library/library_folder_status.h"

#include <QDir>
#include <QFileInfo>

namespace zembra {

QString LibraryFolderProblem::text() const
{
    const QString shown = QDir::toNativeSeparators(path);
    switch (kind) {
    case Kind::missing:
        return QStringLiteral("The library folder “%1” doesn’t exist.").arg(shown);
    case Kind::notAFolder:
        return QStringLiteral("“%1” isn’t a folder, so it can’t hold a library.").arg(shown);
    case Kind::unreadable:
        break;
    }
    return QStringLiteral("The library folder “%1” can’t be read.").arg(shown);
}

std::optional<LibraryFolderProblem> LibraryFolderProblem::check(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return LibraryFolderProblem{Kind::missing, path};
    if (!info.isDir())
        return LibraryFolderProblem{Kind::notAFolder, path};
    if (!info.isReadable() || !info.isExecutable())
        return LibraryFolderProblem{Kind::unreadable, path};
    return std::nullopt;
}

}  // namespace zembra
