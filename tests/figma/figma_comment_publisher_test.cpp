/*
 * Tests FigmaCommentPublisher, which carries out a FigmaCommentPlan through a FigmaCommentAPI,
 * reports each outcome through FigmaPublishPersistence callbacks and returns a PublishSummary.
 * ScriptedCommentAPI answers posts from a queue and deletes from an error map while logging every
 * call; Recorder turns each callback into a text line, or throws for the names it is told to fail.
 * The cases cover call and callback order, summary counts, moving posts from the board to the page
 * after a client error, one failure line per failed step, and ending the run on a rate limit or
 * cancellation.
 */
#include "figma/figma_api_error.h"
#include "figma/figma_comment_publisher.h"
#include "figma/figma_sync_error.h"
#include "platform/transport_error.h"

#include <gtest/gtest.h>
#include <deque>
#include <stdexcept>

using namespace zembra;

namespace {

using Op = FigmaCommentOp;

// An already failed future of T carrying the given exception.
template <class T>
QFuture<T> failed(const std::exception_ptr& error)
{
    return QtFuture::makeExceptionalFuture<T>(error);
}

// A Figma status error with this HTTP code and body, wrapped for a future.
std::exception_ptr statusError(int code, const QString& body)
{
    return std::make_exception_ptr(FigmaAPIError::status(code, body));
}

// Answers posts and deletes from a script and records every call; the publisher only posts and deletes.
class ScriptedCommentAPI : public FigmaCommentAPI {
public:
    // Fields a call kind has no use for are left empty.
    struct Call {
        QString method;  // "post" or "delete"
        QString key;
        QString message;
        FigmaClientMeta meta;
        QString commentId;
    };

    // Answers of postComment in call order: an id, or an error. Unscripted posts get ids "N1", "N2", …
    mutable std::deque<std::variant<QString, std::exception_ptr>> postAnswers;
    // A delete of an id listed here fails with that error; any other delete succeeds.
    std::map<QString, std::exception_ptr> deleteErrors;
    mutable std::vector<Call> calls;

    // The publisher needs none of these, so each answers with a logic_error and a stray call shows
    // up as a failure.
    QFuture<FigmaAccount> me() const override { return unused<FigmaAccount>(); }
    QFuture<FigmaNode> file(const QString&, int) const override { return unused<FigmaNode>(); }
    QFuture<FigmaNode> file(const QString&, const QString&) const override { return unused<FigmaNode>(); }
    QFuture<FigmaNode> nodes(const QString&, const QString&) const override { return unused<FigmaNode>(); }
    QFuture<std::vector<FigmaCommentRef>> comments(const QString&) const override
    {
        return unused<std::vector<FigmaCommentRef>>();
    }
    QFuture<QString> postReply(const QString&, const QString&, const QString&) const override { return unused<QString>(); }

    QFuture<QString> postComment(const QString& key, const QString& message, const FigmaClientMeta& meta) const override
    {
        // Logged before answering, so failed posts also appear in calls and in placements().
        calls.push_back({"post", key, message, meta, {}});
        if (postAnswers.empty())
            return QtFuture::makeReadyFuture(QStringLiteral("N%1").arg(++posted_));
        auto answer = postAnswers.front();
        postAnswers.pop_front();
        if (auto* id = std::get_if<QString>(&answer))
            return QtFuture::makeReadyFuture(*id);
        return failed<QString>(std::get<std::exception_ptr>(answer));
    }

    QFuture<void> deleteComment(const QString& key, const QString& commentId) const override
    {
        calls.push_back({"delete", key, {}, {}, commentId});
        if (auto it = deleteErrors.find(commentId); it != deleteErrors.end())
            return failed<void>(it->second);
        return QtFuture::makeReadyFuture();
    }

    std::vector<Call> posts() const
    {
        std::vector<Call> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [](const Call& c) { return c.method == "post"; });
        return out;
    }

private:
    template <class T>
    static QFuture<T> unused()
    {
        return failed<T>(std::make_exception_ptr(std::logic_error("the publisher does not call this")));
    }
    mutable int posted_ = 0;
};

// Records every callback as one line; a callback named in `failing` throws instead.
struct Recorder {
    std::vector<QString> events;
    std::set<QString> failing;

    // Throws before logging, so a failed callback leaves no line.
    void note(const QString& name, const QString& line)
    {
        if (failing.count(name))
            throw std::runtime_error("disk full");
        events.push_back(line);
    }

    // Routes every callback through note under its own name; saveThreads ignores its arguments.
    FigmaPublishPersistence persistence()
    {
        FigmaPublishPersistence p;
        p.markPosted = [this](const QString& f, const QString& c, const QString& id, const QString& sig) {
            note("markPosted", "markPosted " + f + " " + c + " " + id + " " + sig);
        };
        p.clearPendingDelete = [this](const QString& id) { note("clearPendingDelete", "clearPendingDelete " + id); };
        p.removeLocalPin = [this](const QString& f, const QString& c) { note("removeLocalPin", "removeLocalPin " + f + " " + c); };
        p.markUnposted = [this](const QString& f, const QString& c) { note("markUnposted", "markUnposted " + f + " " + c); };
        p.saveThreads = [this](const FigmaPublishPersistence::ThreadsByScreen&, Date) { note("saveThreads", "saveThreads"); };
        return p;
    }
};

// A post of the named pin with message "text" plus the pin and signature "sig" plus the pin, using
// the same board and page placements as the constants below.
Op post(const QString& filename, const QString& pin)
{
    return Op::post(filename, pin, "text " + pin, "sig " + pin, FigmaClientMeta::frameOffset("1:1", 10, 20),
                    FigmaClientMeta::frameOffset("0:1", 90, 100));
}

// The two places a post can go: relative to board 1:1, or at the canvas point on page 0:1.
const FigmaClientMeta board = FigmaClientMeta::frameOffset("1:1", 10, 20);
const FigmaClientMeta page = FigmaClientMeta::frameOffset("0:1", 90, 100);

// The placement of each post, in call order.
std::vector<FigmaClientMeta> placements(const ScriptedCommentAPI& api)
{
    std::vector<FigmaClientMeta> out;
    for (const auto& c : api.posts())
        out.push_back(c.meta);
    return out;
}

}  // namespace

TEST(FigmaCommentPublisher, APlanWithoutOperationsOnlyPassesSkippedPinsOn)
{
    ScriptedCommentAPI api;
    Recorder recorder;
    FigmaCommentPlan plan;
    plan.skipped = {{"P", "09.png", "screen not on the board"}};
    const PublishSummary summary = FigmaCommentPublisher(api, recorder.persistence()).publish("KEY", plan);
    // Nothing to do means no API calls, no callbacks and zero counts; the skipped pins are copied
    // into the summary.
    EXPECT_EQ(summary, (PublishSummary{0, 0, 0, 0, plan.skipped, {}}));
    EXPECT_TRUE(api.calls.empty());
    EXPECT_TRUE(recorder.events.empty());
}

TEST(FigmaCommentPublisher, CarriesOutEveryOperationInOrderAndRecordsEachResult)
{
    ScriptedCommentAPI api;
    Recorder recorder;
    const FigmaCommentPlan plan{{Op::removeLocal("01.png", "R"), Op::deleteComment("PENDING"),
                                 Op::deleteReplaced("OLD", "01.png", "M"), post("01.png", "M"), post("02.png", "N")},
                                {{"S", "09.png", "screen not on the board"}}};

    const PublishSummary summary = FigmaCommentPublisher(api, recorder.persistence()).publish("KEY", plan);

    // Two posts, two deletes (PENDING and OLD) and one local removal; the local removal calls no
    // API, so there are four calls.
    EXPECT_EQ(summary, (PublishSummary{2, 2, 1, 0, plan.skipped, {}}));
    const std::vector<QString> events = {
        "removeLocalPin 01.png R",
        "clearPendingDelete PENDING",
        // A replaced comment is cleared like a pending one, and its pin stops being posted
        // before the new comment goes out.
        "clearPendingDelete OLD",
        "markUnposted 01.png M",
        "markPosted 01.png M N1 sig M",
        "markPosted 02.png N N2 sig N",
    };
    EXPECT_EQ(recorder.events, events);
    ASSERT_EQ(api.calls.size(), 4u);
    EXPECT_EQ(api.calls[0].commentId, "PENDING");
    EXPECT_EQ(api.calls[1].commentId, "OLD");
    EXPECT_EQ(api.calls[2].message, "text M");
    EXPECT_EQ(api.calls[2].key, "KEY");
    // With no client error both posts go to the board.
    EXPECT_EQ(placements(api), (std::vector<FigmaClientMeta>{board, board}));
}

TEST(FigmaCommentPublisher, ClientErrorOnTheBoardMovesThisRunToThePage)
{
    struct Case {
        const char* label;
        std::vector<std::variant<QString, std::exception_ptr>> answers;
        std::vector<FigmaClientMeta> placements;
        int posted;
        std::vector<QString> failures;
        std::vector<QString> recorded;
    };
    // A 403 on the board retries that post on the page and keeps later posts there; a 400 there is
    // a plain failure. Case one: A gets R1 on the retry, B gets R2, C fails, D gets R3. Case two:
    // a 404 on the retry reports only the retry's error, and C and D take the unscripted ids N1
    // and N2. A 500, an invalid response or a transport error gets no retry, and the board stays
    // in use.
    const std::vector<Case> cases = {
        {"403, retry succeeds; later posts go to the page only",
         {statusError(403, "no access"), QString("R1"), QString("R2"), statusError(400, "bad node"), QString("R3")},
         {board, page, page, page, page},
         3,
         {"post 03.png: status 400: bad node"},
         {"markPosted 01.png A R1 sig A", "markPosted 02.png B R2 sig B", "markPosted 04.png D R3 sig D"}},
        {"404 on the retry: one line with the retry's error; the page stays on",
         {statusError(403, "first"), statusError(404, "second"), QString("R2")},
         {board, page, page, page, page},
         3,
         {"post 01.png: status 404: second"},
         {"markPosted 02.png B R2 sig B", "markPosted 03.png C N1 sig C", "markPosted 04.png D N2 sig D"}},
        {"500: no retry, the next post tries the board again",
         {statusError(500, "oops"), QString("R2")},
         {board, board, board, board},
         3,
         {"post 01.png: status 500: oops"},
         {"markPosted 02.png B R2 sig B", "markPosted 03.png C N1 sig C", "markPosted 04.png D N2 sig D"}},
        {"invalid response and transport errors: no retry",
         {std::make_exception_ptr(FigmaAPIError::invalidResponse()),
          std::make_exception_ptr(TransportError(TransportError::Kind::timedOut, {}))},
         {board, board, board, board},
         2,
         {"post 01.png: invalidResponse", "post 02.png: The request timed out."},
         {"markPosted 03.png C N1 sig C", "markPosted 04.png D N2 sig D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedCommentAPI api;
        // Answers are used in call order, retries included.
        api.postAnswers.assign(c.answers.begin(), c.answers.end());
        Recorder recorder;
        // Four posts and nothing else, so every failure comes from a post.
        const FigmaCommentPlan plan{{post("01.png", "A"), post("02.png", "B"), post("03.png", "C"), post("04.png", "D")}, {}};
        const PublishSummary summary = FigmaCommentPublisher(api, recorder.persistence()).publish("KEY", plan);
        EXPECT_EQ(placements(api), c.placements);
        EXPECT_EQ(summary.posted, c.posted);
        EXPECT_EQ(summary.failures, c.failures);
        EXPECT_EQ(recorder.events, c.recorded);
    }
}

TEST(FigmaCommentPublisher, AFailedDeleteKeepsItsIdPendingAndTheRunGoesOn)
{
    ScriptedCommentAPI api;
    api.deleteErrors["P1"] = std::make_exception_ptr(TransportError(TransportError::Kind::failed, "connection refused"));
    api.deleteErrors["OLD"] = statusError(404, "gone");
    Recorder recorder;
    const FigmaCommentPlan plan{
        {Op::deleteComment("P1"), Op::deleteComment("P2"), Op::deleteReplaced("OLD", "01.png", "M"), post("01.png", "M")},
        {}};
    const PublishSummary summary = FigmaCommentPublisher(api, recorder.persistence()).publish("KEY", plan);
    // Only P2 counts as deleted; M is still posted after its old comment failed to go.
    EXPECT_EQ(summary.deleted, 1);
    EXPECT_EQ(summary.posted, 1);
    EXPECT_EQ(summary.failures, (std::vector<QString>{"delete P1: The request failed: connection refused",
                                                      "delete OLD: status 404: gone"}));
    // No callback for a failed delete: P1 stays pending, and pin M keeps its old id until the repost is recorded.
    EXPECT_EQ(recorder.events, (std::vector<QString>{"clearPendingDelete P2", "markPosted 01.png M N1 sig M"}));
}

TEST(FigmaCommentPublisher, ACallbackThatCannotWriteIsAFailureNotASuccess)
{
    struct Case {
        const char* failing;
        std::vector<QString> failures;
        PublishSummary counts;  // posted, deleted, removedLocally
    };
    // A delete of a replaced comment counts only when both clearPendingDelete and markUnposted
    // succeed, and either one failing gives the same line. A failed markPosted still names the new
    // id N1, and the post is not counted; a failed removeLocalPin names the screen file.
    const std::vector<Case> cases = {
        {"markPosted", {"post 01.png: posted as N1 but not recorded: disk full"}, {0, 1, 1, 0, {}, {}}},
        {"clearPendingDelete", {"delete OLD: deleted but not recorded: disk full"}, {1, 0, 1, 0, {}, {}}},
        {"markUnposted", {"delete OLD: deleted but not recorded: disk full"}, {1, 0, 1, 0, {}, {}}},
        {"removeLocalPin", {"remove 02.png: disk full"}, {1, 1, 0, 0, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ScriptedCommentAPI api;
        Recorder recorder;
        recorder.failing = {c.failing};
        // The API sees the delete of OLD and the post of M; the local removal makes no call.
        const FigmaCommentPlan plan{
            {Op::removeLocal("02.png", "R"), Op::deleteReplaced("OLD", "01.png", "M"), post("01.png", "M")}, {}};
        const PublishSummary summary = FigmaCommentPublisher(api, recorder.persistence()).publish("KEY", plan);
        EXPECT_EQ(summary.failures, c.failures);
        EXPECT_EQ(summary.posted, c.counts.posted);
        EXPECT_EQ(summary.deleted, c.counts.deleted);
        EXPECT_EQ(summary.removedLocally, c.counts.removedLocally);
        EXPECT_EQ(api.calls.size(), 2u);  // the run went on after the failed write
    }
}

TEST(FigmaCommentPublisher, ARateLimitOrACancelledRequestEndsTheRunWithOneLine)
{
    // A status error with an optional wait in seconds, which shows up in the failure line.
    const auto limited = [](int code, std::optional<int> wait) {
        return std::make_exception_ptr(FigmaAPIError::status(code, QStringLiteral("slow down"), wait));
    };
    struct Case {
        const char* label;
        std::vector<std::variant<QString, std::exception_ptr>> postAnswers;
        std::optional<std::exception_ptr> deleteError;  // of the delete that opens the plan
        std::vector<FigmaClientMeta> placements;
        std::vector<QString> failures;
        std::vector<QString> recorded;
    };
    // Each case stops at the first 429, 503 or cancellation with one failure line: a 429 on the
    // board is not retried on the page, a 503 on the page retry ends the run after the 403, and a
    // 429 on the opening delete stops before any post and, lacking a wait, says try again later.
    const std::vector<Case> cases = {
        {"429 on the board: nothing goes to the page",
         {QString("R1"), limited(429, 30)},
         std::nullopt,
         {board, board},
         {"post 02.png: Figma is rate-limiting requests; try again in 30 s"},
         {"clearPendingDelete P", "markPosted 01.png A R1 sig A"}},
        {"503 with a wait on the page retry",
         {statusError(403, "no access"), limited(503, 20)},
         std::nullopt,
         {board, page},
         {"post 01.png: Figma is rate-limiting requests; try again in 20 s"},
         {"clearPendingDelete P"}},
        {"429 without a wait on a delete: no post follows",
         {},
         limited(429, std::nullopt),
         {},
         {"delete P: Figma is rate-limiting requests; try again later"},
         {}},
        {"a cancelled request",
         {std::make_exception_ptr(TransportError(TransportError::Kind::cancelled, {}))},
         std::nullopt,
         {board},
         {"post 01.png: The request was cancelled."},
         {"clearPendingDelete P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedCommentAPI api;
        api.postAnswers.assign(c.postAnswers.begin(), c.postAnswers.end());
        if (c.deleteError)
            api.deleteErrors["P"] = *c.deleteError;
        Recorder recorder;
        // Delete P, then posts of A, B and C; C is reached in no case.
        const FigmaCommentPlan plan{
            {Op::deleteComment("P"), post("01.png", "A"), post("02.png", "B"), post("03.png", "C")}, {}};
        const PublishSummary summary = FigmaCommentPublisher(api, recorder.persistence()).publish("KEY", plan);
        EXPECT_EQ(placements(api), c.placements);
        EXPECT_EQ(summary.failures, c.failures);
        EXPECT_TRUE(summary.stoppedEarly);
        EXPECT_EQ(recorder.events, c.recorded);
    }
}

TEST(FigmaCommentPublisher, ARecordWriteDroppedAtQuitEndsTheRun)
{
    ScriptedCommentAPI api;
    Recorder recorder;
    FigmaPublishPersistence persistence = recorder.persistence();
    // Throwing FigmaSyncError::cancelled from a record callback ends the run, unlike the
    // runtime_error cases above, so B is never posted.
    persistence.markPosted = [](const QString&, const QString&, const QString&, const QString&) {
        throw FigmaSyncError::cancelled();
    };
    const FigmaCommentPlan plan{{post("01.png", "A"), post("02.png", "B")}, {}};
    const PublishSummary summary = FigmaCommentPublisher(api, persistence).publish("KEY", plan);
    EXPECT_EQ(summary.failures,
              (std::vector<QString>{"post 01.png: posted as N1 but not recorded: The sync was cancelled."}));
    EXPECT_TRUE(summary.stoppedEarly);
    EXPECT_EQ(api.posts().size(), 1u);
}
