#pragma once

#include <QString>

// Flow folder names are library-relative paths joined with "/"; these split them as paths do.
namespace zembra::FolderName {

// Everything before the last component; empty for a single component.
inline QString parent(const QString& folderName)
{
    const int slash = folderName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : folderName.left(slash);
}

// The last component.
inline QString leaf(const QString& folderName)
{
    return folderName.mid(folderName.lastIndexOf(QLatin1Char('/')) + 1);
}

// `leaf` under `parent`, or `leaf` alone at the root.
inline QString join(const QString& parent, const QString& leaf)
{
    return parent.isEmpty() ? leaf : parent + QLatin1Char('/') + leaf;
}

}  // namespace zembra::FolderName
