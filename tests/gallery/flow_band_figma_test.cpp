/*
 * Exercises FlowBandFigma, the per-window state behind a flow's Figma controls. It covers linking
 * a file, publishing pins and pulling threads from a local Figma test server, notes with tap
 * actions, exporting the flow archive, and asking for a link after the archive is dropped. The
 * fixture builds a temporary library with one two-screen flow and injects services whose lambdas
 * read fixture fields, so a test changes the token, clipboard, app activity or clock just by
 * assigning them. Each finished sync is recorded in refreshed through the AppNotifier signal. Note
 * texts, the editor-close rule and the FlowBandFigmaStates cache are checked too.
 */
#include "gallery/flow_band_figma.h"
#include "gallery/flow_band_figma_states.h"

#include "figma/figma_api.h"
#include "platform/file_steps.h"
#include "library/library_harness.h"
#include "shell/app_notifier.h"
#include "support/figma_test_server.h"
#include "support/figma_test_tree.h"
#include "support/future_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <cerrno>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;
using Outcome = FigmaThreadActions::Outcome;

namespace {

// The key matches the file the test server holds and the token matches the one it accepts, so
// syncs through kLink succeed.
const QString kFolder = QStringLiteral("shop/pay/checkout");
const QString kKey = QStringLiteral("BandKey7");
const QString kToken = QStringLiteral("figd_band");
const QString kLink = QStringLiteral("https://www.figma.com/design/BandKey7/Checkout");

// A local pin at a fixed spot with no postedId, so it counts as unposted.
ScreenComment pin(const QString& id, const QString& text)
{
    ScreenComment c;
    c.id = id;
    c.x = 0.5;
    c.y = 0.25;
    c.text = text;
    c.createdAt = Date{730000000};
    return c;
}

class FlowBandFigmaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creates the two-screen flow on disk before the library is built over it. The server
        // accepts kToken and serves a board built for this flow's id with both screens.
        meta = addScreensFlow(lib, kFolder, QStringLiteral("Shop"), QStringLiteral("Pay"),
                              {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}});
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<CountingRecognizer>());
        server.setAcceptedToken(kToken);
        server.setFile(kKey, sampleBoardDocument(meta.id, {QStringLiteral("01.png"), QStringLiteral("02.png")}));
        // context is the receiver, so the connection lasts only as long as the fixture.
        QObject::connect(&AppNotifier::shared(), &AppNotifier::zembraFigmaThreadsRefreshed, &context,
                         [this](const QString& folder) { refreshed << folder; });
    }
    void TearDown() override
    {
        // Waits for every band's background publish and export, then for library indexing, so no
        // work outlives the temporary library and server it uses.
        for (auto& b : bands)
            waitUntil([&] { return !b->publishing() && !b->exporting(); });
        waitForIndexing(*library);
    }

    FlowFigmaServices services()
    {
        FlowFigmaServices s;
        // Each lambda captures this and reads its field when called, not when the services are
        // built. This is how tests swap the token, clipboard, activity or clock mid-test.
        s.token = [this] { return token; };
        s.makeApi = [this](const QString& t) {
            auto api = std::make_shared<FigmaAPI>(t, session, server.baseUrl());
            // The API targets the test server with a 3 s idle timeout and is handed over as the
            // const comment interface.
            api->idleTimeoutMs = 3000;
            return std::shared_ptr<const FigmaCommentAPI>(api);
        };
        s.clipboardText = [this] { return clipboard; };
        s.applicationActive = [this] { return active; };
        s.openUrl = [this](const QUrl& url) { opened << url.toString(); };
        s.openFigmaSettings = [this] { ++settingsOpened; };
        s.now = [this] { return clock; };
        return s;
    }
    // One band of the flow, as one window shows it.
    FlowBandFigma& newBand()
    {
        bands.push_back(std::make_unique<FlowBandFigma>(*library, FlowStore::summary(meta, kFolder), services()));
        // A long first delay keeps notes shown while a test reads them; the note-timing test
        // shortens it to 300 ms.
        bands.back()->setDelays(5000, 20);
        return *bands.back();
    }
    FlowBandFigma& band()
    {
        // Creates the first band on demand. band() always returns that first one, and later bands
        // from newBand stand for other windows.
        if (bands.empty())
            newBand();
        return *bands.front();
    }
    void link(const QString& url = kLink)
    {
        // Stores the link in the library, then hands the band the re-read record through setMeta
        // so it works with the stored link. A failing ASSERT returns only from this helper, not
        // from the test.
        ASSERT_TRUE(library->setFigmaFileURL(kFolder, url));
        band().setMeta(*library->meta(kFolder));
    }
    // Returns false if publishing has not ended within waitUntil's limit, so callers ASSERT on it.
    bool settled(FlowBandFigma& b) { return waitUntil([&] { return !b.publishing(); }); }
    std::optional<QString> storedLink() { return library->meta(kFolder)->figmaFileURL; }

    TempLibrary lib;
    TestSettings settings{lib.root()};
    FlowMeta meta;
    std::unique_ptr<FlowLibrary> library;
    FigmaTestServer server;
    HttpSession session;
    QObject context;
    std::vector<std::unique_ptr<FlowBandFigma>> bands;

    std::optional<QString> token = kToken;
    std::optional<QString> clipboard;
    bool active = true;
    // A fixed clock, which tests move by hand to check the 180 s prompt window and export times.
    QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    QStringList opened;
    QStringList refreshed;
    int settingsOpened = 0;
};

}  // namespace

TEST(PublishNote, SummaryTextsStylesAndActions)
{
    struct Case {
        FigmaSyncResult result;
        QString text;
        bool warning;
        PublishNoteAction action;
    };
    // Only nonzero counts appear, joined by a middle dot, and skipped pins or failures add an
    // explanation. A failure or an error outcome makes the note a warning. Only link and token
    // problems offer an action.
    PublishSummary mixed{2, 1, 0, 0, {}, {}};
    PublishSummary skipped{1, 0, 0, 0, {SkippedPin{}}, {}};
    PublishSummary failing{0, 3, 1, 1, {}, {QStringLiteral("post A: 500")}};
    const Case cases[] = {
        {PublishSummary{}, "Nothing to publish", false, PublishNoteAction::none},
        {mixed, "2 posted \u00B7 1 deleted", false, PublishNoteAction::none},
        {skipped, "1 posted \u00B7 1 skipped — screen not on the board", false, PublishNoteAction::none},
        {failing,
         "3 deleted \u00B7 1 removed — deleted in Figma \u00B7 1 failed — publish again to retry \u00B7 1 comments "
         "elsewhere in the file",
         true, PublishNoteAction::none},
        {FigmaSyncError::badFileURL(), "Check the Figma file link", true, PublishNoteAction::openLinkPopover},
        {FigmaSyncError::tokenRejected(), "Figma refused the token — check Settings → Figma", true,
         PublishNoteAction::openFigmaSettings},
        {FigmaSyncError::fileNotFound(), "Figma file not found — check the link", true,
         PublishNoteAction::openLinkPopover},
        {FigmaSyncError::boardNotFound(), "No board for this flow — re-import with the updated plugin", true,
         PublishNoteAction::none},
        {FigmaSyncError::screensChanged(), "Screens changed since import — re-import the flow, then publish", true,
         PublishNoteAction::none},
        {FigmaSyncError::network(QStringLiteral("reset by peer")), "Network error — publish again to retry", true,
         PublishNoteAction::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PublishNote::summaryText(c.result), c.text);
        EXPECT_EQ(PublishNote::isWarning(c.result), c.warning) << c.text.toStdString();
        EXPECT_EQ(PublishNote::actionFor(c.result), c.action) << c.text.toStdString();
    }
}

TEST(FlowBandFigmaRules, WhatClosingTheEditorStarts)
{
    using Sync = FlowBandFigma::EditorCloseSync;
    // Closing starts nothing without a record, without a link, or while a sync runs. Otherwise it
    // publishes when a pin lacks a posted id or deletions are pending, and only pulls threads when
    // nothing is waiting to be sent.
    FlowMeta unlinked = sampleMeta(QStringLiteral("F"), 1);
    FlowMeta idle = unlinked;
    idle.figmaFileURL = kLink;
    FlowMeta unposted = idle;
    unposted.screens[0].comments = std::vector<ScreenComment>{pin(QStringLiteral("A"), QStringLiteral("new"))};
    FlowMeta pendingDelete = idle;
    pendingDelete.figmaPendingDeletes = std::vector<QString>{QStringLiteral("99")};
    EXPECT_EQ(FlowBandFigma::editorCloseSync(std::nullopt, false), Sync::none);
    EXPECT_EQ(FlowBandFigma::editorCloseSync(unlinked, false), Sync::none);
    EXPECT_EQ(FlowBandFigma::editorCloseSync(unposted, true), Sync::none) << "a sync is running";
    EXPECT_EQ(FlowBandFigma::editorCloseSync(idle, false), Sync::resync);
    EXPECT_EQ(FlowBandFigma::editorCloseSync(unposted, false), Sync::publish);
    EXPECT_EQ(FlowBandFigma::editorCloseSync(pendingDelete, false), Sync::publish);
}

TEST_F(FlowBandFigmaTest, PublishesAndPullsAroundTheEditorAndReportsFigmasRefusals)
{
    // An unlinked flow syncs neither on opening nor on closing, but its record is read again.
    band().editorOpened();
    EXPECT_FALSE(band().publishing());
    band().editorClosed();
    EXPECT_FALSE(band().publishing());
    // editNonce rises on each close, linked or not; it reaches 2 at the later close.
    EXPECT_EQ(band().editNonce(), 1);
    EXPECT_TRUE(server.requests().isEmpty());

    link();
    band().editorOpened();
    EXPECT_TRUE(band().publishing()) << "a linked flow pulls its threads quietly on opening";
    // A second open while the first pull runs starts nothing, so refreshed gets a single entry.
    band().editorOpened();
    ASSERT_TRUE(settled(band()));
    EXPECT_FALSE(band().note());
    EXPECT_EQ(refreshed, QStringList{kFolder}) << "one sync, announced once";

    // A pin added in the editor is published on closing, with a note.
    ASSERT_TRUE(library->saveComments(kFolder, QStringLiteral("01.png"), {pin(QStringLiteral("A"), "Tap here")}));
    // A comment at canvas x = −5000 lies on no screen, so the summary reports it as elsewhere in
    // the file.
    server.addComment(kKey, {{"message", "Elsewhere"}, {"client_meta", QJsonObject{{"x", -5000}, {"y", 0}}}});
    band().editorClosed();
    EXPECT_EQ(band().editNonce(), 2);
    ASSERT_TRUE(settled(band()));
    EXPECT_EQ(band().note(), QStringLiteral("1 posted \u00B7 1 comments elsewhere in the file"))
        << band().note().value_or("-").toStdString();
    EXPECT_FALSE(band().noteIsError());
    const std::vector<ScreenComment> pins = library->comments(kFolder, QStringLiteral("01.png"));
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_TRUE(pins[0].postedId.has_value()) << "the posted id is stored";
    // refreshed now holds the opening pull and this publish.
    EXPECT_EQ(refreshed.size(), 2);

    // Someone comments on the second screen in Figma: the next close, with nothing to
    // publish, pulls it quietly.
    server.addComment(kKey, {{"message", "Typo"},
                             {"client_meta", QJsonObject{{"node_id", "0:1"},
                                                         {"node_offset", QJsonObject{{"x", 740}, {"y", 340}}}}}});
    band().editorClosed();
    ASSERT_TRUE(settled(band()));
    EXPECT_FALSE(band().note()) << "a quiet sync clears the note and shows none of its own";
    // The pulled thread is stored under the screen the board places it on and read back per
    // screen.
    const std::vector<FigmaThread> threads = library->figmaThreads(kFolder, QStringLiteral("02.png"));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0].text, QStringLiteral("Typo"));

    // Figma refuses the token: a warning whose tap opens Settings on the Figma tab.
    token = QStringLiteral("figd_revoked");
    band().resync();
    ASSERT_TRUE(settled(band()));
    EXPECT_EQ(band().note(), QStringLiteral("Figma refused the token — check Settings → Figma"));
    EXPECT_TRUE(band().noteIsError());
    // Tapping runs the note's action, opening Settings once, and clears the note.
    band().tapNote();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_FALSE(band().note());

    // The connection drops: a network warning, and the band is ready for the next try.
    token = kToken;
    // The scripted reply drops the connection for GETs on this file's paths, so the sync ends in a
    // network error.
    server.script("GET", "/v1/files/BandKey7.*", ScriptedReply::closeConnection(), -1);
    band().resync();
    ASSERT_TRUE(settled(band()));
    EXPECT_EQ(band().note(), QStringLiteral("Network error — publish again to retry"));
    EXPECT_TRUE(band().noteIsError());
    // Five syncs ran: the opening pull, the publish, the quiet pull and the two failed resyncs.
    EXPECT_EQ(refreshed.size(), 5) << "every sync announces its end, failed or not";
    EXPECT_TRUE(std::all_of(refreshed.begin(), refreshed.end(), [](const QString& f) { return f == kFolder; }));
}

TEST_F(FlowBandFigmaTest, WithoutATokenOnlyALoudSyncSaysSo)
{
    link();
    token.reset();
    // publishComments(true) is the quiet form and says nothing; the loud form warns and offers
    // Settings. Neither reaches the server or announces a refresh, since no sync starts without a
    // token.
    band().publishComments(true);
    EXPECT_FALSE(band().note());
    band().publishComments(false);
    EXPECT_EQ(band().note(), QStringLiteral("Add your Figma token in Settings → Figma first"));
    EXPECT_EQ(band().noteAction(), PublishNoteAction::openFigmaSettings);
    EXPECT_FALSE(band().publishing());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(refreshed.isEmpty());
}

TEST_F(FlowBandFigmaTest, AStoreFailureDuringTheSyncIsCountedAsAFailure)
{
    link();
    band().publishComments(false);
    // The disk fills up while Figma is being asked: the pulled threads can't be stored.
    FileSteps::setHook([](FileSteps::Step step, const QString& path) {
        return step == FileSteps::Step::rename && path.endsWith(QStringLiteral("/meta.json")) ? ENOSPC : 0;
    });
    const bool done = settled(band());
    // The hook is removed before the ASSERT, so a timeout cannot leave it on for later tests.
    FileSteps::setHook({});
    ASSERT_TRUE(done);
    // The store failure is counted as one failed item and makes the note a warning.
    EXPECT_EQ(band().note(), QStringLiteral("1 failed — publish again to retry"));
    EXPECT_TRUE(band().noteIsError());
}

TEST_F(FlowBandFigmaTest, ASyncOrAnExportStartedTwiceRunsOnce)
{
    link();
    FlowBandFigma& other = newBand();  // the same flow in a second window
    // Repeated calls on the first band start nothing more, and the second band of the same flow
    // refuses while the first band's sync runs.
    band().publishComments(true);
    band().publishComments(true);
    other.publishComments(true);
    EXPECT_TRUE(band().publishing());
    EXPECT_FALSE(other.publishing());
    ASSERT_TRUE(settled(band()));
    // The pause lets any duplicate sync that slipped through announce itself before counting.
    QTest::qWait(50);
    EXPECT_EQ(refreshed.size(), 1);
    // Exactly one comments request reached the server.
    EXPECT_EQ(server.requests("GET", "/v1/files/BandKey7/comments").size(), 1);

    band().exportFlow();
    band().exportFlow();
    other.exportFlow();
    EXPECT_TRUE(band().exporting());
    EXPECT_FALSE(other.exporting());
    ASSERT_TRUE(waitUntil([&] { return !band().exporting(); }));
    ASSERT_TRUE(band().zipPath());
    // The archive is named after the folder's last component, and exportedAt comes from the
    // injected clock.
    EXPECT_EQ(QFileInfo(*band().zipPath()).fileName(), QStringLiteral("checkout.figflow.zip"));
    EXPECT_TRUE(QFileInfo::exists(*band().zipPath()));
    EXPECT_EQ(band().exportedAt(), clock);
    // The other band was refused, so it has no archive path.
    EXPECT_FALSE(other.zipPath());
}

TEST_F(FlowBandFigmaTest, RepliesAndDeletionsPullTheThreadsAgainNeverAlongsideASync)
{
    link();
    // A failed reply, and a thread already gone when deleting it, start no pull.
    band().replySettled(Outcome::failed);
    band().threadDeleted(Outcome::threadGone);
    EXPECT_FALSE(band().publishing()) << "a failure, a 404 on deletion included, starts nothing";

    // A reply to a thread deleted in Figma pulls threads again and shows a warning with no action.
    band().replySettled(Outcome::threadGone);
    EXPECT_TRUE(band().publishing());
    EXPECT_EQ(band().note(), QStringLiteral("This thread was deleted in Figma"));
    EXPECT_TRUE(band().noteIsError());
    EXPECT_EQ(band().noteAction(), PublishNoteAction::none);
    // A reply lands while that sync runs: its follow-up waits for the end.
    band().replySettled(Outcome::done);
    // The queued follow-up runs after the first pull ends, giving the second refresh.
    ASSERT_TRUE(waitUntil([&] { return refreshed.size() == 2 && !band().publishing(); }));
    band().threadDeleted(Outcome::done);
    ASSERT_TRUE(settled(band()));
    EXPECT_EQ(refreshed.size(), 3);
}

TEST_F(FlowBandFigmaTest, LinksAreStoredInTheirCanonicalFormWhateverTheWay)
{
    // By hand, with spaces and extra query items.
    band().setLinkText(QStringLiteral("nope"));
    EXPECT_TRUE(band().showsNotALink());
    band().saveFigmaLink();
    EXPECT_FALSE(storedLink());
    // The canonical form drops whitespace, the file name and other query items, keeps node-id, and
    // uses the https www host with a /design/ path.
    band().setLinkText(QStringLiteral("  http://figma.com/file/K9/Name?node-id=1-2&t=secret  "));
    EXPECT_FALSE(band().showsNotALink());
    band().saveFigmaLink();
    EXPECT_EQ(storedLink(), QStringLiteral("https://www.figma.com/design/K9?node-id=1-2"));
    EXPECT_EQ(band().link(), storedLink());
    EXPECT_FALSE(band().publishing()) << "saving a link starts no sync";

    // Relink opens on the current link, which the clipboard never overwrites.
    clipboard = QStringLiteral("https://www.figma.com/design/OTHER/x");
    band().relink();
    // relink opens the popover, and once it is shown its text is the current link.
    band().linkPopoverShown();
    EXPECT_TRUE(band().linkPopover());
    EXPECT_EQ(band().linkText(), *storedLink());

    band().unlink();
    EXPECT_FALSE(storedLink());
    EXPECT_FALSE(band().link());

    // The prompt opens empty and takes a link from the clipboard, trimmed; other text stays out.
    clipboard = QStringLiteral(" \nhttps://www.figma.com/design/K2/Flow\n");
    band().showLinkPrompt();
    band().linkPopoverShown();
    EXPECT_EQ(band().linkText(), QStringLiteral("https://www.figma.com/design/K2/Flow"));
    clipboard = QStringLiteral("hello");
    band().showLinkPrompt();
    band().linkPopoverShown();
    EXPECT_EQ(band().linkText(), QString());
    // The popover is left holding another file's link for the stamped-link case below.
    band().setLinkText(QStringLiteral("https://www.figma.com/design/OTHER/x"));

    // A stamped link with another flow's id links nothing.
    clipboard = QStringLiteral("https://www.figma.com/design/K3/F?zembra=someone-else");
    band().applicationActivated();
    EXPECT_FALSE(storedLink());
    // With this flow's id: linked in canonical form, published with a note; the popover holds
    // another file's link, so it stays.
    clipboard = QStringLiteral("  https://figma.com/design/K3/F?zembra=%1&node-id=5-6 ").arg(meta.id);
    band().applicationActivated();
    EXPECT_EQ(storedLink(), QStringLiteral("https://www.figma.com/design/K3?node-id=5-6"));
    EXPECT_TRUE(band().publishing());
    EXPECT_TRUE(band().linkPopover());
    ASSERT_TRUE(settled(band()));
    // File K3 is not on the test server, so the sync started by linking ends with the
    // file-not-found warning.
    EXPECT_EQ(band().note(), QStringLiteral("Figma file not found — check the link"));
    // Already linked: the clipboard changes nothing.
    clipboard = QStringLiteral("https://www.figma.com/design/K4/F?zembra=%1").arg(meta.id);
    band().applicationActivated();
    EXPECT_EQ(storedLink(), QStringLiteral("https://www.figma.com/design/K3?node-id=5-6"));
}

TEST_F(FlowBandFigmaTest, AStampedLinkClosesAnEmptyPopover)
{
    band().showLinkPrompt();
    clipboard = QStringLiteral("https://www.figma.com/design/%1/F?zembra=%2").arg(kKey, meta.id);
    // The popover is open and empty, so a stamped link for this flow links the file and closes the
    // popover.
    band().applicationActivated();
    EXPECT_FALSE(band().linkPopover());
    EXPECT_EQ(storedLink(), QStringLiteral("https://www.figma.com/design/BandKey7"));
    ASSERT_TRUE(settled(band()));
}

TEST_F(FlowBandFigmaTest, OpenInFigmaOpensOnlyACanonicalHttpsAddress)
{
    // With no link, openInFigma opens nothing, and stored links with other schemes are refused
    // too.
    band().openInFigma();
    link(QStringLiteral("javascript:alert(1)"));
    band().openInFigma();
    link(QStringLiteral("file:///etc/passwd"));
    band().openInFigma();
    EXPECT_TRUE(opened.isEmpty());
    // An http link on the bare host is opened only in its canonical https form.
    link(QStringLiteral("http://figma.com/file/K9/Checkout?node-id=3-4&t=abc"));
    band().openInFigma();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.figma.com/design/K9?node-id=3-4")});
}

TEST_F(FlowBandFigmaTest, TheChipGoesAfterADropAndTheLinkIsAskedFor)
{
    // The archive is written in the background, and zipPath is set once it exists.
    band().exportFlow();
    ASSERT_TRUE(waitUntil([&] { return band().zipPath().has_value(); }));
    const QString zip = *band().zipPath();

    // A band built later (say after a restart) finds the archive with its time.
    FlowBandFigma& later = newBand();
    // load() finds an existing archive. exportedAt then takes the file's modification time, not
    // the clock.
    later.load();
    ASSERT_TRUE(waitUntil([&] { return later.zipPath().has_value(); }));
    EXPECT_EQ(later.zipPath(), zip);
    EXPECT_EQ(later.exportedAt(), QFileInfo(zip).lastModified());

    // Dropped while the user stays here: the archive goes, the empty popover follows.
    band().dismissFigmaChip();
    EXPECT_FALSE(band().zipPath());
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_FALSE(band().linkPopover());
    // The popover opens after a delay, not at once, and with empty text.
    ASSERT_TRUE(waitUntil([&] { return band().linkPopover(); }));
    EXPECT_EQ(band().linkText(), QString());
    band().dismissLinkPopover();

    // Dropped into Figma: the prompt waits for the user's return, within 180 s.
    for (const auto& [seconds, prompts] : {std::pair{179, true}, std::pair{180, false}}) {
        band().exportFlow();
        ASSERT_TRUE(waitUntil([&] { return band().zipPath().has_value(); }));
        active = false;
        band().dismissFigmaChip();
        ASSERT_TRUE(waitUntil([&] { return band().pendingLinkPrompt(); }));
        EXPECT_EQ(band().pendingLinkPromptAt(), clock);
        EXPECT_FALSE(band().linkPopover());
        active = true;
        const QDateTime dropped = clock;
        clock = clock.addSecs(seconds);
        band().applicationActivated();
        EXPECT_EQ(band().linkPopover(), prompts) << seconds << " s later";
        EXPECT_FALSE(band().pendingLinkPrompt());
        band().dismissLinkPopover();
        clock = dropped;
    }

    // A linked flow is asked nothing.
    link();
    band().exportFlow();
    ASSERT_TRUE(waitUntil([&] { return band().zipPath().has_value(); }));
    band().dismissFigmaChip();
    // The pause gives time for the delayed popover that an unlinked flow would get.
    QTest::qWait(100);
    EXPECT_FALSE(band().linkPopover());
    EXPECT_FALSE(band().pendingLinkPrompt());
}

TEST_F(FlowBandFigmaTest, ALaterNoteKeepsItsFullTime)
{
    // Notes last 300 ms here. The second note arrives 100 ms after the first and replaces it.
    band().setDelays(300, 20);
    band().showPublishNote(QStringLiteral("first"), false, PublishNoteAction::none);
    QTest::qWait(100);
    QElapsedTimer second;
    second.start();
    band().showPublishNote(QStringLiteral("second"), true, PublishNoteAction::openLinkPopover);
    ASSERT_TRUE(waitUntil([&] { return !band().note(); }));
    // The first note's timer runs out 200 ms in and must leave it (a coarse timer may fire 5 % early).
    EXPECT_GE(second.elapsed(), 285) << "the second note is shown its full time";
    // Tapping a note runs its action, here opening the link popover, and clears the note.
    band().showPublishNote(QStringLiteral("third"), true, PublishNoteAction::openLinkPopover);
    band().tapNote();
    EXPECT_TRUE(band().linkPopover());
    EXPECT_FALSE(band().note());
}

TEST_F(FlowBandFigmaTest, ABandScrolledAwayDropsOnlyAnIdleState)
{
    // of() hands out one band per folder and release drops it only when idle. find returns null
    // once it is dropped.
    FlowBandFigmaStates states(*library, services());
    const FlowSummary flow = FlowStore::summary(meta, kFolder);
    states.of(flow);
    states.release(kFolder);
    EXPECT_EQ(states.find(kFolder), nullptr);

    // A note, an open editor or a chip keeps it, with what it shows.
    FlowBandFigma& noted = states.of(flow);
    noted.showPublishNote(QStringLiteral("1 posted"), false, PublishNoteAction::none);
    states.release(kFolder);
    ASSERT_EQ(states.find(kFolder), &noted);
    noted.clearPublishNote();
    noted.editorOpened();
    states.release(kFolder);
    ASSERT_EQ(states.find(kFolder), &noted);
    noted.editorClosed();
    noted.exportFlow();
    ASSERT_TRUE(waitUntil([&] { return noted.zipPath().has_value(); }));
    states.release(kFolder);
    ASSERT_EQ(states.find(kFolder), &noted);

    // Made again, it finds an archive still in the folder.
    const QString zip = *noted.zipPath();
    // Dismissing the chip deletes the archive and later opens the popover. Both must be gone
    // before the band is idle enough to drop.
    noted.dismissFigmaChip();
    ASSERT_TRUE(waitUntil([&] { return noted.linkPopover(); }));
    noted.dismissLinkPopover();
    states.release(kFolder);
    EXPECT_EQ(states.find(kFolder), nullptr);
    // A file is put back at the archive path, and the band made anew by of() finds it on its own.
    ASSERT_TRUE(QFile(zip).open(QIODevice::WriteOnly));
    FlowBandFigma& again = states.of(flow);
    EXPECT_TRUE(waitUntil([&] { return again.zipPath().has_value(); }));
}
