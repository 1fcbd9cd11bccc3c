/*
 * A segmented control with one checkable button per entry of allMediaFilters in an exclusive
 * group; each button's group id is its index in that array. A user click records the filter and
 * emits filterChosen. setFilter only checks a segment and emits nothing, so the host can mirror
 * settings without a loop. Segment labels pair each filter's title with its count.
 */
#include "views/gallery/media_picker.h"

#include "views/common/segmented_style.h"

#include <QButtonGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QToolButton>

namespace zembra {
namespace {

// Returns "All" for the all filter and for any other value not listed.
QString title(MediaFilter filter)
{
    switch (filter) {
    case MediaFilter::images:
        return QStringLiteral("Images");
    case MediaFilter::videos:
        return QStringLiteral("Videos");
    case MediaFilter::all:
        break;
    }
    return QStringLiteral("All");
}

}  // namespace

MediaPicker::MediaPicker(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this))
{
    setToolTip(QStringLiteral("Show screenshots, clips, or both"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (size_t i = 0; i < allMediaFilters.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setObjectName(rawValue(allMediaFilters[i]));
        row->addWidget(button);
        // Group id i is mapped back to allMediaFilters[i] when a segment is clicked.
        group_->addButton(button, static_cast<int>(i));
        segments_[i] = button;
    }
    // Starts with default counts and the all filter until the host sets its own.
    setCounts({});
    setFilter(MediaFilter::all);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        const MediaFilter chosen = allMediaFilters[static_cast<size_t>(id)];
        filter_ = chosen;
        Q_EMIT filterChosen(chosen);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    restyle();
}

void MediaPicker::restyle()
{
    // The chosen segment in the accent colour, plainly told apart in both appearances.
    setStyleSheet(segmentedStyleSheet(QApplication::palette(), QStringLiteral("QToolButton")));
}

void MediaPicker::setFilter(MediaFilter filter)
{
    filter_ = filter;
    segment(filter)->setChecked(true);
}

void MediaPicker::setCounts(const GalleryMediaCounts& counts)
{
    for (size_t i = 0; i < allMediaFilters.size(); ++i)
        segments_[i]->setText(segmentText(allMediaFilters[i], counts));
}

QToolButton* MediaPicker::segment(MediaFilter filter) const
{
    for (size_t i = 0; i < allMediaFilters.size(); ++i) {
        if (allMediaFilters[i] == filter)
            return segments_[i];
    }
    // A filter with no segment falls back to the first segment.
    return segments_[0];
}

QString MediaPicker::segmentText(MediaFilter filter, const GalleryMediaCounts& counts)
{
    // Gives the title, one space and that filter's count.
    return title(filter) + QLatin1Char(' ') + QString::number(counts.count(filter));
}

}  // namespace zembra
