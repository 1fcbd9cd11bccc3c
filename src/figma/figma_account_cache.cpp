/*
 * Keeps the account of the stored token. ensureLoaded starts a single /v1/me request through the
 * injected factory, finishLoad stores the answer and asks the avatar cache for its image, and
 * reset drops everything. A generation counter, bumped by reset and captured by each request,
 * makes the answer to a request started before a reset fall away unseen.
 */
#include "figma/figma_account_cache.h"

#include "figma/figma_api.h"
#include "figma/figma_avatar_cache.h"

#include <QCoreApplication>

namespace zembra {

FigmaAccountCache::FigmaAccountCache(FigmaAuth auth, ApiFactory makeApi, FigmaAvatarCache& avatars, QObject* parent)
    : QObject(parent), auth_(std::move(auth)), makeApi_(std::move(makeApi)), avatars_(&avatars)
{
}

FigmaAccountCache& FigmaAccountCache::shared()
{
    static FigmaAccountCache* cache = new FigmaAccountCache(
        FigmaAuth(), [](const QString& token) { return std::make_unique<FigmaAPI>(token); },
        FigmaAvatarCache::shared(), QCoreApplication::instance());
    return *cache;
}

std::optional<QImage> FigmaAccountCache::avatar() const
{
    if (!account_ || !account_->imgUrl)
        return std::nullopt;
    return avatars_->image(*account_->imgUrl);
}

void FigmaAccountCache::ensureLoaded()
{
    if (account_ || loading_)
        return;
    const std::optional<QString> token = auth_.token();
    if (!token)
        return;
    loading_ = true;
    const quint64 generation = generation_;
    makeApi_(*token)
        ->me()
        .then(this,
              [this, generation](const FigmaAccount& account) {
                  if (generation == generation_)
                      finishLoad(account);
              })
        .onFailed(this, [this, generation] {
            // Any failure leaves the account empty; the next call asks again.
            if (generation == generation_)
                finishLoad(std::nullopt);
        });
}

void FigmaAccountCache::finishLoad(std::optional<FigmaAccount> account)
{
    account_ = std::move(account);
    Q_EMIT accountChanged();
    avatars_->ensureLoaded(account_ ? account_->imgUrl : std::nullopt);
    // loading_ is cleared last, so a slot reacting to accountChanged still sees isLoading true,
    // and an ensureLoaded call from it returns early instead of starting a second request.
    loading_ = false;
}

void FigmaAccountCache::reset()
{
    ++generation_;
    // Cleared at once so the next ensureLoaded can start a fresh request without waiting for the
    // stale one, whose answer the bumped generation discards.
    loading_ = false;
    if (account_ && account_->imgUrl)
        avatars_->forget(*account_->imgUrl);
    account_.reset();
    Q_EMIT accountChanged();
}

}  // namespace zembra
