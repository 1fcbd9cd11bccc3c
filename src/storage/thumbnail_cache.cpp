/*
 * Keeps decoded thumbnails in a QCache keyed by path, each costed at four bytes per pixel, with
 * every access under one mutex so that callers on any thread see whole operations. remap reads
 * every source before removing any, then inserts, so that renames act as one mapping.
 */
#include "storage/thumbnail_cache.h"

#include <QMutexLocker>

namespace zembra {

ThumbnailCache::ThumbnailCache(qsizetype costLimit) : cache_(costLimit) {}

ThumbnailCache& ThumbnailCache::shared()
{
    // A function-local static, built once on first use with the default limit.
    static ThumbnailCache cache;
    return cache;
}

qsizetype ThumbnailCache::cacheCost(const QImage& image)
{
    // For example, 640 × 480 costs 1,228,800.
    return static_cast<qsizetype>(image.width()) * image.height() * 4;
}

QImage ThumbnailCache::image(const QString& path) const
{
    const QMutexLocker lock(&mutex_);
    const QImage* found = cache_.object(path);
    return found ? *found : QImage();
}

void ThumbnailCache::insert(const QImage& image, const QString& path)
{
    if (image.isNull())
        return;
    const QMutexLocker lock(&mutex_);
    // An image dearer than the whole limit is not kept; an older entry must not outlive it.
    if (!cache_.insert(path, new QImage(image), cacheCost(image)))
        cache_.remove(path);
}

void ThumbnailCache::remove(const QString& path)
{
    const QMutexLocker lock(&mutex_);
    cache_.remove(path);
}

void ThumbnailCache::remap(const std::vector<ThumbEdits::Rename>& renames)
{
    const QMutexLocker lock(&mutex_);
    std::vector<std::pair<QString, QImage>> moving;
    moving.reserve(renames.size());
    for (const auto& rename : renames) {
        const QImage* found = cache_.object(rename.from);
        // A source with no entry still gets a slot, holding a null image, so that moving stays
        // aligned with renames.
        moving.emplace_back(rename.to, found ? *found : QImage());
    }
    // Removing only after every source has been copied lets an exchange a↔b come out swapped
    // rather than lost.
    for (const auto& rename : renames)
        cache_.remove(rename.from);
    for (const auto& [to, image] : moving) {
        // A destination whose source had no entry is not touched here, so it keeps its own entry
        // unless it is itself a source.
        if (!image.isNull())
            cache_.insert(to, new QImage(image), cacheCost(image));
    }
}

qsizetype ThumbnailCache::totalCost() const
{
    const QMutexLocker lock(&mutex_);
    return cache_.totalCost();
}

qsizetype ThumbnailCache::costLimit() const
{
    const QMutexLocker lock(&mutex_);
    return cache_.maxCost();
}

}  // namespace zembra
