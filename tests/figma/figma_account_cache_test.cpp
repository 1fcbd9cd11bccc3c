/*
 * Tests two caches against a local test server. The account cache looks up the signed-in account
 * with the token stored in the keychain and then has the avatar cache fetch its picture; the
 * avatar cache is also tested on its own. The account fixture builds a fresh API client from the
 * current token through a factory and shares one HTTP session and avatar cache with it. Loads
 * complete asynchronously, so tests poll with waitUntil or give stray requests time with qWait
 * before they assert. No request is made until a test stores a token.
 */
#include "figma/figma_account_cache.h"
#include "figma/figma_api.h"
#include "figma/figma_avatar_cache.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"
#include "support/keychain_fixture.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace zembra;
using namespace zembra::test;

namespace {

// A noisy pattern makes the PNG compress poorly, which pushes the 120-pixel image past the
// 4096-byte cap that the bounding test asserts. Plain images stay small.
QByteArray png(int size, bool noisy = false)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    if (noisy) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x ^ y) % 256));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Starts from the given limits, or the defaults, and changes only whether plain HTTP is allowed.
FigmaAvatarCache::Limits plainHttp(FigmaAvatarCache::Limits limits = {})
{
    limits.httpsOnly = false;  // the local server speaks plain HTTP
    return limits;
}

class FigmaAccountCacheTest : public KeychainFixture {
protected:
    void SetUp() override
    {
        KeychainFixture::SetUp();
        // Only "tok-1" is accepted. The account's picture URL points back at the same server, so
        // the avatar download is recorded there too.
        server.setAcceptedToken(QStringLiteral("tok-1"));
        server.setResource("/avatars/ada.png", png(8), "image/png");
        server.setAccount({{"id", "7"}, {"handle", "Ada"}, {"img_url", server.url("/avatars/ada.png")}});
    }

    // Counts account lookups, which shows whether concurrent or repeated loads reached the server.
    qsizetype meRequests() const { return server.requests("GET", "/v1/me").size(); }

    FigmaTestServer server;
    HttpSession session;
    FigmaAvatarCache avatars{session, plainHttp()};
    // The factory receives the token for each load, which lets a later load ask with a token
    // changed after an earlier one.
    FigmaAccountCache cache{FigmaAuth(keychain),
                            [this](const QString& token) {
                                return std::make_unique<FigmaAPI>(token, session, server.baseUrl());
                            },
                            avatars};
};

}  // namespace

TEST_F(FigmaAccountCacheTest, WithoutATokenNothingIsAsked)
{
    // With no stored token, ensureLoaded does not even mark the cache as loading.
    cache.ensureLoaded();
    EXPECT_FALSE(cache.isLoading());
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(cache.account().has_value());
}

TEST_F(FigmaAccountCacheTest, ConcurrentCallsAskOnceThenTheAccountAndAvatarStay)
{
    ASSERT_TRUE(FigmaAuth(keychain).setToken("tok-1"));
    QSignalSpy changed(&cache, &FigmaAccountCache::accountChanged);
    // Ten calls made while one load runs lead to one account request, one avatar download and one
    // accountChanged signal.
    for (int i = 0; i < 10; ++i)
        cache.ensureLoaded();
    EXPECT_TRUE(cache.isLoading());
    // The avatar arrives last, so waiting for it covers the account, the picture and the cleared
    // loading flag.
    ASSERT_TRUE(waitUntil([&] { return cache.avatar().has_value(); }));
    EXPECT_EQ(cache.account()->handle, "Ada");
    EXPECT_EQ(cache.avatar()->size(), QSize(8, 8));
    EXPECT_FALSE(cache.isLoading());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(meRequests(), 1);
    EXPECT_EQ(server.requests("GET", "/avatars/ada.png").size(), 1);
    // Never sent to the avatar host: the token belongs to the API alone.
    EXPECT_FALSE(server.requests("GET", "/avatars/ada.png").front().header("X-Figma-Token").has_value());

    // Once the account is held, more calls send nothing, and 50 ms later there is still one
    // lookup.
    cache.ensureLoaded();
    QTest::qWait(50);
    EXPECT_EQ(meRequests(), 1);
}

TEST_F(FigmaAccountCacheTest, ARefusedTokenIsAskedAgainNextTime)
{
    // The server accepts only "tok-1", so this token is refused.
    ASSERT_TRUE(FigmaAuth(keychain).setToken("tok-wrong"));
    QSignalSpy changed(&cache, &FigmaAccountCache::accountChanged);
    cache.ensureLoaded();
    ASSERT_TRUE(waitUntil([&] { return !cache.isLoading(); }));
    EXPECT_FALSE(cache.account().has_value());
    EXPECT_EQ(changed.count(), 1);  // observers see the (empty) outcome
    // A refusal is not cached: the next call asks again, which makes two lookups.
    cache.ensureLoaded();
    ASSERT_TRUE(waitUntil([&] { return !cache.isLoading(); }));
    EXPECT_EQ(meRequests(), 2);
}

TEST_F(FigmaAccountCacheTest, ResetDropsTheAccountItsAvatarAndALoadUnderWay)
{
    ASSERT_TRUE(FigmaAuth(keychain).setToken("tok-1"));
    cache.ensureLoaded();
    ASSERT_TRUE(waitUntil([&] { return cache.avatar().has_value(); }));

    // reset also removes the avatar from the shared avatar cache, not only from the account cache.
    cache.reset();
    EXPECT_FALSE(cache.account().has_value());
    EXPECT_FALSE(cache.avatar().has_value());
    EXPECT_FALSE(avatars.image(server.url("/avatars/ada.png")).has_value());

    // A load that was running when the token changed must not bring the old account back.
    cache.ensureLoaded();
    // The load must still be running here for the following reset to test abandoning it.
    ASSERT_TRUE(cache.isLoading());
    cache.reset();
    EXPECT_FALSE(cache.isLoading());
    // Three requests means the two from the first load (the account and its avatar) plus the
    // account lookup of the abandoned load. The wait then lets that reply arrive and be ignored.
    ASSERT_TRUE(server.waitForRequests(3));
    QTest::qWait(150);
    EXPECT_FALSE(cache.account().has_value());

    // The next load asks with the new token.
    ASSERT_TRUE(FigmaAuth(keychain).setToken("tok-2"));
    server.setAcceptedToken(QStringLiteral("tok-2"));
    cache.ensureLoaded();
    ASSERT_TRUE(waitUntil([&] { return cache.account().has_value(); }));
    // The last account lookup carried the new token, so the abandoned load's client was not
    // reused.
    EXPECT_EQ(server.requests("GET", "/v1/me").last().header("X-Figma-Token"), QByteArray("tok-2"));
}

namespace {

// The avatar cache alone, with one local server and session per test.
class FigmaAvatarCacheTest : public ::testing::Test {
protected:
    QString url(const QString& path) const { return server.url(path); }
    qsizetype downloads(const QString& path) const { return server.requests("GET", path).size(); }

    FigmaTestServer server;
    HttpSession session;
};

}  // namespace

TEST_F(FigmaAvatarCacheTest, OnlyHttpsIsFetchedByDefault)
{
    server.setResource("/a.png", png(4), "image/png");
    // With default limits only https is fetched, so the server's http URL, a file URL, a malformed
    // URL and plain text are all refused without being put in flight.
    FigmaAvatarCache strict(session);
    for (const QString& u : {url("/a.png"), QStringLiteral("file:///etc/hosts"), QStringLiteral("http://[bad"),
                             QStringLiteral("not a url")}) {
        strict.ensureLoaded(u);
        EXPECT_FALSE(strict.isInFlight(u)) << u.toStdString();
    }
    // Allowing plain HTTP still refuses a file URL, and an absent URL is ignored. In all, the
    // server saw no request.
    FigmaAvatarCache lax(session, plainHttp());
    lax.ensureLoaded(QStringLiteral("file:///etc/hosts"));
    EXPECT_FALSE(lax.isInFlight(QStringLiteral("file:///etc/hosts")));
    lax.ensureLoaded(std::nullopt);
    QTest::qWait(50);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FigmaAvatarCacheTest, OneDownloadPerUrlTextAndErrorPagesAreNotKept)
{
    server.setResource("/a.png", png(4), "image/png");
    FigmaAvatarCache cache(session, plainHttp());
    // The two URLs differ only in their query, so they are separate entries and download the same
    // path twice. The repeated call for the first one adds nothing.
    const QString one = url("/a.png?s=1");
    const QString two = url("/a.png?s=2");
    cache.ensureLoaded(one);
    cache.ensureLoaded(one);
    cache.ensureLoaded(two);
    EXPECT_TRUE(cache.isInFlight(one));
    ASSERT_TRUE(waitUntil([&] { return cache.count() == 2; }));
    EXPECT_EQ(downloads("/a.png"), 2);
    EXPECT_FALSE(cache.isInFlight(one));

    // The 404 reply with an HTML body leaves no image and is not remembered as a failure, so the
    // second call downloads again.
    server.script("GET", "/missing.png", ScriptedReply::withStatus(404, "<html>Not found</html>"), -1);
    const QString missing = url("/missing.png");
    cache.ensureLoaded(missing);
    ASSERT_TRUE(waitUntil([&] { return !cache.isInFlight(missing); }));
    EXPECT_FALSE(cache.image(missing).has_value());
    cache.ensureLoaded(missing);
    ASSERT_TRUE(waitUntil([&] { return !cache.isInFlight(missing); }));
    EXPECT_EQ(downloads("/missing.png"), 2);
}

TEST_F(FigmaAvatarCacheTest, BodiesAreCappedAndTheCacheIsBounded)
{
    const QByteArray big = png(120, true);
    ASSERT_GT(big.size(), 4096);
    server.setResource("/big.png", big, "image/png");
    server.setResource("/1.png", png(1), "image/png");
    server.setResource("/2.png", png(2), "image/png");
    server.setResource("/3.png", png(3), "image/png");
    FigmaAvatarCache::Limits limits = plainHttp();
    // The body is capped at 4096 bytes and the cache at two images. The noisy PNG is larger than
    // the cap, so it is refused.
    limits.maxBodyBytes = 4096;
    limits.maxImages = 2;
    FigmaAvatarCache cache(session, limits);

    cache.ensureLoaded(url("/big.png"));
    ASSERT_TRUE(waitUntil([&] { return !cache.isInFlight(url("/big.png")); }));
    EXPECT_FALSE(cache.image(url("/big.png")).has_value());

    for (const char* path : {"/1.png", "/2.png", "/3.png"}) {
        cache.ensureLoaded(url(path));
        ASSERT_TRUE(waitUntil([&] { return !cache.isInFlight(url(path)); }));
    }
    // Three loads go into two slots, and the first loaded is evicted, leaving 2.png and 3.png.
    EXPECT_EQ(cache.count(), 2);
    EXPECT_FALSE(cache.image(url("/1.png")).has_value());  // the oldest left first
    EXPECT_EQ(cache.image(url("/3.png"))->size(), QSize(3, 3));
}

// An avatar that claims a huge canvas from a few bytes is refused, and decoding avatars leaves
// the program's own limit on image sizes as it was: a large screen still opens afterwards.
TEST_F(FigmaAvatarCacheTest, AHugeCanvasIsRefusedAndLargeScreensStillOpenAfterwards)
{
    QByteArray huge = png(2);
    // The header's width and height (bytes 16 to 23): 20000 × 20000, from a file of a few bytes.
    const uchar side[4] = {0x00, 0x00, 0x4e, 0x20};
    // The same four bytes overwrite both the width and the height, so a file of a few bytes claims
    // a huge canvas.
    huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
    huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
    server.setResource("/huge.png", huge, "image/png");
    server.setResource("/a.png", png(4), "image/png");
    // The program-wide decoder allocation limit is recorded first, so the test can check that
    // decoding avatars leaves it unchanged.
    const int limit = QImageReader::allocationLimit();
    FigmaAvatarCache cache(session, plainHttp());
    for (const char* path : {"/huge.png", "/a.png"}) {
        cache.ensureLoaded(url(path));
        ASSERT_TRUE(waitUntil([&] { return !cache.isInFlight(url(path)); }));
    }
    // The huge canvas is refused, and a normal avatar loaded right after still decodes.
    EXPECT_FALSE(cache.image(url("/huge.png")).has_value());
    EXPECT_EQ(cache.image(url("/a.png"))->size(), QSize(4, 4));

    EXPECT_EQ(QImageReader::allocationLimit(), limit);
    QTemporaryDir dir;
    const QString still = dir.filePath(QStringLiteral("tall.png"));
    // At 4 bytes per pixel, 2400 × 5200 needs 49,920,000 bytes. Reading it back checks that no
    // tighter limit was left in place.
    QImage tall(2400, 5200, QImage::Format_ARGB32);
    tall.fill(Qt::white);
    ASSERT_TRUE(tall.save(still));
    EXPECT_FALSE(QImageReader(still).read().isNull()) << "a full-page screenshot of 50 MB still decodes";
}
