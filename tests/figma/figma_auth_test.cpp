/*
 * Checks FigmaAuth against a test keychain: which keychain item it uses, that setToken trims the
 * token before writing and removes the item when the input is blank, that token() returns stored
 * non-empty UTF-8 text unchanged, and that a refused write or removal makes setToken return false.
 */
#include "figma/figma_auth.h"
#include "support/keychain_fixture.h"

using namespace zembra;

namespace {
class FigmaAuthTest : public test::KeychainFixture {
protected:
    // Bound to the fixture's keychain, so each test can seed and inspect the stored bytes
    // directly.
    FigmaAuth auth{keychain};
};
}  // namespace

// A default FigmaAuth's store names this service, and the token lives under the account "pat".
TEST(FigmaAuthItem, IsTheFigmaServiceUnderPat)
{
    EXPECT_EQ(FigmaAuth().store.service, "design.varek.tressenvale.figma");
    EXPECT_EQ(FigmaAuth::account(), "pat");
}

TEST_F(FigmaAuthTest, StoresTheTrimmedTokenAndForgetsOnBlank)
{
    EXPECT_FALSE(auth.token().has_value());
    // Surrounding spaces, tabs and newlines are trimmed before the bytes are stored.
    EXPECT_TRUE(auth.setToken(QStringLiteral(" \tfigd_abc \n")));
    EXPECT_EQ(keychain.data("pat"), QByteArray("figd_abc"));
    EXPECT_EQ(auth.token(), "figd_abc");

    // Input that is all whitespace removes the item and still counts as success.
    EXPECT_TRUE(auth.setToken(QStringLiteral(" \n\t ")));
    EXPECT_FALSE(keychain.data("pat").has_value());
    EXPECT_TRUE(auth.setToken(QString()));  // forgetting twice is harmless
}

TEST_F(FigmaAuthTest, ReadsOnlyNonEmptyUtf8AsIs)
{
    ASSERT_TRUE(keychain.set(" padded ", "pat"));
    EXPECT_EQ(auth.token(), " padded ");  // not trimmed on reading
    ASSERT_TRUE(keychain.set(QByteArray("\xff\xfe", 2), "pat"));
    EXPECT_FALSE(auth.token().has_value());
    ASSERT_TRUE(keychain.set("ü", "pat"));
    EXPECT_EQ(auth.token(), QStringLiteral("ü"));
}

TEST(FigmaAuthFailures, ARefusedWriteOrRemovalIsReported)
{
    FigmaAuth auth(KeychainStore(QStringLiteral("test.zembra.unused")));
    QByteArray written;
    // Both hooks take the place of the keychain calls and refuse; the writer keeps what it was
    // handed.
    auth.tokenWriter = [&](const QByteArray& token) {
        written = token;
        return false;
    };
    auth.tokenRemover = [] { return false; };
    EXPECT_FALSE(auth.setToken(QStringLiteral(" tok ")));
    // The writer saw "tok", so trimming happens before the write is attempted.
    EXPECT_EQ(written, "tok");
    EXPECT_FALSE(auth.setToken(QStringLiteral("  ")));
}
