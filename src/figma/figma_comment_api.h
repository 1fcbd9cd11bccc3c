#pragma once

#include "figma/figma_account.h"
#include "figma/figma_client_meta.h"
#include "figma/figma_comment_ref.h"
#include "figma/figma_node.h"

#include <QFuture>
#include <vector>

namespace zembra {

// The eight Figma REST calls as the publisher and the comment sync hold them, so tests can
// stand in for the network. Each future fails with the call's error instead of throwing here.
class FigmaCommentAPI {
public:
    virtual ~FigmaCommentAPI() = default;

    virtual QFuture<FigmaAccount> me() const = 0;
    virtual QFuture<FigmaNode> file(const QString& key, int depth) const = 0;
    virtual QFuture<FigmaNode> file(const QString& key, const QString& ids) const = 0;
    virtual QFuture<FigmaNode> nodes(const QString& key, const QString& id) const = 0;
    virtual QFuture<std::vector<FigmaCommentRef>> comments(const QString& key) const = 0;
    virtual QFuture<QString> postComment(const QString& key, const QString& message,
                                         const FigmaClientMeta& meta) const = 0;
    virtual QFuture<QString> postReply(const QString& key, const QString& message, const QString& commentId) const = 0;
    virtual QFuture<void> deleteComment(const QString& key, const QString& commentId) const = 0;
};

}  // namespace zembra
