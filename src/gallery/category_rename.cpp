/*
 * Turns a category heading's edited text into a rename request, or into the text the heading keeps
 * when left.
 */
#include "gallery/category_rename.h"

namespace zembra::CategoryRename {

std::optional<QString> submitted(const QString& name, const QString& draft)
{
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || trimmed == name)
        return std::nullopt;
    return trimmed;
}

QString left(const QString& name, const QString& draft)
{
    return draft.trimmed().isEmpty() ? name : draft;
}

}  // namespace zembra::CategoryRename
