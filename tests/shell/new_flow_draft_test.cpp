/*
 * Checks NewFlowDraft's rules for handing a new flow over: which typed application is accepted
 * against the known list, when creation is allowed, and the trimmed name and optional category it
 * passes on.
 */
#include "shell/new_flow_draft.h"

#include <gtest/gtest.h>

using namespace zembra;

TEST(NewFlowDraft, CreationApplicationIsAKnownApplicationExactly)
{
    // The known names are trimmed before matching, so "  Maps\n" accepts "Maps". The blank entry
    // trims to empty, yet a blank candidate still gets nullopt.
    const QStringList known = {QStringLiteral("Shop"), QStringLiteral("  Maps\n"), QStringLiteral("   ")};
    struct Case {
        std::optional<QString> candidate;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Shop"), QStringLiteral("Shop")},
        {QStringLiteral("  Shop  "), QStringLiteral("Shop")},  // trimmed, then accepted
        {QStringLiteral("Maps"), QStringLiteral("Maps")},      // known names are trimmed too
        {QStringLiteral("shop"), std::nullopt},                 // case counts
        {QStringLiteral("Shopping"), std::nullopt},
        {QStringLiteral("  "), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(NewFlowDraft::creationApplication(c.candidate, known), c.expected);
    }
}

// canCreate needs both a non-blank application and a non-blank name, and whitespace alone counts
// as missing. The category never affects it.
TEST(NewFlowDraft, CreatesOnlyWithAnApplicationAndANameAndTrimsWhatItHandsOver)
{
    NewFlowDraft draft{QStringLiteral("Shop"), QString(), QString()};
    EXPECT_FALSE(draft.canCreate());
    draft.name = QStringLiteral(" \t\n ");
    EXPECT_FALSE(draft.canCreate());
    draft.name = QStringLiteral("  Checkout research\n");
    EXPECT_TRUE(draft.canCreate());
    EXPECT_EQ(draft.creationName(), "Checkout research");
    EXPECT_EQ(draft.creationCategory(), std::nullopt);  // never required
    // A blank category is handed over as nullopt, not as an empty string.
    draft.category = QStringLiteral("   ");
    EXPECT_EQ(draft.creationCategory(), std::nullopt);
    draft.category = QStringLiteral(" Onboarding ");
    EXPECT_EQ(draft.creationCategory(), QStringLiteral("Onboarding"));

    draft.application = std::nullopt;
    EXPECT_FALSE(draft.canCreate());
    draft.application = QStringLiteral(" ");
    EXPECT_FALSE(draft.canCreate());
}
