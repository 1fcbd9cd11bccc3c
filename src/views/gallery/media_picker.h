#pragma once

#include "gallery/gallery_media_counts.h"
#include "models/media_filter.h"

#include <QWidget>
#include <array>
#include <functional>

class QButtonGroup;
class QToolButton;

namespace zembra {

// The segmented choice of all screens, stills or clips, each segment with its count.
class MediaPicker : public QWidget {
    Q_OBJECT
public:
    explicit MediaPicker(QWidget* parent = nullptr);

    void setFilter(MediaFilter filter);
    MediaFilter filter() const { return filter_; }
    void setCounts(const GalleryMediaCounts& counts);
    QToolButton* segment(MediaFilter filter) const;

    // "All 12", "Images 9", "Videos 3"
    static QString segmentText(MediaFilter filter, const GalleryMediaCounts& counts);

    // Takes the application's current palette; the host calls it when the appearance changes.
    void restyle();

Q_SIGNALS:
    void filterChosen(zembra::MediaFilter filter);

private:
    MediaFilter filter_ = MediaFilter::all;
    std::array<QToolButton*, 3> segments_{};
    QButtonGroup* group_;
};

}  // namespace zembra
