/*
 * Tests FigmaSyncCancellation, which lets a worker thread run code on the main thread through
 * callOnMainThread, rethrows that code's errors in the worker, and ends waiting calls and guarded
 * requests when cancel() is called. It is built with a QObject whose thread carries the queued
 * calls, and those calls run only while that thread processes events. After cancel(), a queued
 * call never runs, the waiting worker gets a FigmaSyncError of kind cancelled, later calls throw,
 * and later guarded requests are already finished.
 */
#include "figma/figma_sync_cancellation.h"
#include "figma/figma_sync_error.h"
#include "platform/http_session.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace zembra;
using namespace zembra::test;

namespace {

// What a worker's main-thread call ended with.
enum class Outcome { pending, ran, cancelled, otherError };

}  // namespace

TEST(FigmaSyncCancellation, AMainThreadCallNotYetTakenUpIsDroppedForGood)
{
    QObject mainThread;
    auto cancellation = std::make_shared<FigmaSyncCancellation>(&mainThread);
    // Both are written by the worker and read by the main thread, hence atomic.
    std::atomic<int> runs{0};
    std::atomic<Outcome> outcome{Outcome::pending};

    std::thread worker([&] {
        try {
            cancellation->callOnMainThread([&] { ++runs; });
            outcome = Outcome::ran;
        } catch (const FigmaSyncError& e) {
            outcome = e.kind() == FigmaSyncError::Kind::cancelled ? Outcome::cancelled : Outcome::otherError;
        } catch (...) {
            outcome = Outcome::otherError;
        }
    });
    // The main thread does not turn its event loop here: the call waits, queued.
    QThread::msleep(50);
    // After 50 ms the worker is still blocked inside callOnMainThread, because nothing has run the
    // queued call.
    EXPECT_EQ(outcome.load(), Outcome::pending);
    EXPECT_EQ(runs.load(), 0);
    // Cancelling from the main thread must release the blocked worker; without it, join would wait
    // for good.
    cancellation->cancel();
    worker.join();
    EXPECT_EQ(outcome.load(), Outcome::cancelled);

    // The queued call reaches the main thread later and still does nothing.
    QCoreApplication::sendPostedEvents(&mainThread);
    EXPECT_EQ(runs.load(), 0);

    // Nothing more starts once cancelled.
    EXPECT_THROW(cancellation->callOnMainThread([&] { ++runs; }), FigmaSyncError);
    EXPECT_EQ(runs.load(), 0);
}

TEST(FigmaSyncCancellation, AMainThreadCallRunsThereAndPassesItsErrorBack)
{
    QObject mainThread;
    auto cancellation = std::make_shared<FigmaSyncCancellation>(&mainThread);
    // ranOn and error are written by the worker and read only after join, which orders the
    // accesses.
    QThread* ranOn = nullptr;
    std::atomic<bool> done{false};
    std::optional<std::string> error;

    std::thread worker([&] {
        cancellation->callOnMainThread([&] { ranOn = QThread::currentThread(); });
        try {
            cancellation->callOnMainThread([] { throw std::runtime_error("disk full"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        done = true;
    });
    // The worker's calls run while the main thread sits in waitUntil, so that wait has to process
    // events.
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, qApp->thread());
    // An exception thrown on the main thread reaches the worker as the same type, with its message
    // intact.
    EXPECT_EQ(error, "disk full");
}

TEST(FigmaSyncCancellation, AStalledRequestEndsAsCancelledTheMomentTheRunIs)
{
    FigmaTestServer server;
    // The stalled reply never answers, so only the cancel can end the request.
    server.script("GET", "/slow", ScriptedReply::stall());
    HttpSession session;
    HttpSession::Request request;
    request.url = QUrl(server.url("/slow"));
    QObject mainThread;
    auto cancellation = std::make_shared<FigmaSyncCancellation>(&mainThread);

    const QFuture<HttpSession::Response> guarded = cancellation->guard(session.send(request));
    // Waiting for the request to reach the server makes the cancel hit a request in flight, not
    // one that is still queued.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(guarded.isFinished());

    cancellation->cancel();

    // The guarded future finishes as soon as cancel() returns, without any turn of the event loop.
    ASSERT_TRUE(guarded.isFinished());
    const std::optional<TransportError> error = awaitError<TransportError>(guarded);
    ASSERT_TRUE(error.has_value());
    // The guarded future fails with a TransportError of kind cancelled, not with a FigmaSyncError.
    EXPECT_EQ(error->kind(), TransportError::Kind::cancelled);
    // A request made after the cancel is not waited for either.
    EXPECT_TRUE(cancellation->guard(session.send(request)).isFinished());
}
