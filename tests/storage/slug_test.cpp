#include "storage/flow_store.h"
#include "storage/slug.h"

#include <gtest/gtest.h>

#include <limits>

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

// Every name the store derives from a leaf (unique "-N", then the quarantine name of its
// deletion) must fit the 255-byte limit of a file name, counted in UTF-8.
TEST(Slug, LeavesRoomForEverySuffixTheStoreAdds)
{
    const QString longName(400, QLatin1Char('a'));
    const QString slug = Slug::make(longName);
    EXPECT_FALSE(slug.isEmpty());
    // A slug with the largest "-N" still leaves the quarantine its room.
    const QString worst = slug + "-" + QString::number(std::numeric_limits<qint64>::max());
    EXPECT_LE(worst.toUtf8().size() + 47, 255);
    // Leaves that are no slugs (folders of an imported archive) are shortened by bytes, whole
    // characters only.
    const QString bases[] = {slug, QString(300, QChar(0x00E9)), QString(100, QChar(0x6587)),
                             QString::fromUcs4(U"\U0001F680").repeated(100)};
    for (const QString& base : bases) {
        QSet<QString> taken;
        for (int n = 0; n < 12; ++n) {
            const QString leaf = Slug::uniqueFolderName(base, taken);
            EXPECT_FALSE(taken.contains(leaf));
            taken.insert(leaf);
            EXPECT_TRUE(leaf.isValidUtf16());
            EXPECT_LE(leaf.toUtf8().size(), Slug::maxLeafBytes);
            EXPECT_LE(FlowStore::quarantineLeaf(leaf).toUtf8().size(), 255);
        }
    }
    EXPECT_EQ(Slug::make(QString(10, QLatin1Char('a')) + QString(300, QLatin1Char(' ')) + "b"), "aaaaaaaaaa-b");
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
