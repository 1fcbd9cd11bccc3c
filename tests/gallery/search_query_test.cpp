/*
 * Checks the search pieces against plain answers. SearchQuery::make normalises typed text, and
 * GallerySearchIndex::Entry matches UTF-8 needles against each screen's text, either over all
 * screens or over a given subset. findSubstring is compared with QByteArray::indexOf at many start
 * offsets.
 */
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
    // Trimming removes Unicode space characters from both ends but keeps line breaks. Lower-casing
    // leaves ß as it is instead of expanding it.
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
    // Hit numbers are positions in this list: 0 for 01.png through 5 for 06.png.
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
        {"c", {0, 1, 2, 5}},      // one byte: answered from the bytes each screen holds
        {"y", {0}},
        {"z", {}},
        {"rac", {}},              // every byte there, never in this order
        {"찾", {3}},
    };
    // A result may be empty-handed when nothing matches, so list turns it into an empty vector and
    // both forms compare alike.
    const auto list = [](const GallerySearchIndex::Entry::Hits& hits) { return hits ? *hits : std::vector<int>{}; };
    for (const Case& c : cases) {
        // The entry searches UTF-8 bytes, so each query goes in as its UTF-8 encoding.
        const QByteArray needle = QString::fromUtf8(c.query).toUtf8();
        EXPECT_EQ(list(entry->find(needle)), c.screens) << c.query;
        std::vector<int> among = c.screens;
        // Searching all screens but 1 must give the full answer with 1 left out.
        std::erase(among, 1);
        EXPECT_EQ(list(entry->findAmong(needle, {0, 2, 3, 4, 5})), among) << c.query << " among all but the second";
    }
    // Among {1, 2, 5}, the text of screen 2 lacks "car", which leaves 1 and 5.
    EXPECT_EQ(list(entry->findAmong("car", {1, 2, 5})), (std::vector<int>{1, 5}));
    const auto every = GallerySearchIndex::Entry::make({{"01.png", "a cart"}, {"02.png", "card"}});
    // When every screen matches, the test expects the entry's own all list back rather than a
    // fresh copy.
    EXPECT_EQ(every->find("car"), every->all) << "a needle every screen holds shares one list";
    EXPECT_EQ(every->findAmong("a", {0, 1}), every->all);
}

// Past 32 screens a flow's pairs are kept in blocks: every block must answer for its own
// screens, and no pair may join the end of one screen to the start of the next.
TEST(SearchIndexEntry, AgreesWithAPlainLookOverManyScreens)
{
    std::map<QString, QString> texts;
    std::vector<QByteArray> plain;
    const QStringList pieces = {"ab", "ba", "é", "카페", " ", "c", "aé"};
    for (int s = 0; s < 70; ++s) {
        QString text;
        // Screen s holds s % 9 pieces, so every ninth screen is empty. Multi-byte pieces land next
        // to ASCII ones, so queries such as "éa" cross piece edges.
        for (int k = 0; k < s % 9; ++k)
            text += pieces.at((s * 7 + k * 3) % pieces.size());
        // Two-digit, zero-padded names keep the map's order equal to s, so plain[s] lines up with
        // screen s.
        const QString file = QStringLiteral("%1.png").arg(s, 2, 10, QLatin1Char('0'));
        texts[file] = text;
    }
    for (const auto& [file, text] : texts)
        plain.push_back(text.toUtf8());
    const auto entry = GallerySearchIndex::Entry::make(texts);
    std::vector<int> odd;
    for (int s = 1; s < 70; s += 2)
        odd.push_back(s);
    for (const char* query : {"a", "ab", "ba", "bab", "aé", "éa", "é", "카", "카페", "페a", " c", "cb", "abab", "ca"}) {
        const QByteArray needle(query);
        std::vector<int> want;
        std::vector<int> wantOdd;
        for (int s = 0; s < 70; ++s) {
            if (plain[size_t(s)].contains(needle)) {
                want.push_back(s);
                if (s % 2 == 1)
                    wantOdd.push_back(s);
            }
        }
        const auto found = entry->find(needle);
        EXPECT_EQ(found ? *found : std::vector<int>{}, want) << query;
        const auto among = entry->findAmong(needle, odd);
        EXPECT_EQ(among ? *among : std::vector<int>{}, wantOdd) << query;
    }
}

TEST(SubstringSearch, AgreesWithAPlainSearchAtEveryPosition)
{
    // Needles at every offset around the 16-byte blocks, near misses, and the very end.
    QByteArray hay;
    // The 70 letters step by 7 through the alphabet, so the text cycles through all 26 letters
    // every 26 bytes.
    for (int i = 0; i < 70; ++i)
        hay += char('a' + (i * 7) % 26);
    hay += "caf\xc3\xa9 x";
    // hay.right(17) must be found at the very end. hay plus "!" is longer than any part, so it is
    // never found.
    const std::vector<QByteArray> needles = {"a", "ah", "hov", "zgn", "caf\xc3\xa9", "\xc3\xa9 x", "x", "xx",
                                             "ahovcjqxelszgnubipwdkryfmtahov", hay.right(17), hay, hay + "!"};
    for (const QByteArray& needle : needles) {
        for (qsizetype from = 0; from <= hay.size(); from += 5) {
            const QByteArray part = hay.mid(from);
            const qsizetype expected = part.indexOf(needle);
            const char* found = findSubstring(part.constData(), static_cast<size_t>(part.size()), needle.constData(),
                                              static_cast<size_t>(needle.size()));
            // A null result becomes -1, the value QByteArray::indexOf gives for no match, so the
            // two compare directly.
            EXPECT_EQ(found ? found - part.constData() : -1, expected) << needle.constData() << " from " << from;
        }
    }
}
