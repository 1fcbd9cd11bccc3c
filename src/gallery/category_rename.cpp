#include "gallery/category_rename.h"

namespace zembra::CategoryRename {

std::optional<QString> submitted(const QString& name, const QString& draft)
{
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || trimmed == name)
        return std::nullopt;
    return trimmed;
}

}  // namespace zembra::CategoryRename
