#pragma once

#include "models/norm_rect.h"
#include "redaction/redact_shape.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace zembra {

// What the editors copied last, shared by every editor of the process so that a copy
// survives moving to another screen and closing the editor. Main thread only.
class EditorClipboard {
public:
    enum class ItemKind { zones, patch };
    struct ZoneItem {
        std::vector<RedactShape> shapes;  // never empty
        QString sourceURL;                // the screen file they were copied from, absolute and clean
    };
    struct PatchItem {
        QImage image;  // the cut pixels
        NormRect rect;  // where they were cut
    };

    static EditorClipboard& shared();
    // A file path in the one form both sides of a comparison use.
    static QString standardized(const QString& path);

    const std::optional<ZoneItem>& zones() const { return zones_; }
    const std::optional<PatchItem>& patch() const { return patch_; }
    const std::optional<ItemKind>& lastCopiedKind() const { return lastCopiedKind_; }

    // An empty list does nothing.
    void copyZones(const std::vector<RedactShape>& shapes, const QString& from);
    void copyPatch(const QImage& image, const NormRect& rect);

private:
    std::optional<ZoneItem> zones_;
    std::optional<PatchItem> patch_;
    std::optional<ItemKind> lastCopiedKind_;
};

}  // namespace zembra
