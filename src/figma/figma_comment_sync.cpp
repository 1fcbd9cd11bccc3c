/*
 * Runs one comment sync of a flow on the shared runner: it resolves the file key, finds the flow's
 * board in the file tree, measures it, plans against the current comments, publishes the plan,
 * then reads the comments back and saves the assembled threads. Requests go through a wrapper that
 * fails them as cancelled once the run is cancelled, and persistence callbacks are sent to the
 * main thread and waited for. Request failures become FigmaSyncError values thrown inside Stop, so
 * the pipeline unwinds in one place and returns an error or a summary rather than throwing.
 */
#include "figma/figma_comment_sync.h"

#include "figma/figma_api_error.h"
#include "figma/figma_board_index.h"
#include "figma/figma_comment_planner.h"
#include "figma/figma_comment_publisher.h"
#include "figma/figma_file_link.h"
#include "figma/figma_thread_assembler.h"
#include "figma/figma_sync_runner.h"
#include "platform/transport_error.h"

#include <QSet>

namespace zembra {
namespace {

// The rate limit is checked before the status code, so a rate-limited answer keeps its retry delay
// instead of becoming token-rejected or not-found; any other exception type becomes a network
// error carrying its text.
FigmaSyncError mapError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FigmaAPIError& e) {
        if (e.isRateLimit())
            return FigmaSyncError::rateLimited(e.retryAfter());
        if (e.kind() == FigmaAPIError::Kind::status) {
            if (e.code() == 401 || e.code() == 403)
                return FigmaSyncError::tokenRejected();
            if (e.code() == 404)
                return FigmaSyncError::fileNotFound();
        }
        return FigmaSyncError::network(e.text());
    } catch (...) {
        return FigmaSyncError::network(FigmaCommentPublisher::errorText(std::current_exception()));
    }
}

// Only a FigmaAPIError of status kind with code 404 counts; a transport failure or any other code
// does not.
bool isNotFound(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FigmaAPIError& e) {
        return e.kind() == FigmaAPIError::Kind::status && e.code() == 404;
    } catch (...) {
        return false;
    }
}

// A request that failed; carries the failure out of the pipeline.
struct Stop {
    FigmaSyncError error;
};

// A failure here leaves the pipeline as a Stop carrying the mapped error, which runPipeline
// catches and returns as the result.
template <class T>
T await(QFuture<T> future)
{
    try {
        future.waitForFinished();
        return future.result();
    } catch (...) {
        throw Stop{mapError(std::current_exception())};
    }
}

// Extracts T from QFuture<T>, so guard can build a failed future of the same type as the call it
// wraps.
template <class>
struct FutureValue;
template <class T>
struct FutureValue<QFuture<T>> {
    using type = T;
};

// The client as the run sees it: once the run is cancelled, no request starts and none is
// waited for.
class GuardedCommentAPI : public FigmaCommentAPI {
public:
    GuardedCommentAPI(const FigmaCommentAPI& api, FigmaSyncCancellation& cancellation)
        : api_(api), cancellation_(cancellation)
    {
    }

    QFuture<FigmaAccount> me() const override { return guard([&] { return api_.me(); }); }
    QFuture<FigmaNode> file(const QString& key, int depth) const override
    {
        return guard([&] { return api_.file(key, depth); });
    }
    QFuture<FigmaNode> file(const QString& key, const QString& ids) const override
    {
        return guard([&] { return api_.file(key, ids); });
    }
    QFuture<FigmaNode> nodes(const QString& key, const QString& id) const override
    {
        return guard([&] { return api_.nodes(key, id); });
    }
    QFuture<std::vector<FigmaCommentRef>> comments(const QString& key) const override
    {
        return guard([&] { return api_.comments(key); });
    }
    QFuture<QString> postComment(const QString& key, const QString& message, const FigmaClientMeta& meta) const override
    {
        return guard([&] { return api_.postComment(key, message, meta); });
    }
    QFuture<QString> postReply(const QString& key, const QString& message, const QString& commentId) const override
    {
        return guard([&] { return api_.postReply(key, message, commentId); });
    }
    QFuture<void> deleteComment(const QString& key, const QString& commentId) const override
    {
        return guard([&] { return api_.deleteComment(key, commentId); });
    }

private:
    template <class F>
    auto guard(F send) const -> decltype(send())
    {
        using T = typename FutureValue<decltype(send())>::type;
        // A cancelled run gets an already-failed future with a cancelled TransportError; the
        // publisher's stopText ends the publish on it, while await maps it to a network error.
        if (cancellation_.isCancelled())
            return QtFuture::makeExceptionalFuture<T>(
                std::make_exception_ptr(TransportError(TransportError::Kind::cancelled, QString())));
        // Otherwise the request starts now and its future passes through the cancellation's guard
        // before anyone waits on it.
        return cancellation_.guard(send());
    }

    const FigmaCommentAPI& api_;
    FigmaSyncCancellation& cancellation_;
};

// Each callback hops to the main thread and is waited for; its exception comes back here.
// When the run is cancelled first, the callback is dropped and fails as cancelled.
FigmaPublishPersistence onMainThread(const FigmaPublishPersistence& p, FigmaSyncCancellation& cancellation)
{
    FigmaPublishPersistence out;
    FigmaSyncCancellation* c = &cancellation;
    // Only callbacks that are set get a wrapper, so an unset one stays empty and the publisher's
    // record skips it.
    if (p.markPosted)
        out.markPosted = [c, f = p.markPosted](const QString& file, const QString& pin, const QString& id,
                                               const QString& signature) {
            // The callback is copied into the wrapper, so the wrapper keeps working after p is
            // gone.
            c->callOnMainThread([&] { f(file, pin, id, signature); });
        };
    if (p.clearPendingDelete)
        out.clearPendingDelete = [c, f = p.clearPendingDelete](const QString& id) {
            c->callOnMainThread([&] { f(id); });
        };
    if (p.removeLocalPin)
        out.removeLocalPin = [c, f = p.removeLocalPin](const QString& file, const QString& pin) {
            c->callOnMainThread([&] { f(file, pin); });
        };
    if (p.saveThreads)
        out.saveThreads = [c, f = p.saveThreads](const FigmaPublishPersistence::ThreadsByScreen& threads, Date at) {
            c->callOnMainThread([&] { f(threads, at); });
        };
    if (p.markUnposted)
        out.markUnposted = [c, f = p.markUnposted](const QString& file, const QString& pin) {
            c->callOnMainThread([&] { f(file, pin); });
        };
    return out;
}

FigmaSyncResult runPipeline(const FlowMeta& meta, const FigmaCommentAPI& api,
                            const FigmaPublishPersistence& mainThread, const std::function<Date()>& now)
{
    // The link.
    if (!meta.figmaFileURL)
        return FigmaSyncError::badFileURL();
    const std::optional<QString> key = FigmaFileLink::key(*meta.figmaFileURL);
    if (!key)
        return FigmaSyncError::badFileURL();

    try {
        // The file tree: the linked node first, then depth 2, then depth 6.
        FigmaNode tree;
        bool found = false;
        // A link with a node id tries that node first; a 404 there is swallowed so the depth
        // searches still run, while any other error stops the run.
        if (const std::optional<QString> nodeId = FigmaFileLink::nodeId(*meta.figmaFileURL)) {
            QFuture<FigmaNode> byNode = api.file(*key, *nodeId);
            try {
                byNode.waitForFinished();
                tree = byNode.result();
                found = FigmaBoardIndex::findRoot(tree, meta.id) != nullptr;
            } catch (...) {
                // The linked node may be gone; the board can still be in the file.
                if (!isNotFound(std::current_exception()))
                    throw Stop{mapError(std::current_exception())};
            }
        }
        // Each depth fetches the whole tree again and replaces the previous one; if even depth 6
        // holds no board, the run reports boardNotFound.
        for (const int depth : {2, 6}) {
            if (found)
                break;
            tree = await(api.file(*key, depth));
            found = FigmaBoardIndex::findRoot(tree, meta.id) != nullptr;
        }
        if (!found)
            return FigmaSyncError::boardNotFound();
        // findRoot runs again on the final tree and cannot be null here, because found was
        // computed from this same tree.
        const FigmaNode& root = *FigmaBoardIndex::findRoot(tree, meta.id);

        // Screens renumbered after the import no longer match the board's "file" marks.
        if (meta.screensRenumberedAt) {
            // A board with no readable importedAt is let through; only an import strictly earlier
            // than the renumbering is refused.
            if (const std::optional<Date> imported = FigmaBoardIndex::importedAt(root);
                imported && *imported < *meta.screensRenumberedAt)
                return FigmaSyncError::screensChanged();
        }

        // The boxes come from a separate nodes request for the root, while the page id is looked
        // up in the tree that was already fetched.
        const FigmaNode subtree = await(api.nodes(*key, root.id));
        const std::optional<QString> page = FigmaBoardIndex::pageId(root.id, tree);
        if (!page)
            return FigmaSyncError::boardNotFound();
        const std::optional<FigmaBoardGeometry> geometry = FigmaBoardIndex::geometry(subtree, *page);
        if (!geometry)
            return FigmaSyncError::boardNotFound();

        const std::vector<FigmaCommentRef> before = await(api.comments(*key));
        FigmaCommentPlanner::Existing existing;
        existing.reserve(static_cast<qsizetype>(before.size()));
        // For a duplicate comment id the first comment's node is kept, where a plain insert would
        // overwrite it.
        for (const FigmaCommentRef& c : before) {
            if (!existing.contains(c.id))
                existing.insert(c.id, c.nodeId);
        }
        const FigmaCommentPlan plan =
            FigmaCommentPlanner::plan(FigmaCommentPlanner::screens(meta),
                                      meta.figmaPendingDeletes.value_or(std::vector<QString>{}), existing, *geometry);

        // Only this run's task touches the ids; the publisher waits for each callback.
        QSet<QString> postedIds;
        FigmaPublishPersistence wrapped = mainThread;
        // The wrapper records an id only after the persistence call returns, so a throwing
        // markPosted leaves that id out.
        if (mainThread.markPosted) {
            wrapped.markPosted = [&postedIds, f = mainThread.markPosted](const QString& file, const QString& pin,
                                                                         const QString& id, const QString& signature) {
                f(file, pin, id, signature);
                // Only a recorded id files its thread under a pin: one that no pin holds would hide it.
                postedIds.insert(id);
            };
        }
        // The publisher gets the guarded client, so after a cancellation every remaining request
        // fails as cancelled and the publish ends early.
        PublishSummary summary = FigmaCommentPublisher(api, wrapped).publish(*key, plan);
        // A rate limit or a cancellation ended the publish: no further request, nothing pulled.
        if (summary.stoppedEarly)
            return summary;

        // An empty plan changed nothing on the file, so the comments read before publishing are
        // reused instead of making a second request.
        const std::vector<FigmaCommentRef> after = plan.ops.empty() ? before : await(api.comments(*key));
        // Ids of pins posted in earlier runs join this run's recorded ids before the threads are
        // assembled.
        for (const ScreenRef& screen : meta.screens) {
            if (!screen.comments)
                continue;
            for (const ScreenComment& pin : *screen.comments) {
                if (pin.postedId)
                    postedIds.insert(*pin.postedId);
            }
        }
        const FigmaThreadAssembly assembly = FigmaThreadAssembler::assemble(after, *geometry, postedIds);

        const Date pulledAt = now ? now() : Date::now();
        // A failing saveThreads only adds a "save threads" line; the summary, with
        // commentsElsewhere, is still returned.
        if (mainThread.saveThreads) {
            try {
                mainThread.saveThreads(assembly.threadsByScreen, pulledAt);
            } catch (...) {
                summary.failures.push_back(QStringLiteral("save threads: ") +
                                           FigmaCommentPublisher::errorText(std::current_exception()));
            }
        }
        summary.commentsElsewhere = assembly.commentsElsewhere;
        return summary;
    } catch (const Stop& stop) {
        return stop.error;
    } catch (...) {
        // Nothing else should escape, and a run never throws.
        return FigmaSyncError::network(FigmaCommentPublisher::errorText(std::current_exception()));
    }
}

}  // namespace

// The arguments are moved into the task, and the shared client pointer keeps the client alive for
// as long as the runner runs it.
QFuture<FigmaSyncResult> FigmaCommentSync::run(FlowMeta meta, std::shared_ptr<const FigmaCommentAPI> api,
                                               FigmaPublishPersistence persistence, std::function<Date()> now)
{
    return FigmaSyncRunner::shared().start([meta = std::move(meta), api = std::move(api),
                                            persistence = std::move(persistence),
                                            now = std::move(now)](FigmaSyncCancellation& cancellation) {
        const GuardedCommentAPI guarded(*api, cancellation);
        return runPipeline(meta, guarded, onMainThread(persistence, cancellation), now);
    });
}

}  // namespace zembra
