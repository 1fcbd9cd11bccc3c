/*
 * Sends a thread panel's reply or delete through a comment client built from the current token,
 * and turns each request into an outcome future that never fails. Opening the file goes through
 * the link's canonical address instead and sends nothing. prepare gathers the file key and the
 * client; outcomeOf maps the end of the request to done, threadGone or failed.
 */
#include "figma/figma_thread_actions.h"

#include "figma/figma_api.h"
#include "figma/figma_auth.h"
#include "figma/figma_file_link.h"

namespace zembra {

namespace {

template <class T>
QFuture<FigmaThreadActions::Outcome> outcomeOf(QFuture<T> call, std::shared_ptr<const FigmaCommentAPI> api)
{
    using Outcome = FigmaThreadActions::Outcome;
    // The client must live until its request has finished.
    QFuture<Outcome> done;
    // A continuation taking the value runs only on success.
    if constexpr (std::is_void_v<T>)
        done = call.then([api] { return Outcome::done; });
    else
        done = call.then([api](const T&) { return Outcome::done; });
    // Only an HTTP status error with code 404 means the thread is gone. Any other API error
    // becomes failed, and so does any other exception through the last handler, so the returned
    // future never fails.
    return done
        .onFailed([api](const FigmaAPIError& e) {
            return e.kind() == FigmaAPIError::Kind::status && e.code() == 404 ? Outcome::threadGone : Outcome::failed;
        })
        .onFailed([api] { return Outcome::failed; });
}

}  // namespace

FigmaThreadActions::FigmaThreadActions(TokenSource token, ApiFactory makeApi)
    : token_(std::move(token)), makeApi_(std::move(makeApi))
{
}

FigmaThreadActions FigmaThreadActions::standard()
{
    return FigmaThreadActions([] { return FigmaAuth().token(); },
                              [](const QString& token) { return std::make_shared<const FigmaAPI>(token); });
}

std::optional<std::pair<std::shared_ptr<const FigmaCommentAPI>, QString>> FigmaThreadActions::prepare(
    const std::optional<QString>& fileLink) const
{
    if (!fileLink)
        return std::nullopt;
    const std::optional<QString> key = FigmaFileLink::key(*fileLink);
    if (!key)
        return std::nullopt;
    // A missing token source counts as no token.
    const std::optional<QString> token = token_ ? token_() : std::nullopt;
    if (!token)
        return std::nullopt;
    // A fresh client is made for each call, with the token read at that moment.
    return std::make_pair(makeApi_(*token), *key);
}

QFuture<FigmaThreadActions::Outcome> FigmaThreadActions::reply(const std::optional<QString>& fileLink,
                                                               const QString& rootId, const QString& text) const
{
    const auto ready = prepare(fileLink);
    if (!ready)
        return QtFuture::makeReadyFuture(Outcome::failed);
    return outcomeOf(ready->first->postReply(ready->second, text, rootId), ready->first);
}

QFuture<FigmaThreadActions::Outcome> FigmaThreadActions::deleteThread(const std::optional<QString>& fileLink,
                                                                      const QString& rootId) const
{
    const auto ready = prepare(fileLink);
    if (!ready)
        return QtFuture::makeReadyFuture(Outcome::failed);
    return outcomeOf(ready->first->deleteComment(ready->second, rootId), ready->first);
}

std::optional<QUrl> FigmaThreadActions::openURL(const std::optional<QString>& fileLink)
{
    if (!fileLink)
        return std::nullopt;
    const std::optional<QString> key = FigmaFileLink::key(*fileLink);
    // The key is checked before any address is built, so a link whose key the API would refuse
    // opens nothing.
    if (!key || !FigmaAPI::isValidFileKey(*key))
        return std::nullopt;
    const std::optional<QString> canonical = FigmaFileLink::canonicalURL(*fileLink);
    if (!canonical)
        return std::nullopt;
    const QUrl url(*canonical, QUrl::StrictMode);
    // StrictMode parsing and the https test keep a malformed address or any other scheme from
    // being returned.
    if (!url.isValid() || url.scheme() != QLatin1String("https"))
        return std::nullopt;
    return url;
}

}  // namespace zembra
