#pragma once

#include "platform/http_session.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <deque>
#include <optional>

namespace zembra {

// Avatar images of Figma users by URL, downloaded once and kept in memory. The URLs come from
// Figma answers, so only https is fetched, bodies are capped and the cache is bounded.
// Lives on the main thread.
class FigmaAvatarCache : public QObject {
    Q_OBJECT
public:
    struct Limits {
        bool httpsOnly = true;
        qint64 maxBodyBytes = 2 * 1024 * 1024;
        int maxImages = 256;  // the oldest image leaves first
        int idleTimeoutMs = 60000;
    };

    explicit FigmaAvatarCache(HttpSession& session, Limits limits, QObject* parent = nullptr);
    explicit FigmaAvatarCache(HttpSession& session, QObject* parent = nullptr)
        : FigmaAvatarCache(session, Limits{}, parent) {}

    static FigmaAvatarCache& shared();

    // Starts one download for a URL not yet cached or in flight; returns at once.
    void ensureLoaded(const std::optional<QString>& url);
    // The image under the URL text exactly as it was requested.
    std::optional<QImage> image(const QString& url) const;
    bool isInFlight(const QString& url) const { return inFlight_.contains(url); }
    int count() const { return static_cast<int>(images_.size()); }
    void forget(const QString& url);

Q_SIGNALS:
    void imagesChanged();

private:
    void store(const QString& url, const QImage& image);

    HttpSession* session_;
    Limits limits_;
    QHash<QString, QImage> images_;
    std::deque<QString> order_;  // insertion order of images_
    QSet<QString> inFlight_;
};

}  // namespace zembra
