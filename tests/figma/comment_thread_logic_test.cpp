/*
 * Tests the pure functions that relate local screen comments ("pins") to threads pulled from the
 * remote file. They cover finding a pin's thread by its posted id, deciding whether a pin is
 * locked against editing, choosing which remote threads draw as pins of their own, and counting
 * all pins. The helpers build unresolved threads placed at 0.5, 0.5 with a chosen number of
 * replies, so each case changes only the field it is about. Thread order matters throughout:
 * lookups take the first match, and remote pins keep input order.
 */
#include "figma/comment_thread_logic.h"

#include <gtest/gtest.h>

using namespace zembra;
namespace logic = zembra::CommentThreadLogic;

namespace {

// The text repeats the id. The posted id is set only for a pin that was sent, and a pin without
// one is treated as never posted.
ScreenComment pin(const QString& id, std::optional<QString> postedId = std::nullopt)
{
    ScreenComment c;
    c.id = id;
    c.text = id;
    c.postedId = std::move(postedId);
    return c;
}

// Passing nullopt for x or y makes the thread unplaced. Reply ids are the root id plus an index,
// for example "90" and "91" for root "9" with two replies.
FigmaThread thread(const QString& rootId, int replies = 0, bool resolved = false, std::optional<double> x = 0.5,
                   std::optional<double> y = 0.5)
{
    FigmaThread t;
    t.rootId = rootId;
    t.x = x;
    t.y = y;
    t.text = QStringLiteral("root ") + rootId;
    t.resolved = resolved;
    for (int i = 0; i < replies; ++i) {
        FigmaReply r;
        r.id = rootId + QString::number(i);
        t.replies.push_back(r);
    }
    return t;
}

// Returns root ids in thread order, so tests can assert the order of the results as well as their
// members.
QStringList roots(const std::vector<FigmaThread>& threads)
{
    QStringList ids;
    for (const FigmaThread& t : threads)
        ids << t.rootId;
    return ids;
}

}  // namespace

TEST(CommentThreadLogic, APinFindsTheFirstThreadRootedAtItsPostedComment)
{
    // "42" appears twice, with one reply and then with none, so the reply count shows which one
    // was found. "420" checks that a shorter id does not match by prefix.
    std::vector<FigmaThread> threads{thread("9"), thread("42", 1), thread("42", 0), thread("420", 3)};
    threads[2].text = QStringLiteral("second with the same root");

    // Each message explains why that pin finds no thread.
    EXPECT_FALSE(logic::thread(pin("a"), threads)) << "never posted";
    EXPECT_FALSE(logic::thread(pin("a", "7"), threads)) << "thread not pulled yet";
    EXPECT_FALSE(logic::thread(pin("a", "4"), threads)) << "ids compare whole, no prefix match";
    EXPECT_FALSE(logic::thread(pin("a", " 42"), threads)) << "no trimming";
    const auto found = logic::thread(pin("a", "42"), threads);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->replies.size(), 1u) << "the first of two threads with one root wins";
}

TEST(CommentThreadLogic, EditLockFollowsTheRepliesOfThePinsFirstThread)
{
    struct Case {
        const char* name;
        ScreenComment pin;
        std::vector<FigmaThread> threads;
        bool locked;
    };
    // The lock depends only on whether the first thread rooted at the pin's posted id has any
    // reply. Resolved state and placement are ignored, and a pin that was never posted is never
    // locked.
    const Case cases[] = {
        {"never posted, whatever the threads", pin("a"), {thread("1", 2)}, false},
        {"posted, thread not pulled", pin("a", "1"), {thread("2", 2)}, false},
        {"posted, thread without reply", pin("a", "1"), {thread("1")}, false},
        {"posted, one reply", pin("a", "1"), {thread("1", 1)}, true},
        {"resolved thread with replies still locks", pin("a", "1"), {thread("1", 1, true)}, true},
        {"unplaced thread with replies still locks", pin("a", "1"),
         {thread("1", 1, false, std::nullopt, std::nullopt)}, true},
        {"first of two same-root threads decides (none)", pin("a", "1"), {thread("1", 0), thread("1", 4)}, false},
        {"first of two same-root threads decides (some)", pin("a", "1"), {thread("1", 4), thread("1", 0)}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(logic::isEditLocked(c.pin, c.threads), c.locked) << c.name;

    // Removing the reply from the pulled threads unlocks the pin again.
    std::vector<FigmaThread> threads{thread("1", 1)};
    // The lock is recomputed from the threads on each call, so clearing the replies below unlocks
    // the pin without any other step.
    ASSERT_TRUE(logic::isEditLocked(pin("a", "1"), threads));
    threads[0].replies.clear();
    EXPECT_FALSE(logic::isEditLocked(pin("a", "1"), threads));
}

TEST(CommentThreadLogic, RemotePinsArePlacedThreadsOfNoLocalPinInInputOrder)
{
    const std::vector<FigmaThread> threads{
        thread("5"),                                       // plain
        thread("1"),                                       // root of a local pin
        thread("6", 0, true),                              // resolved
        thread("7", 0, false, 0.2, std::nullopt),          // x without y
        thread("8", 0, false, std::nullopt, 0.2),          // y without x
        thread("3"),                                       // plain, kept after "5"
        thread("3", 2, true),                              // same root, dropped by its own fields
    };
    // These are the root ids of threads that already belong to local pins, so they are never drawn
    // again as remote pins.
    const QSet<QString> local{QStringLiteral("1")};

    // Without resolved threads, only placed, unresolved, non-local threads remain: "5" and the
    // first "3". With resolved threads included, "6" and both "3" threads appear, because threads
    // with the same root are not merged. "7" and "8" are dropped in both cases because a pin needs
    // both x and y.
    EXPECT_EQ(roots(logic::remotePins(threads, local, false)), (QStringList{"5", "3"}));
    EXPECT_EQ(roots(logic::remotePins(threads, local, true)), (QStringList{"5", "6", "3", "3"}));
    EXPECT_TRUE(logic::remotePins({}, local, false).empty());
}

TEST(CommentThreadLogic, PinCountIsLocalPinsPlusDrawableRemoteThreads)
{
    EXPECT_EQ(logic::pinCount({}, {}), 0);

    // Three pins, two posted; five threads: the two roots, one resolved, one unplaced, one plain.
    const std::vector<ScreenComment> pins{pin("a", "10"), pin("b"), pin("c", "11")};
    // Threads 10 and 11 belong to pins a and c, 12 is resolved, and 13 has no x. That leaves only
    // 14 as a remote pin, so the count is 3 + 1 = 4.
    const std::vector<FigmaThread> threads{thread("10", 2), thread("11"), thread("12", 0, true),
                                           thread("13", 0, false, std::nullopt, 0.4), thread("14")};
    EXPECT_EQ(logic::pinCount(pins, threads), 4);
    // A pin's own thread counts once, as the pin, even when its place is missing or it is resolved.
    EXPECT_EQ(logic::pinCount({pin("a", "10")}, {thread("10", 0, true)}), 1);
    EXPECT_EQ(logic::pinCount({}, threads), 3) << "with no local pins both roots draw as remote pins";
}
