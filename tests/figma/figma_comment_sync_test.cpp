/*
 * Exercises FigmaCommentSync::run against a local test server and a temporary library. Each test
 * seeds pins through the store, runs one sync, then checks three things: the PublishSummary or
 * error, the requests and comments the server recorded, and what the persistence callbacks wrote
 * to meta.json. The fixture routes every callback into the same library the next run reads back,
 * so multi-run tests see their own earlier writes. Flags on the fixture (failingWrites,
 * failingMarkPosted, afterPost) are read by the callbacks at call time, so a test can make writes
 * throw or change the server's script partway through a run.
 */
#include "figma/figma_api.h"
#include "figma/figma_comment_sync.h"
#include "support/figma_test_server.h"
#include "support/figma_test_tree.h"
#include "support/future_wait.h"
#include "support/temp_library.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// The server accepts only this token, set in SetUp. kKey also appears inside kCommentsPath and
// kFilePath, so the three must change together.
const QString kToken = QStringLiteral("figd_sync-token");
const QString kKey = QStringLiteral("SyncKey42");
const QString kFolder = QStringLiteral("shop/pay/checkout");
const QString kCommentsPath = QStringLiteral("/v1/files/SyncKey42/comments");
const QString kFilePath = QStringLiteral("/v1/files/SyncKey42");
// The clock value every run passes in; figmaLastPulledAt equals it only after a successful
// saveThreads.
const Date kPulledAt{740000000.5};

// Coordinates are fractions of the screen. For example (0.5, 0.25) on 01.png at (100, 140),
// 400×800, lands at page point (300, 340). The pin has no postedId, so the sync treats it as
// unposted.
ScreenComment pin(const QString& id, double x, double y, const QString& text)
{
    ScreenComment c;
    c.id = id;
    c.x = x;
    c.y = y;
    c.text = text;
    c.createdAt = Date{730000000};
    return c;
}

// Walks document → first page → first child, which is where the sample document keeps the board.
QJsonObject rootOf(const QJsonObject& document)
{
    return document["children"].toArray()[0].toObject()["children"].toArray()[0].toObject();
}

// Qt JSON accessors return copies, so the page is rebuilt with root as its only child and
// reassigned into a copy of the document.
QJsonObject withRoot(const QJsonObject& document, const QJsonObject& root)
{
    QJsonObject page = document["children"].toArray()[0].toObject();
    page["children"] = QJsonArray{root};
    QJsonObject out = document;
    out["children"] = QJsonArray{page};
    return out;
}

class FigmaCommentSyncTest : public ::testing::Test {
public:  // the failure table arranges through the fixture
    // The node-id "1-1" in the link is requested as ids=1:1. The served board is tagged with
    // meta.id, which is how the sync tells this flow's board from another flow's board.
    void SetUp() override
    {
        meta = lib.addFlow(kFolder, "Checkout", QStringLiteral("Shop"), QStringLiteral("Pay"), 2);
        meta.figmaFileURL = "https://www.figma.com/design/" + kKey + "/Checkout?node-id=1-1";
        lib.store().writeMeta(meta, kFolder);
        server.setAcceptedToken(kToken);
        server.setFile(kKey, sampleBoardDocument(meta.id, {"01.png", "02.png"}));
    }

    // The store the callbacks write through; `recordWriter` replaced when a test makes writes fail.
    FlowStore store() const
    {
        // Only this copy gets the throwing writer; reads through lib.store() stay unaffected, so
        // assertions still see the file.
        FlowStore s = lib.store();
        if (failingWrites)
            s.recordWriter = [](const QByteArray&, const QString&) { throw std::runtime_error("disk full"); };
        return s;
    }

    FigmaPublishPersistence persistence()
    {
        // Sticky OR: once any callback runs off the main thread, offMainThread stays true for the
        // rest of the test.
        auto onMain = [this] { offMainThread = offMainThread || QThread::currentThread() != qApp->thread(); };
        FigmaPublishPersistence p;
        // When failingMarkPosted is set, the throw comes after the remote post, so a comment
        // exists that no pin records. afterPost runs only after a successful record, which lets a
        // test change the server's script between posts.
        p.markPosted = [=, this](const QString& f, const QString& c, const QString& id, const QString& sig) {
            onMain();
            if (failingMarkPosted)
                throw std::runtime_error("meta.json not written");
            store().markCommentPosted(kFolder, f, c, id, sig);
            if (afterPost)
                afterPost();
        };
        p.clearPendingDelete = [=, this](const QString& id) {
            onMain();
            store().removePendingDelete(kFolder, id);
        };
        p.removeLocalPin = [=, this](const QString& f, const QString& c) {
            onMain();
            store().removeCommentLocally(kFolder, f, c);
        };
        p.markUnposted = [=, this](const QString& f, const QString& c) {
            onMain();
            store().markCommentUnposted(kFolder, f, c);
        };
        // The count is taken before the write, so a save that throws under failingWrites still
        // counts.
        p.saveThreads = [=, this](const FigmaPublishPersistence::ThreadsByScreen& threads, Date at) {
            onMain();
            ++saves;
            store().saveFigmaThreads(kFolder, threads, at);
        };
        return p;
    }

    FigmaSyncResult sync()
    {
        // Meta is re-read on each call, so arrange steps and earlier runs are visible. awaitResult
        // blocks until the run's result is ready.
        return awaitResult(FigmaCommentSync::run(lib.store().readMeta(kFolder), api, persistence(), [] { return kPulledAt; }));
    }

    // On error this records a test failure and returns a default summary, so the caller's
    // comparisons still run.
    PublishSummary syncOk()
    {
        const FigmaSyncResult r = sync();
        if (!r.isSuccess()) {
            ADD_FAILURE() << "sync failed: " << r.error()->text().toStdString();
            return {};
        }
        return *r.summary();
    }

    void setPins(const QString& filename, const std::vector<ScreenComment>& pins)
    {
        lib.store().setComments(kFolder, filename, pins);
    }
    FlowMeta stored() const { return lib.store().readMeta(kFolder); }
    std::vector<ScreenComment> pins(int screen) const
    {
        // at() rejects an out-of-range screen index; a screen with no comments yields an empty
        // list.
        return stored().screens.at(screen).comments.value_or(std::vector<ScreenComment>{});
    }
    std::vector<FigmaThread> threads(int screen) const
    {
        return stored().screens.at(screen).figmaThreads.value_or(std::vector<FigmaThread>{});
    }
    // Exact-path GETs only: requests for kFilePath + "/nodes" are not counted here.
    qsizetype fileRequests() const { return server.requests("GET", kFilePath).size(); }
    qsizetype commentRequests() const { return server.requests("GET", kCommentsPath).size(); }

    TempLibrary lib;
    FlowMeta meta;
    FigmaTestServer server;
    HttpSession session;
    // Declared after session and server because members initialise in declaration order. Moving
    // this line up would build the API from unconstructed members.
    std::shared_ptr<FigmaAPI> api = std::make_shared<FigmaAPI>(kToken, session, server.baseUrl());
    bool failingWrites = false;
    bool failingMarkPosted = false;
    bool offMainThread = false;
    int saves = 0;
    std::function<void()> afterPost;
};

}  // namespace

TEST_F(FigmaCommentSyncTest, FirstPublishPostsEveryPinAndPullsItsThreadBack)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here"), pin("B", 0, 1, "Corner")});
    setPins("02.png", {pin("C", 1, 0.5, "Edge")});

    const PublishSummary summary = syncOk();

    EXPECT_EQ(summary, (PublishSummary{3, 0, 0, 0, {}, {}}));
    // The linked node held the board, so no depth-2 or depth-6 retry was made.
    EXPECT_EQ(fileRequests(), 1);  // the linked node held the board
    // One read before posting, and one after it so the new comments come back as threads.
    EXPECT_EQ(commentRequests(), 2);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(offMainThread);

    // Posted on the board root at the pin's point relative to it: screen 01.png is at (100, 140) 400×800,
    // the board at (80, 80).
    const QJsonArray remote = server.comments(kKey);
    ASSERT_EQ(remote.size(), 3);
    const QJsonObject first = remote[0].toObject();
    EXPECT_EQ(first["message"].toString(), "Tap here");
    EXPECT_EQ(first["client_meta"].toObject()["node_id"].toString(), "1:1");
    // Worked example: page point (300, 340) minus the board origin (80, 80) gives (220, 260).
    EXPECT_EQ(first["client_meta"].toObject()["node_offset"].toObject(), (QJsonObject{{"x", 220}, {"y", 260}}));

    const std::vector<ScreenComment> posted = pins(0);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].postedId, first["id"].toString());
    // The signature is "x,y|text"; whole numbers are written with one decimal, as the second pin
    // shows.
    EXPECT_EQ(posted[0].postedSignature, QStringLiteral("0.5,0.25|Tap here"));
    EXPECT_EQ(posted[1].postedSignature, QStringLiteral("0.0,1.0|Corner"));
    EXPECT_EQ(pins(1)[0].postedId, remote[2].toObject()["id"].toString());

    // Threads of the flow's own pins come back on the screens that hold those pins, without a point.
    const std::vector<FigmaThread> onFirst = threads(0);
    ASSERT_EQ(onFirst.size(), 2u);
    EXPECT_EQ(onFirst[0].rootId, *posted[0].postedId);
    EXPECT_EQ(onFirst[0].authorHandle, "Test Designer");
    // Threads of the flow's own pins hang on the pin, so they carry no point of their own.
    EXPECT_FALSE(onFirst[0].x);
    EXPECT_EQ(threads(1).size(), 1u);
    EXPECT_EQ(stored().figmaLastPulledAt, kPulledAt);

    // Nothing changed: a second run plans nothing and reads the comments once.
    server.clearRequests();
    EXPECT_EQ(syncOk(), (PublishSummary{}));
    // With nothing posted, the post-posting read is skipped.
    EXPECT_EQ(commentRequests(), 1);
    EXPECT_TRUE(server.requests("POST", kCommentsPath).isEmpty());
    // Threads are saved on every successful run, even one that changed nothing.
    EXPECT_EQ(saves, 2);
}

TEST_F(FigmaCommentSyncTest, AnEditedPinIsRepostedAndADeletedPinDeletedRemotely)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here"), pin("B", 0.1, 0.1, "Doomed")});
    syncOk();
    const std::vector<ScreenComment> before = pins(0);
    const QString oldA = *before[0].postedId;
    const QString oldB = *before[1].postedId;

    ScreenComment edited = before[0];
    edited.text = "Tap the button";
    setPins("01.png", {edited});  // B leaves: its comment is queued for remote deletion
    // Pending deletes hold remote ids, queued when a posted pin leaves the list.
    ASSERT_EQ(stored().figmaPendingDeletes, (std::vector<QString>{oldB}));

    const PublishSummary summary = syncOk();

    // Two deletes: A's old comment, because the text changed its signature, plus B from the
    // pending queue. A is then posted again.
    EXPECT_EQ(summary, (PublishSummary{1, 2, 0, 0, {}, {}}));
    QStringList remoteIds;
    for (const QJsonValue& c : server.comments(kKey))
        remoteIds << c.toObject()["id"].toString();
    EXPECT_FALSE(remoteIds.contains(oldA));
    EXPECT_FALSE(remoteIds.contains(oldB));
    ASSERT_EQ(remoteIds.size(), 1);
    const std::vector<ScreenComment> after = pins(0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].postedId, remoteIds[0]);
    EXPECT_EQ(after[0].postedSignature, QStringLiteral("0.5,0.25|Tap the button"));
    // The pending queue ends up unset rather than empty once each delete succeeds.
    EXPECT_FALSE(stored().figmaPendingDeletes);
    EXPECT_EQ(threads(0).size(), 1u);
}

TEST_F(FigmaCommentSyncTest, RemoteRepliesAndForeignCommentsComeBack)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here")});
    syncOk();
    const QString root = *pins(0)[0].postedId;
    // parent_id makes this a reply under A's thread instead of a new thread.
    server.addComment(kKey, {{"message", "Agreed"}, {"parent_id", root}, {"created_at", "2024-05-02T09:00:00Z"},
                             {"user", QJsonObject{{"handle", "Ana"}, {"id", "7"}}}});
    // Someone else's comment on the second screen, anchored to the page at an absolute point.
    server.addComment(kKey, {{"message", "Typo"}, {"client_meta", QJsonObject{{"node_id", "0:1"}, {"node_offset", QJsonObject{{"x", 740}, {"y", 340}}}}}});
    // And one far off the board.
    server.addComment(kKey, {{"message", "Elsewhere"}, {"client_meta", QJsonObject{{"x", -5000}, {"y", 0}}}});
    setPins("02.png", {pin("N", 0.5, 0.5, "New")});
    server.clearRequests();

    const PublishSummary summary = syncOk();

    EXPECT_EQ(summary, (PublishSummary{1, 0, 0, 1, {}, {}}));
    const std::vector<FigmaThread> first = threads(0);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].replies.size(), 1u);
    EXPECT_EQ(first[0].replies[0].text, "Agreed");
    EXPECT_EQ(first[0].replies[0].authorHandle, "Ana");
    // The foreign thread at its point on 02.png (540, 140, 400×800), after the screen's own pin thread.
    const std::vector<FigmaThread> second = threads(1);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].text, "Typo");
    EXPECT_DOUBLE_EQ(*second[0].x, 0.5);
    EXPECT_DOUBLE_EQ(*second[0].y, 0.25);
    // N was posted in this run, and its thread is still attached under the pin rather than placed
    // by point.
    EXPECT_EQ(second[1].rootId, *pins(1)[0].postedId);  // posted during this run, so under the pin
    // Two reads because N was posted.
    EXPECT_EQ(commentRequests(), 2);
}

TEST_F(FigmaCommentSyncTest, TheBoardIsLookedForByNodeThenAtDepthTwoThenSix)
{
    struct Case {
        const char* label;
        std::optional<QString> link;  // the flow's link; absent keeps the node-id link
        bool boardDeep = false;        // the board four levels down, beyond a depth-2 tree
        bool notFoundOnNode = false;   // the node-id request answers 404
        qsizetype fileRequests;
        std::vector<QByteArray> queries;
    };
    const std::vector<Case> cases = {
        {"found through the linked node", std::nullopt, false, false, 1, {"ids=1:1&plugin_data=shared"}},
        {"link without a node", "https://www.figma.com/file/" + kKey + "/Checkout", false, false, 1,
         {"depth=2&plugin_data=shared"}},
        {"the linked node is gone", std::nullopt, false, true, 2, {"ids=1:1&plugin_data=shared", "depth=2&plugin_data=shared"}},
        {"the linked node holds no board", "https://www.figma.com/design/" + kKey + "?node-id=7-7", true, false, 3,
         {"ids=7:7&plugin_data=shared", "depth=2&plugin_data=shared", "depth=6&plugin_data=shared"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FlowMeta m = stored();
        m.figmaFileURL = c.link.value_or("https://www.figma.com/design/" + kKey + "?node-id=1-1");
        lib.store().writeMeta(m, kFolder);
        QJsonObject document = sampleBoardDocument(meta.id, {"01.png", "02.png"});
        if (c.boardDeep) {
            const QJsonObject board = rootOf(document);
            // Nesting the board under a SECTION and a GROUP puts it out of reach of the depth-2
            // read.
            document = withRoot(document, withChildren(figmaNode("3:1", "SECTION"), {withChildren(figmaNode("3:2", "GROUP"), {board})}));
        }
        server.setFile(kKey, document);
        if (c.notFoundOnNode)
            server.script("GET", kFilePath, ScriptedReply::withStatus(404, "{\"status\":404}"));
        server.clearRequests();

        const FigmaSyncResult r = sync();

        EXPECT_TRUE(r.isSuccess());
        const QList<RecordedRequest> files = server.requests("GET", kFilePath);
        EXPECT_EQ(files.size(), c.fileRequests);
        std::vector<QByteArray> queries;
        for (const RecordedRequest& f : files)
            queries.push_back(f.query);
        EXPECT_EQ(queries, c.queries);
        // The subtree of the board itself, with plug-in data.
        EXPECT_EQ(server.requests("GET", kFilePath + "/nodes").value(0).query, QByteArray("ids=1:1&plugin_data=shared"));
    }
}

TEST_F(FigmaCommentSyncTest, FailuresMapToTheirErrorAndWriteNothing)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here")});
    struct Case {
        const char* label;
        std::function<void(FigmaCommentSyncTest&)> arrange;
        FigmaSyncError::Kind kind;
        std::optional<qsizetype> requests;  // every request of the run, when it matters
    };
    // Returns an arrange step that rewrites only the flow's link, leaving pins as they are.
    const auto relink = [](const std::optional<QString>& link) {
        return [link](FigmaCommentSyncTest& t) {
            FlowMeta m = t.stored();
            m.figmaFileURL = link;
            t.lib.store().writeMeta(m, kFolder);
        };
    };
    const std::vector<Case> cases = {
        {"no link", relink(std::nullopt), FigmaSyncError::Kind::badFileURL, 0},
        {"a link on another host", relink("https://www.figma.example/design/" + kKey), FigmaSyncError::Kind::badFileURL, 0},
        {"401 on the linked node",
         [](FigmaCommentSyncTest& t) { t.server.script("GET", kFilePath, ScriptedReply::withStatus(401, "{}")); },
         FigmaSyncError::Kind::tokenRejected, 1},
        {"the file does not exist", [](FigmaCommentSyncTest& t) { t.server.removeFile(kKey); },
         FigmaSyncError::Kind::fileNotFound, 2},
        {"no board of this flow at any depth",
         [](FigmaCommentSyncTest& t) { t.server.setFile(kKey, sampleBoardDocument("ANOTHER-FLOW", {"01.png"})); },
         FigmaSyncError::Kind::boardNotFound, 3},
        {"a board without a box",
         [](FigmaCommentSyncTest& t) {
             // A board without absoluteBoundingBox cannot place screens, and the run reports
             // boardNotFound after two file reads.
             QJsonObject document = sampleBoardDocument(t.meta.id, {"01.png", "02.png"});
             QJsonObject board = rootOf(document);
             board.remove("absoluteBoundingBox");
             t.server.setFile(kKey, withRoot(document, board));
         },
         FigmaSyncError::Kind::boardNotFound, 2},
        {"a nodes answer without the board",
         [](FigmaCommentSyncTest& t) {
             // The file read succeeds, but the nodes answer lacks the board, which counts as a
             // network error.
             t.server.script("GET", kFilePath + "/nodes", ScriptedReply::json(200, {{"nodes", QJsonObject{}}}));
         },
         FigmaSyncError::Kind::network, 2},
        {"500 on the comments", [](FigmaCommentSyncTest& t) { t.server.script("GET", kCommentsPath, ScriptedReply::withStatus(500, "down")); },
         FigmaSyncError::Kind::network, 3},
        {"403 on the comments", [](FigmaCommentSyncTest& t) { t.server.script("GET", kCommentsPath, ScriptedReply::withStatus(403, "no")); },
         FigmaSyncError::Kind::tokenRejected, 3},
        {"an undecodable comments answer",
         [](FigmaCommentSyncTest& t) { t.server.script("GET", kCommentsPath, ScriptedReply::withStatus(200, "not json")); },
         FigmaSyncError::Kind::network, 3},
        {"the connection drops",
         [](FigmaCommentSyncTest& t) { 
             // Every time: the network stack resends an idempotent request once on a dropped connection.
             t.server.script("GET", kCommentsPath, ScriptedReply::closeConnection(), -1);
         },
         FigmaSyncError::Kind::network, std::nullopt},
        {"screens renumbered after the import",
         [](FigmaCommentSyncTest& t) {
             FlowMeta m = t.stored();
             // The sample board was imported at 2024-05-01T10:20:30.123Z; renumbered five minutes later.
             m.screensRenumberedAt = Date::fromUnixSeconds(1714558830.123 + 300);
             t.lib.store().writeMeta(m, kFolder);
         },
         FigmaSyncError::Kind::screensChanged, 1},
    };
    // Snapshot taken once so every case starts from the same meta.json, with pin A unposted.
    const QByteArray original = lib.readFile(kFolder + "/meta.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        lib.writeFile(kFolder + "/meta.json", original);
        // Restores the file and clears scripts so one case's arrange cannot leak into the next.
        server.setFile(kKey, sampleBoardDocument(meta.id, {"01.png", "02.png"}));
        server.clearScripts();
        c.arrange(*this);
        // Taken after arrange, so the final check compares against the case's own setup rather
        // than the original.
        const QByteArray arranged = lib.readFile(kFolder + "/meta.json");
        server.clearRequests();
        // Reset so the saves check below covers only this case's run.
        saves = 0;

        const FigmaSyncResult r = sync();

        ASSERT_FALSE(r.isSuccess());
        EXPECT_EQ(r.error()->kind(), c.kind);
        // Network errors must carry a detail, such as the status or the decode problem.
        if (c.kind == FigmaSyncError::Kind::network) {
            EXPECT_FALSE(r.error()->detail().isEmpty());
        }
        if (c.requests) {
            EXPECT_EQ(server.requests().size(), *c.requests);
        }
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(lib.readFile(kFolder + "/meta.json"), arranged);  // no callback ran
        EXPECT_TRUE(server.comments(kKey).isEmpty());
    }
}

TEST_F(FigmaCommentSyncTest, ABoardImportedAtOrAfterTheRenumberingIsUsed)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here")});
    // Equal to the import time, then 300 s before it; both count as at or after the renumbering.
    for (const double renumbered : {1714558830.123, 1714558830.123 - 300}) {
        FlowMeta m = stored();
        m.screensRenumberedAt = Date::fromUnixSeconds(renumbered);
        lib.store().writeMeta(m, kFolder);
        EXPECT_TRUE(sync().isSuccess());
    }
    // A board without a readable import time is never too old.
    server.setFile(kKey, sampleBoardDocument(meta.id, {"01.png", "02.png"}, "last week"));
    FlowMeta m = stored();
    // Far later than any import time, so only the unreadable time lets this run pass.
    m.screensRenumberedAt = Date::fromUnixSeconds(2000000000);
    lib.store().writeMeta(m, kFolder);
    EXPECT_TRUE(sync().isSuccess());
}

TEST_F(FigmaCommentSyncTest, AFailedSecondCommentsReadKeepsWhatWasPostedButNotTheThreads)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here")});
    // The first comments read happened before posting; this scripts the 500 onto the read that
    // follows the post.
    afterPost = [this] { server.script("GET", kCommentsPath, ScriptedReply::withStatus(500, "later")); };

    const FigmaSyncResult r = sync();

    ASSERT_FALSE(r.isSuccess());
    EXPECT_EQ(r.error()->kind(), FigmaSyncError::Kind::network);
    // The post and its record survive the failed read. Only the thread save is lost, so
    // figmaLastPulledAt stays unset.
    EXPECT_EQ(pins(0)[0].postedId, server.comments(kKey)[0].toObject()["id"].toString());
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(threads(0).empty());
    EXPECT_FALSE(stored().figmaLastPulledAt);
}

TEST_F(FigmaCommentSyncTest, AMovedPinWhoseRepostFailsIsPostedByTheNextRunNotRemoved)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here")});
    syncOk();
    ScreenComment moved = pins(0)[0];
    moved.x = 0.75;
    setPins("01.png", {moved});
    // The move changes the signature, so the old comment is deleted first; this 500 then fails the
    // repost once.
    server.script("POST", kCommentsPath, ScriptedReply::withStatus(500, "busy"));

    const PublishSummary failed = syncOk();

    EXPECT_EQ(failed.deleted, 1);
    EXPECT_EQ(failed.posted, 0);
    EXPECT_EQ(failed.failures, (std::vector<QString>{"post 01.png: status 500: busy"}));
    ASSERT_EQ(pins(0).size(), 1u);
    // markUnposted cleared the id after the delete, so the next run sees the pin as new instead of
    // removing it.
    EXPECT_FALSE(pins(0)[0].postedId);  // the old comment is gone, and the record says so
    EXPECT_TRUE(server.comments(kKey).isEmpty());

    const PublishSummary retried = syncOk();

    // The scripted 500 was used up, so this run posts the moved pin once.
    EXPECT_EQ(retried, (PublishSummary{1, 0, 0, 0, {}, {}}));
    ASSERT_EQ(pins(0).size(), 1u);
    EXPECT_EQ(pins(0)[0].postedSignature, QStringLiteral("0.75,0.25|Tap here"));
    EXPECT_EQ(server.comments(kKey).size(), 1);
}

TEST_F(FigmaCommentSyncTest, WritesThatFailAreReportedAsFailures)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here")});
    // Every store write now throws. markPosted fails after the remote post, and saveThreads fails
    // after counting.
    failingWrites = true;

    const PublishSummary summary = syncOk();

    EXPECT_EQ(summary.posted, 0);
    ASSERT_EQ(summary.failures.size(), 2u);
    // The post itself succeeded, so the failure names the remote id even though nothing recorded
    // it.
    EXPECT_TRUE(summary.failures[0].startsWith("post 01.png: posted as ")) << summary.failures[0].toStdString();
    EXPECT_TRUE(summary.failures[1].startsWith("save threads: ")) << summary.failures[1].toStdString();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(pins(0)[0].postedId);
}

TEST_F(FigmaCommentSyncTest, PinsOnScreensMissingFromTheBoardAreSkipped)
{
    FlowMeta m = stored();
    // A copy of screen 1 under a filename the board lacks, so its pins have nowhere to go.
    ScreenRef extra = m.screens[1];
    extra.filename = "03.png";
    m.screens.push_back(extra);
    lib.store().writeMeta(m, kFolder);
    setPins("03.png", {pin("Z", 0.5, 0.5, "Not imported")});

    const PublishSummary summary = syncOk();

    // The pin is skipped with a reason rather than failed, and threads are still saved once.
    EXPECT_EQ(summary, (PublishSummary{0, 0, 0, 0, {{"Z", "03.png", "screen not on the board"}}, {}}));
    EXPECT_TRUE(server.requests("POST", kCommentsPath).isEmpty());
    EXPECT_EQ(saves, 1);
}

TEST_F(FigmaCommentSyncTest, APostWhoseRecordFailedKeepsItsThreadVisibleOnItsScreen)
{
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here")});
    // The post goes through; only recording its id throws.
    failingMarkPosted = true;

    const PublishSummary summary = syncOk();

    ASSERT_EQ(server.comments(kKey).size(), 1);
    const QString posted = server.comments(kKey)[0].toObject()["id"].toString();
    ASSERT_EQ(summary.failures.size(), 1u);
    EXPECT_TRUE(summary.failures[0].startsWith("post 01.png: posted as " + posted)) << summary.failures[0].toStdString();
    EXPECT_FALSE(pins(0)[0].postedId);
    // No pin holds the id, so the thread is placed like anyone's comment, at its point on the screen.
    const std::vector<FigmaThread> onFirst = threads(0);
    ASSERT_EQ(onFirst.size(), 1u);
    EXPECT_EQ(onFirst[0].rootId, posted);
    // With no pin holding the id, the thread is placed by its point: the offset (220, 260) maps
    // back to (0.5, 0.25) on 01.png.
    ASSERT_TRUE(onFirst[0].x && onFirst[0].y);
    EXPECT_DOUBLE_EQ(*onFirst[0].x, 0.5);
    EXPECT_DOUBLE_EQ(*onFirst[0].y, 0.25);
}

TEST_F(FigmaCommentSyncTest, ARateLimitStopsTheRunAndSaysWhenToTryAgain)
{
    ScriptedReply limited = ScriptedReply::withStatus(429, "{\"status\":429,\"err\":\"Rate limit exceeded\"}");
    // The Retry-After value is what appears as 30 in the error and its text.
    limited.headers.append({QByteArray("Retry-After"), QByteArray("30")});

    // On the file read: the run stops before it plans anything.
    setPins("01.png", {pin("A", 0.5, 0.25, "Tap here"), pin("B", 0.1, 0.1, "Corner")});
    // Answers the first file read once; the next run reads normally.
    server.script("GET", kFilePath, limited);
    const FigmaSyncResult first = sync();
    ASSERT_FALSE(first.isSuccess());
    EXPECT_EQ(*first.error(), FigmaSyncError::rateLimited(30));
    EXPECT_EQ(first.error()->text(), "Figma is rate-limiting requests; try again in 30 s");
    // The run stopped after the one file read.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(saves, 0);

    // On a post: the pin before it stays recorded, nothing goes to the page, nothing more is asked.
    server.clearRequests();
    // Captures by reference; after A's post is recorded, the next POST gets 429.
    afterPost = [&] { server.script("POST", kCommentsPath, limited); };
    const PublishSummary summary = syncOk();
    EXPECT_EQ(summary.posted, 1);
    EXPECT_EQ(summary.failures, (std::vector<QString>{"post 01.png: Figma is rate-limiting requests; try again in 30 s"}));
    EXPECT_TRUE(summary.stoppedEarly);
    // B's post was attempted and refused, and the run asked nothing more: no delete, no second
    // comments read.
    EXPECT_EQ(server.requests("POST", kCommentsPath).size(), 2);
    EXPECT_EQ(server.comments(kKey).size(), 1);
    EXPECT_TRUE(pins(0)[0].postedId);
    EXPECT_FALSE(pins(0)[1].postedId);
    EXPECT_EQ(commentRequests(), 1);
    // A stopped run saves no threads, so figmaLastPulledAt stays unset while A's id stays
    // recorded.
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(stored().figmaLastPulledAt);
}
