/*
 * Decides which of a flow's screens a band shows under the media filter and the search hits,
 * keeping each screen's offset in the full list so that a drop among the visible screens can be
 * counted against that list.
 */
#include "gallery/gallery_screen_filter.h"

#include "models/clip_name.h"

#include <algorithm>

namespace zembra::GalleryScreenFilter {

bool passesMedia(const QString& filename, MediaFilter media)
{
    switch (media) {
    case MediaFilter::all:
        return true;
    case MediaFilter::images:
        return !isClipName(filename);
    case MediaFilter::videos:
        return isClipName(filename);
    }
    return true;
}

std::vector<VisibleScreen> visible(const std::vector<ScreenRef>& screens, const QString& folder,
                                   const SearchHits& searchHits, MediaFilter media)
{
    const FlowHits* hits = searchHits.forFolder(folder);
    // The lambda dereferences hits, so it is only called where hits is non-null: inside the if,
    // and in the loop below only while narrow is true.
    const auto isHit = [hits](const QString& filename) { return hits->contains(filename); };

    bool narrow = false;
    if (hits) {
        for (const ScreenRef& screen : screens) {
            if (isHit(screen.filename) && passesMedia(screen.filename, media)) {
                narrow = true;
                break;
            }
        }
    }

    std::vector<VisibleScreen> out;
    for (int offset = 0; offset < static_cast<int>(screens.size()); ++offset) {
        const ScreenRef& screen = screens[static_cast<size_t>(offset)];
        // When no hit passes the media filter, narrow stays false and the flow shows every screen
        // that passes the media filter alone.
        if (narrow && !isHit(screen.filename))
            continue;
        if (passesMedia(screen.filename, media))
            out.push_back(VisibleScreen{offset, screen});
    }
    return out;
}

int insertionIndex(int boundary, const std::vector<VisibleScreen>& visible, const QSet<QString>& dragging)
{
    int n = 0;
    for (const VisibleScreen& v : visible) {
        // Visible offsets 0, 2 and 5 with boundary 5 and offset 2 being dragged give 1.
        if (v.offset < boundary && !dragging.contains(v.screen.filename))
            ++n;
    }
    return n;
}

}  // namespace zembra::GalleryScreenFilter
