#include "figma/figma_comment_publisher.h"

#include "figma/figma_api_error.h"
#include "figma/figma_sync_error.h"
#include "models/error_text.h"
#include "platform/transport_error.h"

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

// A refusal of the board placement; a rate limit is no refusal.
bool isClientError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FigmaAPIError& e) {
        return e.kind() == FigmaAPIError::Kind::status && e.code() >= 400 && e.code() <= 499 && !e.isRateLimit();
    } catch (...) {
        return false;
    }
}

// The text of an error after which no further request of this run can succeed: Figma limits
// the rate, or the run is being cancelled. Absent for any other error.
std::optional<QString> stopText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FigmaAPIError& e) {
        if (e.isRateLimit())
            return FigmaSyncError::rateLimited(e.retryAfter()).text();
    } catch (const TransportError& e) {
        if (e.kind() == TransportError::Kind::cancelled)
            return e.text();
    } catch (const FigmaSyncError& e) {
        if (e.kind() == FigmaSyncError::Kind::cancelled)
            return e.text();
    } catch (...) {
    }
    return std::nullopt;
}

// Runs a callback; its error when it failed.
template <class F, class... Args>
std::exception_ptr record(const F& callback, const Args&... args)
{
    if (!callback)
        return nullptr;
    try {
        callback(args...);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

QString FigmaCommentPublisher::errorText(std::exception_ptr error) { return zembra::errorText(std::move(error)); }

PublishSummary FigmaCommentPublisher::publish(const QString& fileKey, const FigmaCommentPlan& plan) const
{
    PublishSummary summary;
    summary.skipped = plan.skipped;
    // Once a board-placed post is refused with a 4xx, the rest of this run goes to the page.
    bool absolutePlacement = false;

    // Adds the failure line; true when the error ends the run.
    auto fail = [&summary](const QString& prefix, std::exception_ptr error) {
        const std::optional<QString> stop = stopText(error);
        summary.failures.push_back(prefix + stop.value_or(errorText(error)));
        if (stop)
            summary.stoppedEarly = true;
        return stop.has_value();
    };

    for (const FigmaCommentOp& op : plan.ops) {
        switch (op.kind) {
        case FigmaCommentOp::Kind::deleteComment: {
            const QString prefix = QStringLiteral("delete ") + op.figmaId + QStringLiteral(": ");
            try {
                await(api_.deleteComment(fileKey, op.figmaId));
            } catch (...) {
                if (fail(prefix, std::current_exception()))
                    return summary;
                break;
            }
            std::exception_ptr failed = record(persistence_.clearPendingDelete, op.figmaId);
            if (!failed && op.replacesPin)
                failed = record(persistence_.markUnposted, op.filename, op.commentId);
            if (failed) {
                if (fail(prefix + QStringLiteral("deleted but not recorded: "), failed))
                    return summary;
                break;
            }
            ++summary.deleted;
            break;
        }
        case FigmaCommentOp::Kind::removeLocal: {
            if (const std::exception_ptr failed = record(persistence_.removeLocalPin, op.filename, op.commentId)) {
                if (fail(QStringLiteral("remove ") + op.filename + QStringLiteral(": "), failed))
                    return summary;
                break;
            }
            ++summary.removedLocally;
            break;
        }
        case FigmaCommentOp::Kind::post: {
            const QString prefix = QStringLiteral("post ") + op.filename + QStringLiteral(": ");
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
                if (fail(prefix, std::current_exception()))
                    return summary;
                break;
            }
            if (const std::exception_ptr failed =
                    record(persistence_.markPosted, op.filename, op.commentId, newId, op.signature)) {
                // Said out loud: the next run would post this pin a second time.
                if (fail(prefix + QStringLiteral("posted as ") + newId + QStringLiteral(" but not recorded: "), failed))
                    return summary;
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
