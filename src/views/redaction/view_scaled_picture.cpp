/*
 * Keeps one scaled pixmap, keyed by the source image's cacheKey, the pixel size and the device
 * pixel ratio. at returns it when all three match, and copies a source that is already the right
 * size. Otherwise it records the request, hands a scaling job to the runner under a new ticket and
 * returns a null pixmap. A shared atomic ticket lets the worker skip outdated jobs, and take
 * checks it again on the main thread. clear bumps the ticket so any answer still on its way is
 * dropped.
 */
#include "views/redaction/view_scaled_picture.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace zembra {

ViewScaledPicture::ViewScaledPicture(EditorTaskRunner runner, QObject* parent)
    : QObject(parent), runner_(std::move(runner))
{
}

const QPixmap& ViewScaledPicture::at(const QImage& source, QSize pixels, qreal ratio)
{
    // A null pixmap returned by reference while the scaled one is being made.
    static const QPixmap none;
    const qint64 key = source.cacheKey();
    if (!pixmap_.isNull() && source_ == key && pixmap_.size() == pixels && pixmap_.devicePixelRatio() == ratio)
        return pixmap_;
    if (source.size() == pixels) {
        // Nothing to scale (clip frames come at the view's size): a copy, cheap enough here.
        clear();
        pixmap_ = QPixmap::fromImage(source);
        pixmap_.setDevicePixelRatio(ratio);
        source_ = key;
        return pixmap_;
    }
    if (wantedSource_ == key && wantedSize_ == pixels && wantedRatio_ == ratio)
        return none;
    wantedSource_ = key;
    wantedSize_ = pixels;
    wantedRatio_ = ratio;
    // The worker holds its own copy of the shared_ptr, so it can read the counter even after this
    // object is gone.
    const quint64 ticket = ++*ticket_;
    const QPointer<ViewScaledPicture> self(this);
    runner_([self, ticket, latest = ticket_, source, pixels, key, ratio] {
        // Zooming asks for a size at every step; the ones already passed are not made.
        if (*latest != ticket)
            return;
        QImage scaled = source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The result is queued to the application's thread; the QPointer drops it if this object
        // was deleted meanwhile.
        QMetaObject::invokeMethod(
            qApp,
            [self, ticket, key, ratio, scaled = std::move(scaled)]() mutable {
                if (self)
                    self->take(ticket, key, ratio, std::move(scaled));
            },
            Qt::QueuedConnection);
    });
    return none;
}

void ViewScaledPicture::clear()
{
    ++*ticket_;
    pixmap_ = QPixmap();
    source_ = 0;
    wantedSource_ = 0;
    wantedSize_ = QSize();
}

void ViewScaledPicture::take(quint64 ticket, qint64 source, qreal ratio, QImage scaled)
{
    // A newer request or a clear has bumped the ticket since this job started, so its result is
    // discarded.
    if (ticket != *ticket_)
        return;
    pixmap_ = QPixmap::fromImage(std::move(scaled));
    pixmap_.setDevicePixelRatio(ratio);
    source_ = source;
    Q_EMIT ready();
}

}  // namespace zembra
