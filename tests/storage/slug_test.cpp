#include "storage/flow_store.h"
#include "storage/slug.h"

#include <gtest/gtest.h>

using namespace zembra;

TEST(Slug, MakeTable)
{
    const struct {
        QString name;
        QString slug;
    } cases[] = {
        {QStringLiteral("Sign Up"), QStringLiteral("sign-up")},
        {QStringLiteral("  Hello, World!  "), QStringLiteral("hello-world")},
        {QStringLiteral("Café Crème"), QStringLiteral("caf-cr-me")},
        {QStringLiteral("Photo Editor 2"), QStringLiteral("photo-editor-2")},
        {QStringLiteral("a--b"), QStringLiteral("a-b")},
        {QStringLiteral("A/B"), QStringLiteral("a-b")},
        {QStringLiteral("ÉCOLE"), QStringLiteral("cole")},
        {QStringLiteral("2024"), QStringLiteral("2024")},
        {QStringLiteral("e\u0301"), QStringLiteral("untitled")},        // one cluster, not ASCII
        {QStringLiteral("xe\u0301y"), QStringLiteral("x-y")},            // the accent never survives alone
        {QStringLiteral("a\r\nb"), QStringLiteral("a-b")},               // CRLF is one character
        {QStringLiteral("写真"), QStringLiteral("untitled")},
        {QStringLiteral("---"), QStringLiteral("untitled")},
        {QString(), QStringLiteral("untitled")},
        {QStringLiteral("Go 🚀 now"), QStringLiteral("go-now")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Slug::make(c.name), c.slug) << c.name.toStdString();
}

TEST(Slug, UniqueFolderNameSkipsEveryTakenEntry)
{
    EXPECT_EQ(Slug::uniqueFolderName("login", {"login", "login-2"}), "login-3");
    EXPECT_EQ(Slug::uniqueFolderName("login", {".login", "signup"}), "login");
    EXPECT_EQ(Slug::uniqueFolderName("login", {}), "login");
    // Exact, case-sensitive membership.
    EXPECT_EQ(Slug::uniqueFolderName("login", {"Login"}), "login");
    EXPECT_EQ(Slug::uniqueFolderName("login", {"login", "login-3"}), "login-2");
}

TEST(FlowStoreNaming, RelativeParentTable)
{
    const struct {
        std::optional<QString> app;
        std::optional<QString> category;
        QString expected;
    } cases[] = {
        {QStringLiteral("Photo Editor"), QStringLiteral("Sign Up"), "photo-editor/sign-up"},
        {std::nullopt, std::nullopt, "uncategorized/uncategorized"},
        {QStringLiteral("Maps"), QString(), "maps/uncategorized"},
        {QString(), QStringLiteral("Onboarding"), "uncategorized/onboarding"},
        {QStringLiteral(" "), std::nullopt, "untitled/uncategorized"},  // spaces are not empty
        {QStringLiteral("Maps"), QStringLiteral("  "), "maps/untitled"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FlowStore::relativeParent(c.app, c.category), c.expected) << c.expected.toStdString();
}
