/*
 * Keeps one process-wide clipboard that holds copied zones and a copied clone patch, and remembers
 * which kind was copied last.
 */
#include "editor/editor_clipboard.h"

#include <QDir>
#include <QFileInfo>

namespace zembra {

EditorClipboard& EditorClipboard::shared()
{
    // A function-local static, created on first call and shared by every caller.
    static EditorClipboard clipboard;
    return clipboard;
}

QString EditorClipboard::standardized(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Relative paths are made absolute and cleaned, so two spellings of one file give the same
    // string; an empty path stays empty.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void EditorClipboard::copyZones(const std::vector<RedactShape>& shapes, const QString& from)
{
    // Copying no zones leaves both the stored zones and lastCopiedKind_ as they were.
    if (shapes.empty())
        return;
    zones_ = ZoneItem{shapes, standardized(from)};
    lastCopiedKind_ = ItemKind::zones;
}

void EditorClipboard::copyPatch(const QImage& image, const NormRect& rect)
{
    patch_ = PatchItem{image, rect};
    lastCopiedKind_ = ItemKind::patch;
}

}  // namespace zembra
