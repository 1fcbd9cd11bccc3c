#pragma once

#include "figma/figma_comment_api.h"

#include <QFuture>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zembra {

// What the editor's thread panel asks of Figma for a linked flow: a reply to a thread, the
// deletion of a thread, and the address that opens the linked file. Each call reads the token
// when it runs; without a token, a link or a file key in it, nothing is sent.
class FigmaThreadActions {
public:
    enum class Outcome {
        done,
        threadGone,  // Figma answered 404: the thread no longer exists
        failed,
    };
    using TokenSource = std::function<std::optional<QString>()>;
    using ApiFactory = std::function<std::shared_ptr<const FigmaCommentAPI>(const QString& token)>;

    FigmaThreadActions(TokenSource token, ApiFactory makeApi);
    // The stored token and the Figma REST service.
    static FigmaThreadActions standard();

    // `fileLink` is the flow's stored Figma link. The futures never fail.
    QFuture<Outcome> reply(const std::optional<QString>& fileLink, const QString& rootId, const QString& text) const;
    QFuture<Outcome> deleteThread(const std::optional<QString>& fileLink, const QString& rootId) const;

    // https://www.figma.com/design/KEY (with the link's node id) for a link naming a valid
    // file key; nothing else is ever opened.
    static std::optional<QUrl> openURL(const std::optional<QString>& fileLink);

private:
    std::optional<std::pair<std::shared_ptr<const FigmaCommentAPI>, QString>> prepare(
        const std::optional<QString>& fileLink) const;

    TokenSource token_;
    ApiFactory makeApi_;
};

}  // namespace zembra
