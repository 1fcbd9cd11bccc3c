#include "figma/figma_avatar_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QUrl>

#include <algorithm>

namespace zembra {
namespace {

// A small file may still claim a huge canvas: one that would take more than this is refused.
constexpr qint64 maxDecodedBytes = qint64(32) << 20;

QImage decodeImage(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Checked here rather than through the reader's allocation limit, which is the whole
    // program's: lowered for an avatar, it would refuse every large screen read after it.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() * 4 > maxDecodedBytes)
        return QImage();
    return reader.read();
}

}  // namespace

FigmaAvatarCache::FigmaAvatarCache(HttpSession& session, Limits limits, QObject* parent)
    : QObject(parent), session_(&session), limits_(limits)
{
}

FigmaAvatarCache& FigmaAvatarCache::shared()
{
    static FigmaAvatarCache* cache = new FigmaAvatarCache(HttpSession::shared(), QCoreApplication::instance());
    return *cache;
}

std::optional<QImage> FigmaAvatarCache::image(const QString& url) const
{
    const auto it = images_.constFind(url);
    if (it == images_.constEnd())
        return std::nullopt;
    return *it;
}

void FigmaAvatarCache::ensureLoaded(const std::optional<QString>& url)
{
    if (!url || images_.contains(*url) || inFlight_.contains(*url))
        return;
    const QUrl parsed(*url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != QLatin1String("https") && (limits_.httpsOnly || scheme != QLatin1String("http")))
        return;

    inFlight_.insert(*url);
    HttpSession::Request request;
    request.url = parsed;
    request.maxBodyBytes = limits_.maxBodyBytes;
    request.idleTimeoutMs = limits_.idleTimeoutMs;
    request.redirects = HttpSession::Redirects::noLessSafe;
    const QString key = *url;
    session_->send(std::move(request))
        .then(this,
              [this, key](const HttpSession::Response& response) {
                  inFlight_.remove(key);
                  // The status is not looked at: an error page simply does not decode.
                  const QImage image = decodeImage(response.body);
                  if (!image.isNull())
                      store(key, image);
              })
        .onFailed(this, [this, key] { inFlight_.remove(key); });
}

void FigmaAvatarCache::store(const QString& url, const QImage& image)
{
    images_.insert(url, image);
    order_.push_back(url);
    while (static_cast<int>(images_.size()) > std::max(limits_.maxImages, 1)) {
        images_.remove(order_.front());
        order_.pop_front();
    }
    Q_EMIT imagesChanged();
}

void FigmaAvatarCache::forget(const QString& url)
{
    if (!images_.remove(url))
        return;
    order_.erase(std::remove(order_.begin(), order_.end(), url), order_.end());
    Q_EMIT imagesChanged();
}

}  // namespace zembra
