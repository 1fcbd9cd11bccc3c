#pragma once

#include <QPointF>
#include <QString>

namespace zembra {

// Where the library should scroll next: a flow's band (its folder name) or a category's
// heading ("category:" and the name), with the point of the target that meets the same point
// of the visible area (fractions 0...1).
struct GalleryScrollRequest {
    QString id;
    QPointF anchor{0.5, 0};
    bool animated = true;

    static GalleryScrollRequest toFlow(const QString& folderName) { return {folderName, {0.5, 0}, true}; }
    static GalleryScrollRequest toCategory(const QString& name)
    {
        return {QStringLiteral("category:") + name, {0.5, 0}, true};
    }

    bool operator==(const GalleryScrollRequest&) const = default;
};

}  // namespace zembra
