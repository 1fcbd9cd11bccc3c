#include "gallery/gallery_search_index.h"
#include "gallery/search_query.h"
#include "gallery/substring_search.h"

#include <gtest/gtest.h>

using namespace zembra;

TEST(SearchQuery, TrimsSpacesAndTabsAndLowerCasesByUnicodeRules)
{
    struct Case {
        QString text;
        QString query;
    };
    const std::vector<Case> cases = {
        {"   ", ""},
        {"\t Card \t", "card"},
        {"CAFÉ", "café"},
        {"ÉLÉPHANT Ça", "éléphant ça"},
        {"ΣΟΦΊΑ", "σοφία"},
        {"카페 찾기", "카페 찾기"},
        {QStringLiteral("\u00A0\u2003Straße\u3000"), "straße"},  // no-break, em and ideographic spaces
        {"\nline\n", "\nline\n"},  // line breaks are not trimmed
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchQuery::make(c.text), c.query) << c.text.toStdString();
}

TEST(SearchIndexEntry, FindsScreensWhoseTextHoldsTheNeedle)
{
    const auto entry = GallerySearchIndex::Entry::make({{"01.png", "your cart"},
                                                        {"02.png", "card number card"},
                                                        {"03.png", "créer un compte"},
                                                        {"04.png", "카페 찾기"},
                                                        {"05.png", ""},
                                                        {"06.png", "scar"}});
    struct Case {
        const char* query;
        std::vector<int> screens;
    };
    const std::vector<Case> cases = {
        {"car", {0, 1, 5}},       // inside words, once per screen
        {"card", {1}},
        {"cart", {0}},
        {"créer", {2}},
        {"creer", {}},            // no accent folding
        {"페", {3}},
        {"카페 찾", {3}},
        {"d n", {1}},
        {"cartcard", {}},         // never across two screens
        {"scar", {5}},
    };
    for (const Case& c : cases) {
        const QByteArray needle = QString::fromUtf8(c.query).toUtf8();
        EXPECT_EQ(entry->find(needle), c.screens) << c.query;
    }
    EXPECT_EQ(entry->findAmong("car", {1, 2, 5}), (std::vector<int>{1, 5}));
}

TEST(SubstringSearch, AgreesWithAPlainSearchAtEveryPosition)
{
    // Needles at every offset around the 16-byte blocks, near misses, and the very end.
    QByteArray hay;
    for (int i = 0; i < 70; ++i)
        hay += char('a' + (i * 7) % 26);
    hay += "caf\xc3\xa9 x";
    const std::vector<QByteArray> needles = {"a", "ah", "hov", "zgn", "caf\xc3\xa9", "\xc3\xa9 x", "x", "xx",
                                             "ahovcjqxelszgnubipwdkryfmtahov", hay.right(17), hay, hay + "!"};
    for (const QByteArray& needle : needles) {
        for (qsizetype from = 0; from <= hay.size(); from += 5) {
            const QByteArray part = hay.mid(from);
            const qsizetype expected = part.indexOf(needle);
            const char* found = findSubstring(part.constData(), static_cast<size_t>(part.size()), needle.constData(),
                                              static_cast<size_t>(needle.size()));
            EXPECT_EQ(found ? found - part.constData() : -1, expected) << needle.constData() << " from " << from;
        }
    }
}
