/*
 * Runs HttpSession against local scripted servers. A request still in flight when its session is
 * destroyed ends its future with a cancelled TransportError. A redirect to a different origin
 * fails the call before the other server receives anything.
 */
#include "figma/figma_api.h"
#include "platform/http_session.h"
#include "platform/transport_error.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"

#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

TEST(HttpSession, DestroyingTheSessionEndsItsRequests)
{
    FigmaTestServer server;
    // The stalled reply never answers, so only the session's destruction can finish the future.
    server.script("GET", "/slow", ScriptedReply::stall());
    QFuture<HttpSession::Response> future;
    {
        HttpSession session;
        HttpSession::Request request;
        request.url = QUrl(server.url("/slow"));
        future = session.send(request);
        // Waiting until the server has seen the request makes the session end while the request is
        // in flight, not before it is sent.
        ASSERT_TRUE(server.waitForRequests(1));
    }
    ASSERT_TRUE(waitFor(future, 2000));
    const auto error = awaitError<TransportError>(future);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), TransportError::Kind::cancelled);
}

TEST(HttpSession, TheTokenNeverFollowsARedirectToAnotherOrigin)
{
    FigmaTestServer api;
    FigmaTestServer elsewhere;
    ScriptedReply redirect = ScriptedReply::withStatus(302);
    redirect.headers.append({QByteArray("Location"), elsewhere.url("/v1/me").toUtf8()});
    api.script("GET", "/v1/me", redirect);

    HttpSession session;
    const FigmaAPI client(QStringLiteral("tok-secret"), session, api.baseUrl());
    const auto error = awaitError<TransportError>(client.me());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), TransportError::Kind::failed);
    // The second server saw no requests, so the redirect was never followed and the token never
    // reached it.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}
