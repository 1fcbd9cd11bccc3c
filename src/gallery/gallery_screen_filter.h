#pragma once

#include "gallery/search_hits.h"
#include "gallery/visible_screen.h"
#include "models/media_filter.h"

#include <QSet>
#include <vector>

// Which screens of a flow a band shows, and where a drop lands among them.
namespace zembra::GalleryScreenFilter {

// `all` passes every screen; `images` the stills, `videos` the clips, as isClipName tells them.
bool passesMedia(const QString& filename, MediaFilter media);

// The flow's screens that pass the media filter, narrowed to the flow's search hits when at
// least one of those passes the filter; each keeps its offset in the full list.
std::vector<VisibleScreen> visible(const std::vector<ScreenRef>& screens, const QString& folder,
                                   const SearchHits& searchHits, MediaFilter media);

// The number of visible screens before `boundary` (an offset in the full list) that are not
// being dragged out of this band.
int insertionIndex(int boundary, const std::vector<VisibleScreen>& visible, const QSet<QString>& dragging);

}  // namespace zembra::GalleryScreenFilter
