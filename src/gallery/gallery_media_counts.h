#pragma once

#include "models/media_counts.h"
#include "models/media_filter.h"

namespace zembra {

// The counts the media picker shows: every flow of the selected application, ignoring search
// and filter.
struct GalleryMediaCounts {
    qint64 images = 0;
    qint64 videos = 0;

    qint64 count(MediaFilter filter) const
    {
        switch (filter) {
        case MediaFilter::images:
            return images;
        case MediaFilter::videos:
            return videos;
        case MediaFilter::all:
            break;
        }
        return images + videos;
    }
    bool operator==(const GalleryMediaCounts&) const = default;
};

}  // namespace zembra
