#pragma once

#include "figma/figma_api_error.h"
#include "figma/figma_comment_api.h"
#include "platform/http_session.h"

#include <QByteArray>
#include <QDateTime>
#include <QUrl>
#include <optional>

namespace zembra {

// The one client of the Figma REST API. A value: it keeps no state between calls, never
// retries and caches nothing. Every call sends one request with the token in "X-Figma-Token".
// Futures fail with TransportError (no whole answer), FigmaAPIError (status, shape) or
// JsonError (a 2xx body that does not decode).
class FigmaAPI : public FigmaCommentAPI {
public:
    // "https://api.figma.com".
    static const QUrl& defaultBase();

    explicit FigmaAPI(QString token, HttpSession& session = HttpSession::shared(), QUrl base = defaultBase());

    QFuture<FigmaAccount> me() const override;
    QFuture<FigmaNode> file(const QString& key, int depth) const override;
    QFuture<FigmaNode> file(const QString& key, const QString& ids) const override;
    QFuture<FigmaNode> nodes(const QString& key, const QString& id) const override;
    QFuture<std::vector<FigmaCommentRef>> comments(const QString& key) const override;
    QFuture<QString> postComment(const QString& key, const QString& message,
                                 const FigmaClientMeta& meta) const override;
    QFuture<QString> postReply(const QString& key, const QString& message, const QString& commentId) const override;
    QFuture<void> deleteComment(const QString& key, const QString& commentId) const override;

    // Answer bodies to records; throw JsonError when the bytes do not decode.
    static FigmaNode decodeFile(const QByteArray& data);
    static std::optional<FigmaNode> decodeNodes(const QByteArray& data, const QString& id);
    static QString decodeCommentId(const QByteArray& data);
    static std::vector<FigmaCommentRef> decodeComments(const QByteArray& data);
    // Compact JSON request bodies; commentBody throws JsonError for a non-finite coordinate.
    static QByteArray commentBody(const QString& message, const FigmaClientMeta& meta);
    static QByteArray replyBody(const QString& message, const QString& commentId);

    // The status rule: nothing for 200…299, otherwise the error carrying the body text and the
    // wait the answer asked for.
    static std::optional<FigmaAPIError> statusError(int status, const QByteArray& body,
                                                    std::optional<int> retryAfter = std::nullopt);
    // A Retry-After value (seconds, or an HTTP date) as whole seconds from `now`, never below 0;
    // absent when it is neither.
    static std::optional<int> retryAfterSeconds(const QByteArray& value, const QDateTime& now);
    // File keys are letters and digits only; anything else could change the request path.
    static bool isValidFileKey(const QString& key);

    const QString& token() const { return token_; }
    const QUrl& base() const { return base_; }

    // How long a request may stay idle before it fails; 60 s unless a test shortens it.
    int idleTimeoutMs = 60000;

private:
    QFuture<QByteArray> run(const QByteArray& method, const QStringList& segments,
                            const QList<QPair<QString, QString>>& query,
                            const std::optional<QByteArray>& body) const;

    QString token_;
    HttpSession* session_;
    QUrl base_;
};

}  // namespace zembra
