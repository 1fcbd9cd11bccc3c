#pragma once

#include "storage/thumb_edits.h"

#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>
#include <vector>

namespace zembra {

// Decoded thumbnails by screen file path, bounded by the memory their pixels take (4 bytes
// each); the least recently used go first. Safe from any thread. The process shares one;
// tests make their own.
class ThumbnailCache {
public:
    static constexpr qsizetype defaultCostLimit = 100'663'296;  // 96 MiB

    explicit ThumbnailCache(qsizetype costLimit = defaultCostLimit);
    ThumbnailCache(const ThumbnailCache&) = delete;
    ThumbnailCache& operator=(const ThumbnailCache&) = delete;

    static ThumbnailCache& shared();

    // What an image costs: width × height × 4.
    static qsizetype cacheCost(const QImage& image);

    // The cached image, or a null image. The key is the path exactly as given.
    QImage image(const QString& path) const;
    // Replaces any older entry; a null image is not stored.
    void insert(const QImage& image, const QString& path);
    void remove(const QString& path);
    // Moves entries along renamed files as one simultaneous mapping: exchanges and chains come
    // out right, and a destination whose source was not cached keeps its own entry.
    void remap(const std::vector<ThumbEdits::Rename>& renames);

    qsizetype totalCost() const;
    qsizetype costLimit() const;

private:
    mutable QMutex mutex_;
    mutable QCache<QString, QImage> cache_;
};

}  // namespace zembra
