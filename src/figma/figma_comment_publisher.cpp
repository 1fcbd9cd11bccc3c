#include "figma/figma_comment_publisher.h"

#include "figma/figma_api_error.h"

namespace zembra {
namespace {

// Waits for the request; its error comes back as an exception.
template <class T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

bool isClientError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FigmaAPIError& e) {
        return e.kind() == FigmaAPIError::Kind::status && e.code() >= 400 && e.code() <= 499;
    } catch (...) {
        return false;
    }
}

// Runs a callback; the error text when it failed.
template <class F, class... Args>
std::optional<QString> record(const F& callback, const Args&... args)
{
    if (!callback)
        return std::nullopt;
    try {
        callback(args...);
        return std::nullopt;
    } catch (...) {
        return FigmaCommentPublisher::errorText(std::current_exception());
    }
}

}  // namespace

QString FigmaCommentPublisher::errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

PublishSummary FigmaCommentPublisher::publish(const QString& fileKey, const FigmaCommentPlan& plan) const
{
    PublishSummary summary;
    summary.skipped = plan.skipped;
    // Once a board-placed post is refused with a 4xx, the rest of this run goes to the page.
    bool absolutePlacement = false;

    for (const FigmaCommentOp& op : plan.ops) {
        switch (op.kind) {
        case FigmaCommentOp::Kind::deleteComment: {
            try {
                await(api_.deleteComment(fileKey, op.figmaId));
            } catch (...) {
                summary.failures.push_back(QStringLiteral("delete ") + op.figmaId + QStringLiteral(": ") +
                                           errorText(std::current_exception()));
                break;
            }
            std::optional<QString> failed = record(persistence_.clearPendingDelete, op.figmaId);
            if (!failed && op.replacesPin)
                failed = record(persistence_.markUnposted, op.filename, op.commentId);
            if (failed) {
                summary.failures.push_back(QStringLiteral("delete ") + op.figmaId +
                                           QStringLiteral(": deleted but not recorded: ") + *failed);
                break;
            }
            ++summary.deleted;
            break;
        }
        case FigmaCommentOp::Kind::removeLocal: {
            if (const auto failed = record(persistence_.removeLocalPin, op.filename, op.commentId)) {
                summary.failures.push_back(QStringLiteral("remove ") + op.filename + QStringLiteral(": ") + *failed);
                break;
            }
            ++summary.removedLocally;
            break;
        }
        case FigmaCommentOp::Kind::post: {
            QString newId;
            try {
                if (absolutePlacement) {
                    newId = await(api_.postComment(fileKey, op.message, op.absolute));
                } else {
                    try {
                        newId = await(api_.postComment(fileKey, op.message, op.frameOffset));
                    } catch (...) {
                        if (!isClientError(std::current_exception()))
                            throw;
                        absolutePlacement = true;
                        newId = await(api_.postComment(fileKey, op.message, op.absolute));
                    }
                }
            } catch (...) {
                summary.failures.push_back(QStringLiteral("post ") + op.filename + QStringLiteral(": ") +
                                           errorText(std::current_exception()));
                break;
            }
            if (const auto failed = record(persistence_.markPosted, op.filename, op.commentId, newId, op.signature)) {
                // Said out loud: the next run would post this pin a second time.
                summary.failures.push_back(QStringLiteral("post ") + op.filename + QStringLiteral(": posted as ") +
                                           newId + QStringLiteral(" but not recorded: ") + *failed);
                break;
            }
            ++summary.posted;
            break;
        }
        }
    }
    return summary;
}

}  // namespace zembra
