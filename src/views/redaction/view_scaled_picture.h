#pragma once

#include "editor/editor_task_runner.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>

#include <atomic>
#include <memory>

namespace zembra {

// A picture smooth-scaled to the view's pixels, made in the background so a new picture or
// a new size never holds up a paint. Only the answer to the newest request is kept: one made
// for an older picture or size that arrives late is dropped.
class ViewScaledPicture : public QObject {
    Q_OBJECT
public:
    explicit ViewScaledPicture(EditorTaskRunner runner, QObject* parent = nullptr);

    // `source` scaled to `pixels`, or a null pixmap while that is being made (asked for here
    // unless already under way). A source already at `pixels` is taken as it is.
    const QPixmap& at(const QImage& source, QSize pixels, qreal ratio);
    // Drops the pixmap and any answer still to come.
    void clear();

Q_SIGNALS:
    // The pixmap asked for last is there.
    void ready();

private:
    void take(quint64 ticket, qint64 source, qreal ratio, QImage scaled);

    EditorTaskRunner runner_;
    QPixmap pixmap_;
    qint64 source_ = 0;
    // What the newest request asked for; its ticket is the only answer taken.
    qint64 wantedSource_ = 0;
    QSize wantedSize_;
    qreal wantedRatio_ = 1;
    std::shared_ptr<std::atomic<quint64>> ticket_ = std::make_shared<std::atomic<quint64>>(0);
};

}  // namespace zembra
