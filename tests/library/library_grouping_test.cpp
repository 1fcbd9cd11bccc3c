/*
 * Checks how flows are split into named sections, and how application and category names are
 * listed for choosing. Each test builds flow summaries with the local helper and passes them to
 * LibraryGrouping, CategorySuggestions or plainLess. It then compares the resulting names or flow
 * ids with literal lists. Table cases run in a loop, and each failure is tagged with its case's
 * description.
 */
#include "library/category_suggestions.h"
#include "library/library_grouping.h"
#include "library/plain_string_order.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Every summary's name equals its id, and its folder is the id under "f/", so only the application
// and the category differ between flows; each stays unset when given none.
FlowSummary flow(const QString& id, std::optional<QString> application, std::optional<QString> category)
{
    FlowSummary s;
    s.id = id;
    s.name = id;
    s.folderName = QStringLiteral("f/") + id;
    s.application = std::move(application);
    s.categoryL1 = std::move(category);
    return s;
}

// Reduces groups to their names in the order group returned them, so one EXPECT_EQ compares the
// whole sequence.
QStringList names(const std::vector<CategoryGroup>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out.append(g.name);
    return out;
}

QStringList ids(const CategoryGroup& group)
{
    QStringList out;
    for (const auto& f : group.flows)
        out.append(f.id);
    return out;
}

// Lets the tables below write none where a flow has no application or category.
const std::nullopt_t none = std::nullopt;

}  // namespace

// Section order: names in the order come first, in its sequence, and the others follow by code
// point. Flows without a category, together with any named "Uncategorized", form the last section.
// In the first case Onboarding and Checkout lead, Account precedes Settings, and Uncategorized
// ends the list.
TEST(LibraryGrouping, GroupOrderTable)
{
    const struct {
        const char* what;
        std::vector<std::optional<QString>> categories;
        QStringList order;
        QStringList expected;
    } cases[] = {
        {"ordered first, then the rest by plain order, none last",
         {"Checkout", none, "Settings", "Account", "Onboarding"},
         {"Onboarding", "Checkout"},
         {"Onboarding", "Checkout", "Account", "Settings", "Uncategorized"}},
        {"empty order: code points, upper case first",
         {"alpha", none, "Zeta", "beta"},
         {},
         {"Zeta", "alpha", "beta", "Uncategorized"}},
        {"a name missing from the order follows every ordered one",
         {"Aardvark", "Zulu", "Mid"},
         {"Zulu", "Mid"},
         {"Zulu", "Mid", "Aardvark"}},
        {"a category literally named like the placeholder shares its section, still last",
         {"Uncategorized", "Beta", none},
         {"Uncategorized", "Beta"},
         {"Beta", "Uncategorized"}},
        {"a category named like the application placeholder is an ordinary name",
         {"Sans application", "Alpha"},
         {},
         {"Alpha", "Sans application"}},
        {"a repeated name in the order keeps its first position",
         {"B", "A", "C"},
         {"B", "C", "B", "A"},
         {"B", "C", "A"}},
        {"order names without flows make no group", {"B"}, {"A", "B", "C"}, {"B"}},
        {"beyond the BMP sorts after U+FFFF",
         {QString::fromUcs4(U"\U0001F600"), QString(QChar(0xFF5E))},
         {},
         {QString(QChar(0xFF5E)), QString::fromUcs4(U"\U0001F600")}},
        {"no flows", {}, {"A"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<FlowSummary> flows;
        for (const auto& category : c.categories)
            flows.push_back(flow(QString::number(flows.size()), QStringLiteral("Maps"), category));
        EXPECT_EQ(names(LibraryGrouping::group(flows, c.order)), c.expected) << c.what;
    }
}

TEST(LibraryGrouping, FlowsKeepInputOrderWithinTheirGroup)
{
    const std::vector<FlowSummary> flows = {
        flow("1", "Maps", "Checkout"),      flow("2", "Maps", none),  flow("3", "Maps", "Account"),
        flow("4", "Maps", "Checkout"),      flow("5", "Maps", "Uncategorized"),
        flow("6", "Maps", "Checkout"),
    };
    const auto groups = LibraryGrouping::group(flows, {"Checkout"});
    ASSERT_EQ(names(groups), (QStringList{"Checkout", "Account", "Uncategorized"}));
    EXPECT_EQ(ids(groups[0]), (QStringList{"1", "4", "6"}));
    EXPECT_EQ(ids(groups[1]), (QStringList{"3"}));
    // Flow 2, which has no category, and flow 5, named "Uncategorized", share the last section in
    // input order.
    EXPECT_EQ(ids(groups[2]), (QStringList{"2", "5"}));
    EXPECT_EQ(groups[0].id(), QStringLiteral("Checkout"));
    // Grouping names the section only; the flows keep their missing category.
    EXPECT_EQ(groups[2].flows[0].categoryL1, std::nullopt);
}

// Unlike sections, applications are compared localized and case-insensitively, so "Banking"
// precedes "maps" and "Émile" precedes "Eve". A missing application appears once, as "Sans
// application", at the end.
TEST(LibraryGrouping, ApplicationsTable)
{
    const struct {
        const char* what;
        std::vector<std::optional<QString>> applications;
        QStringList expected;
    } cases[] = {
        {"localized case-insensitive, placeholder last", {"maps", none, "Banking"}, {"Banking", "maps", "Sans application"}},
        {"duplicates removed", {"Maps", "Maps", none, none}, {"Maps", "Sans application"}},
        {"an application literally named like the placeholder merges with it",
         {"Sans application", "Zoo", none},
         {"Zoo", "Sans application"}},
        {"a category placeholder name is an ordinary application", {"Uncategorized", "alpha"}, {"alpha", "Uncategorized"}},
        {"accents sort by letter, not code point", {"Zebra", "Émile", "Eve"}, {"Émile", "Eve", "Zebra"}},
        {"no flows", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<FlowSummary> flows;
        for (const auto& app : c.applications)
            flows.push_back(flow(QString::number(flows.size()), app, none));
        EXPECT_EQ(LibraryGrouping::applications(flows), c.expected) << c.what;
    }
}

TEST(CategorySuggestions, ApplicationsAreDistinctPlainSortedAndNeverThePlaceholder)
{
    const CategorySuggestions s{{
        flow("1", "maps", "A"),
        flow("2", none, "B"),
        flow("3", "Banking", none),
        flow("4", "", "C"),
        flow("5", " ", "D"),
        flow("6", "maps", "E"),
        flow("7", "Zoo", none),
    }};
    // Plain order applies here: the blank " " (U+0020) precedes upper case and "maps" comes last.
    // The missing and the empty application are dropped, and the repeated "maps" appears once.
    EXPECT_EQ(s.applications(), (QStringList{" ", "Banking", "Zoo", "maps"}));
}

TEST(CategorySuggestions, CategoriesMatchTheApplicationExactly)
{
    const CategorySuggestions s{{
        flow("1", "Maps", "Checkout"),
        flow("2", "maps", "Lowercase only"),
        flow("3", "Maps", none),
        flow("4", "Maps", ""),
        flow("5", "Maps", "Account"),
        flow("6", "Maps", "Checkout"),
        flow("7", none, "Orphan"),
        flow("8", "Maps", "account"),
    }};
    // Only flows whose application equals "Maps" exactly contribute. The missing and the empty
    // categories are dropped, the repeated Checkout appears once, and "Account" precedes "account"
    // by code point.
    EXPECT_EQ(s.categories("Maps"), (QStringList{"Account", "Checkout", "account"}));
    EXPECT_EQ(s.categories("MAPS"), QStringList{});
    // A flow without application never matches, not even the placeholder's name.
    EXPECT_EQ(s.categories("Sans application"), QStringList{});
}

// plainLess compares code points, so any upper-case ASCII letter precedes any lower-case one, and
// a proper prefix precedes its extension.
TEST(PlainStringOrder, OrdersByCodePoint)
{
    EXPECT_TRUE(plainLess(u"Zeta", u"alpha"));
    EXPECT_FALSE(plainLess(u"alpha", u"Zeta"));
    EXPECT_TRUE(plainLess(u"ab", u"abc"));
    EXPECT_FALSE(plainLess(u"abc", u"abc"));
    // U+FFFD sorts before U+10000, although its UTF-16 unit is larger than a surrogate.
    EXPECT_TRUE(plainLess(QString(QChar(0xFFFD)), QString::fromUcs4(U"\U00010000")));
    EXPECT_FALSE(plainLess(QString::fromUcs4(U"\U00010000"), QString(QChar(0xFFFD))));
    // Between two supplementary characters the lower code point still comes first.
    EXPECT_TRUE(plainLess(QString::fromUcs4(U"\U00010000"), QString::fromUcs4(U"\U00010001")));
}
