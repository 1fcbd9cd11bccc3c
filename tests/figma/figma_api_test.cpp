/*
 * Tests the API client against a local test server. It covers the method, path, query, headers and
 * body of each call, and the decoding of answers. It also covers how status codes, Retry-After
 * values, undecodable, incomplete or non-HTTP answers become errors, the refusal of unsafe path
 * values before any request, and use from a worker thread. Each call returns a future that
 * awaitResult or awaitError waits on. The server records every request so a test can compare what
 * was sent.
 */
#include "figma/figma_api.h"
#include "platform/transport_error.h"
#include "json/json_error.h"
#include "support/figma_test_server.h"
#include "support/figma_test_tree.h"
#include "support/future_wait.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace zembra {
// Lets the test framework print a failed comparison of errors by their text.
void PrintTo(const FigmaAPIError& e, std::ostream* os) { *os << e.text().toStdString(); }
}  // namespace zembra

using namespace zembra;
using namespace zembra::test;

namespace {

// A distinct token, so tests can check that it is sent in the header and never appears in error
// text.
const QString kToken = QStringLiteral("figd_test-token-0123");
// The key holds only letters and digits, so it passes the key check that the path test probes.
const QString kKey = QStringLiteral("AbC123xyz");

class FigmaAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setAcceptedToken(kToken);
        // The sample file has a board "1:1" carrying shared plugin data for the flow and two child
        // frames named after the stills.
        server.setFile(kKey, sampleBoardDocument(QStringLiteral("FLOW-1"), {QStringLiteral("01.png"), QStringLiteral("02.png")}));
    }

    FigmaTestServer server;
    HttpSession session;
    FigmaAPI api{kToken, session, server.baseUrl()};
};

// Compares bodies as JSON objects, so key order does not matter. The compactness check below looks
// at the raw bytes.
QJsonObject jsonBody(const RecordedRequest& r) { return QJsonDocument::fromJson(r.body).object(); }

}  // namespace

TEST_F(FigmaAPITest, EachCallSendsItsMethodPathQueryAndHeaders)
{
    // One comment serves as the root for the reply case and the other is deleted, so both calls
    // hit ids that exist.
    const QString root = server.addComment(kKey, {{"message", "First"}});
    const QString doomed = server.addComment(kKey, {{"message", "Doomed"}});

    struct Case {
        const char* name;
        std::function<void()> call;
        QByteArray method;
        QByteArray target;
        std::optional<QJsonObject> body;  // JSON bodies come with "Content-Type: application/json"
    };
    // File and nodes requests add plugin_data=shared. The file call takes either a depth or node
    // ids, and each goes into the query.
    const std::vector<Case> cases = {
        {"me", [&] { awaitResult(api.me()); }, "GET", "/v1/me", std::nullopt},
        {"file by depth", [&] { awaitResult(api.file(kKey, 2)); }, "GET",
         "/v1/files/AbC123xyz?depth=2&plugin_data=shared", std::nullopt},
        {"file by ids", [&] { awaitResult(api.file(kKey, QStringLiteral("12:34"))); }, "GET",
         "/v1/files/AbC123xyz?ids=12:34&plugin_data=shared", std::nullopt},
        {"nodes", [&] { awaitResult(api.nodes(kKey, QStringLiteral("1:1"))); }, "GET",
         "/v1/files/AbC123xyz/nodes?ids=1:1&plugin_data=shared", std::nullopt},
        {"comments", [&] { awaitResult(api.comments(kKey)); }, "GET", "/v1/files/AbC123xyz/comments", std::nullopt},
        {"post comment",
         [&] {
             awaitResult(api.postComment(kKey, QStringLiteral("Hi"),
                                         FigmaClientMeta::frameOffset(QStringLiteral("1:2"), 10.5, 20)));
         },
         "POST", "/v1/files/AbC123xyz/comments",
         QJsonObject{{"message", "Hi"},
                     {"client_meta", QJsonObject{{"node_id", "1:2"}, {"node_offset", QJsonObject{{"x", 10.5}, {"y", 20}}}}}}},
        {"post reply", [&] { awaitResult(api.postReply(kKey, QStringLiteral("Re"), root)); }, "POST",
         "/v1/files/AbC123xyz/comments", QJsonObject{{"message", "Re"}, {"comment_id", root}}},
        {"delete", [&] { awaitResult(api.deleteComment(kKey, doomed)); }, "DELETE",
         "/v1/files/AbC123xyz/comments/" + doomed.toUtf8(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared first, so the single recorded request belongs to this case alone.
        server.clearRequests();
        ASSERT_NO_THROW(c.call());
        ASSERT_EQ(server.requests().size(), 1);
        const RecordedRequest& r = server.requests().front();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.header("X-Figma-Token"), kToken.toUtf8());
        if (c.body) {
            EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
            EXPECT_EQ(jsonBody(r), *c.body);
            EXPECT_FALSE(r.body.contains('\n')) << "bodies are compact";
        } else {
            // Calls without a body send no Content-Type at all, rather than an empty one.
            EXPECT_FALSE(r.header("Content-Type").has_value());
            EXPECT_TRUE(r.body.isEmpty());
        }
    }
}

TEST_F(FigmaAPITest, CallsDecodeTheirAnswers)
{
    server.setAccount({{"id", "42"}, {"handle", "Ada"}, {"img_url", "https://example.com/a.png"}});
    const FigmaAccount account = awaitResult(api.me());
    // The field the server did not send decodes as absent, and the others are taken as given.
    EXPECT_EQ(account, (FigmaAccount{QStringLiteral("42"), QStringLiteral("Ada"), std::nullopt,
                                     QStringLiteral("https://example.com/a.png")}));

    // Depth 1 keeps the pages but not what they hold.
    const FigmaNode shallow = awaitResult(api.file(kKey, 1));
    // The document root is "0:0" with the single page "0:1". At depth 1 the page has no children
    // list, which is different from an empty one.
    EXPECT_EQ(shallow.id, "0:0");
    ASSERT_TRUE(shallow.children && shallow.children->size() == 1);
    EXPECT_EQ(shallow.children->front().id, "0:1");
    EXPECT_FALSE(shallow.children->front().children.has_value());

    // The nodes call returns the asked node itself, with its plugin data and the children's
    // bounding boxes.
    const FigmaNode board = awaitResult(api.nodes(kKey, QStringLiteral("1:1")));
    EXPECT_EQ(board.id, "1:1");
    ASSERT_TRUE(board.sharedPluginData.has_value());
    EXPECT_EQ(board.sharedPluginData->at("zembra").at("flowId"), "FLOW-1");
    ASSERT_TRUE(board.children && board.children->size() == 2);
    EXPECT_EQ(board.children->at(1).absoluteBoundingBox, (FigmaNode::Box{540, 140, 400, 800}));

    // A posted comment's id is returned and used as the reply target. The reply's parent is that
    // id, and the author handle comes from the server's account.
    const QString posted = awaitResult(api.postComment(kKey, QStringLiteral("Pinned"),
                                                       FigmaClientMeta::frameOffset(QStringLiteral("1:2"), 3, 4)));
    const QString reply = awaitResult(api.postReply(kKey, QStringLiteral("Answer"), posted));
    const std::vector<FigmaCommentRef> comments = awaitResult(api.comments(kKey));
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0].id, posted);
    EXPECT_EQ(comments[0].nodeId, "1:2");
    EXPECT_EQ(comments[0].offsetX, 3.0);
    EXPECT_FALSE(comments[0].parentId.has_value());
    EXPECT_EQ(comments[1].id, reply);
    EXPECT_EQ(comments[1].parentId, posted);
    EXPECT_EQ(comments[1].authorHandle, "Ada");

    // Deleting the reply leaves only the root comment.
    awaitResult(api.deleteComment(kKey, reply));
    EXPECT_EQ(server.comments(kKey).size(), 1);
}

TEST_F(FigmaAPITest, StatusOutside2xxFailsWithCodeAndBodyText)
{
    struct Case {
        ScriptedReply reply;
        std::optional<FigmaAPIError> expected;  // absent: success
    };
    // 200 to 299 succeed whatever the body, and 1xx and 300 and above fail with the code. A body
    // that is not UTF-8 gives no text, which differs from empty text.
    const std::vector<Case> cases = {
        {ScriptedReply::withStatus(199), FigmaAPIError::status(199, QStringLiteral(""))},  // 1xx carries no body
        {ScriptedReply::withStatus(200), std::nullopt},
        {ScriptedReply::withStatus(204), std::nullopt},
        {ScriptedReply::withStatus(299, "odd but fine"), std::nullopt},
        {ScriptedReply::withStatus(300, "choose"), FigmaAPIError::status(300, QStringLiteral("choose"))},
        {ScriptedReply::withStatus(401, ""), FigmaAPIError::status(401, QStringLiteral(""))},
        {ScriptedReply::notUtf8(403), FigmaAPIError::status(403, std::nullopt)},
        {ScriptedReply::withStatus(404, "{\"status\":404}"), FigmaAPIError::status(404, QStringLiteral("{\"status\":404}"))},
        {ScriptedReply::withStatus(429, "slow down"), FigmaAPIError::status(429, QStringLiteral("slow down"))},
        {ScriptedReply::withStatus(500, "boom ✓"), FigmaAPIError::status(500, QStringLiteral("boom ✓"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.status);
        server.script("DELETE", ".*", c.reply);
        // Delete never looks at the body, so every 2xx must succeed whatever it carries.
        const std::optional<FigmaAPIError> error = awaitError<FigmaAPIError>(api.deleteComment(kKey, "1"));
        EXPECT_EQ(error, c.expected) << (error ? error->text().toStdString() : "success");
    }
}

TEST(FigmaAPIStatusRule, BoundariesOfTheSuccessRange)
{
    // Calls the status rule directly on its range edges, without a request.
    EXPECT_EQ(FigmaAPI::statusError(199, "x"), FigmaAPIError::status(199, QStringLiteral("x")));
    EXPECT_FALSE(FigmaAPI::statusError(200, "").has_value());
    EXPECT_FALSE(FigmaAPI::statusError(299, "").has_value());
    EXPECT_EQ(FigmaAPI::statusError(300, ""), FigmaAPIError::status(300, QStringLiteral("")));
    EXPECT_EQ(FigmaAPI::statusError(403, QByteArray("\xc3\x28", 2)), FigmaAPIError::status(403, std::nullopt));
    EXPECT_NE(FigmaAPIError::status(403, std::nullopt), FigmaAPIError::status(403, QStringLiteral("")));
    // The text reads "status", the code, a colon and the body.
    EXPECT_EQ(FigmaAPIError::status(404, QStringLiteral("gone")).text(), "status 404: gone");
    EXPECT_EQ(FigmaAPIError::invalidResponse().text(), "invalidResponse");
}

TEST_F(FigmaAPITest, ARateLimitCarriesTheWaitItAskedFor)
{
    struct Case {
        const char* label;
        int status;
        std::optional<QByteArray> retryAfter;  // the header, when sent
        std::optional<int> seconds;
        bool rateLimit;
    };
    // A 429 is a rate limit with or without a usable wait, and spaces around the seconds are
    // ignored. A 503 is one only when its wait parses, and a 403 never is, though its wait is
    // still read.
    const std::vector<Case> cases = {
        {"429 in seconds", 429, QByteArray(" 30 "), 30, true},
        {"429 without a wait", 429, std::nullopt, std::nullopt, true},
        {"429 with a wait that is no wait", 429, QByteArray("soon"), std::nullopt, true},
        {"503 that says when", 503, QByteArray("120"), 120, true},
        {"503 that does not", 503, std::nullopt, std::nullopt, false},
        {"403 is a refusal whatever it says", 403, QByteArray("30"), 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The body is the same for every case, so only the status and the header decide the
        // outcome.
        ScriptedReply reply = ScriptedReply::withStatus(c.status, "{\"status\":429}");
        if (c.retryAfter)
            reply.headers.append({QByteArray("Retry-After"), *c.retryAfter});
        server.script("GET", "/v1/files/" + kKey, reply);
        const std::optional<FigmaAPIError> error = awaitError<FigmaAPIError>(api.file(kKey, 2));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->code(), c.status);
        EXPECT_EQ(error->retryAfter(), c.seconds);
        EXPECT_EQ(error->isRateLimit(), c.rateLimit);
    }
}

TEST(FigmaAPIRetryAfter, SecondsOrAnHttpDateFromNow)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    struct Case {
        QByteArray value;
        std::optional<int> seconds;
    };
    // Numbers too large for int clamp to its maximum. A date gives the seconds from now, so
    // 12:01:30 gives 90, and dates already past give 0. Negative, fractional, empty and word
    // values give no wait.
    const std::vector<Case> cases = {
        {"0", 0},
        {"45", 45},
        {"99999999999999999999", std::numeric_limits<int>::max()},
        {"Sun, 01 Mar 2026 12:01:30 GMT", 90},
        {"Sun, 01 Mar 2026 12:00:00 GMT", 0},
        {"Sun, 01 Mar 2026 11:00:00 GMT", 0},  // already past
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(FigmaAPI::retryAfterSeconds(c.value, now), c.seconds);
    }
}

TEST_F(FigmaAPITest, UndecodableSuccessFailsWithTheDecoderError)
{
    // A successful answer without "handle" fails to decode, and the error names that key as its
    // path.
    server.script("GET", "/v1/me", ScriptedReply::json(200, {{"id", "1"}, {"email", "a@b.c"}}));
    const auto missing = awaitError<JsonError>(api.me());
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->kind(), JsonError::Kind::missingKey);
    EXPECT_EQ(missing->path(), "handle");

    // An HTML body under status 200 fails as a syntax error, not as a status error.
    server.script("GET", "/v1/files/.*", ScriptedReply::withStatus(200, "<html>not json</html>"));
    const auto syntax = awaitError<JsonError>(api.file(kKey, 1));
    ASSERT_TRUE(syntax.has_value());
    EXPECT_EQ(syntax->kind(), JsonError::Kind::syntax);
}

TEST_F(FigmaAPITest, NodesAnswerMustHoldTheAskedNode)
{
    // An empty map, and a map holding only another node's id, both count as an invalid response.
    server.script("GET", ".*/nodes", ScriptedReply::json(200, {{"nodes", QJsonObject()}}));
    EXPECT_EQ(awaitError<FigmaAPIError>(api.nodes(kKey, "1:1")), FigmaAPIError::invalidResponse());

    server.script("GET", ".*/nodes",
                  ScriptedReply::json(200, {{"nodes", QJsonObject{{"9:9", QJsonObject{{"document", QJsonObject{{"id", "9:9"}}}}}}}}));
    EXPECT_EQ(awaitError<FigmaAPIError>(api.nodes(kKey, "1:1")), FigmaAPIError::invalidResponse());

    // An unknown id is answered with a null entry, which does not decode.
    const auto null = awaitError<JsonError>(api.nodes(kKey, "7:7"));
    // Id "7:7" is not in the sample file.
    ASSERT_TRUE(null.has_value());
    EXPECT_EQ(null->kind(), JsonError::Kind::nullValue);
}

TEST_F(FigmaAPITest, IncompleteAnswersFailAsTransportErrors)
{
    // A short idle timeout makes the stalled reply time out quickly. Stall ends as timedOut, while
    // a closed or cut-off reply ends as failed.
    api.idleTimeoutMs = 300;
    struct Case {
        const char* name;
        ScriptedReply reply;
        TransportError::Kind kind;
    };
    const std::vector<Case> cases = {
        {"stall", ScriptedReply::stall(), TransportError::Kind::timedOut},
        {"closed", ScriptedReply::closeConnection(), TransportError::Kind::failed},
        {"truncated", ScriptedReply::truncated(R"({"handle":"someone with a long name"})"), TransportError::Kind::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every attempt: a dropped keep-alive connection is retried once by the HTTP layer.
        server.script("GET", "/v1/me", c.reply, -1);
        const auto error = awaitError<TransportError>(api.me());
        // Scripts are cleared after each case so that the next case starts with no leftover reply.
        server.clearScripts();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        // Transport error text must not include the token.
        EXPECT_FALSE(error->text().contains(kToken));
    }
}

TEST(FigmaAPINotHttp, AnswerWithoutHttpStatusIsInvalidResponse)
{
    QTemporaryDir dir;
    // The base is a local directory whose v1/me file holds valid JSON. Reading it yields no HTTP
    // status, so the answer is rejected as an invalid response.
    ASSERT_TRUE(QDir(dir.path()).mkpath("v1"));
    QFile me(dir.filePath("v1/me"));
    ASSERT_TRUE(me.open(QIODevice::WriteOnly));
    me.write(R"({"handle":"file"})");
    me.close();
    HttpSession session;
    const FigmaAPI api(kToken, session, QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(awaitError<FigmaAPIError>(api.me()), FigmaAPIError::invalidResponse());
}

TEST_F(FigmaAPITest, ValuesInPathsStayInTheirSegment)
{
    // Keys are letters and digits: anything else is refused before a request is made.
    for (const QString& key : {QString(), QStringLiteral("../me"), QStringLiteral("abc/def"), QStringLiteral("ab%2F"),
                               QStringLiteral("key?x=1"), QStringLiteral("clé")}) {
        // The keys tried are empty, a dot-dot path, a slash, an encoded slash, a query and a
        // non-ASCII letter. All three calls refuse each one, and the server sees nothing.
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(awaitError<FigmaAPIError>(api.comments(key)), FigmaAPIError::invalidRequest());
        EXPECT_EQ(awaitError<FigmaAPIError>(api.deleteComment(key, "1")), FigmaAPIError::invalidRequest());
        EXPECT_EQ(awaitError<FigmaAPIError>(api.nodes(key, "1:1")), FigmaAPIError::invalidRequest());
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // A comment id is one encoded segment; "." and ".." would walk the path and are refused.
    const QString id = server.addComment(kKey, {{"id", "a/b c?d"}, {"message", "odd id"}});
    // The id's slash, space and question mark are percent-encoded, so the whole id stays one path
    // segment and the comment is deleted.
    awaitResult(api.deleteComment(kKey, id));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().target, "/v1/files/AbC123xyz/comments/a%2Fb%20c%3Fd");
    EXPECT_TRUE(server.comments(kKey).isEmpty());
    // Empty, "." and ".." are refused without a request, so the count stays at one.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral("..")})
        EXPECT_EQ(awaitError<FigmaAPIError>(api.deleteComment(kKey, bad)), FigmaAPIError::invalidRequest());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(FigmaAPITest, QueryValuesAreEncodedOnlyWhereNeeded)
{
    server.clearRequests();
    (void)awaitError<JsonError>(api.nodes(kKey, QStringLiteral("I1:2;3:4&x=y")));
    ASSERT_EQ(server.requests().size(), 1);
    // Colons and semicolons stay as they are, while "&" and "=" are encoded so the id cannot start
    // a new query parameter.
    EXPECT_EQ(server.requests().front().query, "ids=I1:2;3:4%26x%3Dy&plugin_data=shared");
}

TEST_F(FigmaAPITest, UnwritablePlacementFailsBeforeSending)
{
    // NaN and infinity cannot be written as JSON numbers, so posting fails with notFinite and
    // nothing reaches the server.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const auto error = awaitError<JsonError>(
            api.postComment(kKey, QStringLiteral("x"), FigmaClientMeta::frameOffset(QStringLiteral("1:2"), bad, 1)));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), JsonError::Kind::notFinite);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FigmaAPITest, RefusedTokenIsA403AndTheTokenStaysOutOfTheText)
{
    // The server accepts only the fixture token, so this one is refused with a 403 whose text
    // leaves the token out.
    const FigmaAPI wrong(QStringLiteral("figd_wrong-secret"), session, server.baseUrl());
    const auto error = awaitError<FigmaAPIError>(wrong.me());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), FigmaAPIError::Kind::status);
    EXPECT_EQ(error->code(), 403);
    EXPECT_FALSE(error->text().contains(QStringLiteral("figd_wrong-secret")));
}

TEST_F(FigmaAPITest, CallableFromAWorkerThread)
{
    // The comment sync runs off the main thread and waits on each call.
    QFuture<FigmaAccount> fromWorker;
    // The future is created on the worker thread and waited on from the test thread after join.
    // The handle is the server's account when none was set.
    std::thread worker([&] { fromWorker = api.me(); });
    worker.join();
    EXPECT_EQ(awaitResult(fromWorker).handle, "Test Designer");
}

