#pragma once

#include "figma/figma_account.h"
#include "figma/figma_auth.h"
#include "figma/figma_comment_api.h"

#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace zembra {

class FigmaAvatarCache;

// The Figma account of the stored token, asked once and kept until the token changes.
// Lives on the main thread.
class FigmaAccountCache : public QObject {
    Q_OBJECT
public:
    using ApiFactory = std::function<std::unique_ptr<FigmaCommentAPI>(const QString& token)>;

    FigmaAccountCache(FigmaAuth auth, ApiFactory makeApi, FigmaAvatarCache& avatars, QObject* parent = nullptr);

    static FigmaAccountCache& shared();

    const std::optional<FigmaAccount>& account() const { return account_; }
    bool isLoading() const { return loading_; }
    // The account's avatar once downloaded.
    std::optional<QImage> avatar() const;

    // Loads the account in the background when none is kept, none is loading and a token is stored.
    void ensureLoaded();
    // The token was replaced or forgotten: drops the account, its avatar and any load under way.
    void reset();

Q_SIGNALS:
    void accountChanged();

private:
    void finishLoad(std::optional<FigmaAccount> account);

    FigmaAuth auth_;
    ApiFactory makeApi_;
    FigmaAvatarCache* avatars_;
    std::optional<FigmaAccount> account_;
    bool loading_ = false;
    quint64 generation_ = 0;
};

}  // namespace zembra
