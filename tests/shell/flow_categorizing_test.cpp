/*
 * Checks the pure helpers that order flow summaries, build their list text and apply an edited
 * application and category to flow metadata. Two small builders create FlowSummary values and
 * reduce a sorted list to folder names, so each ordering is checked as a single list.
 */
#include "shell/flow_categorizing.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Builds a summary with only the fields the helpers read; the category is optional and defaults to
// none.
FlowSummary flow(std::optional<QString> app, const QString& name, const QString& folder,
                 std::optional<QString> category = std::nullopt)
{
    FlowSummary s;
    s.application = std::move(app);
    s.name = name;
    s.folderName = folder;
    s.categoryL1 = std::move(category);
    return s;
}

QStringList folders(const std::vector<FlowSummary>& flows)
{
    QStringList out;
    for (const FlowSummary& f : flows)
        out << f.folderName;
    return out;
}

}  // namespace

// Applications compare case-sensitively, so "alpha" sorts after "Zeta"; a missing application
// sorts with "Sans application"; names compare lower-cased, and the tie between "Same" and "same"
// keeps input order.
TEST(FlowCategorizing, FlowsSortByApplicationThenLowerCasedNameStably)
{
    const std::vector<FlowSummary> summaries = {
        flow(QStringLiteral("alpha"), QStringLiteral("One"), QStringLiteral("a1")),
        flow(std::nullopt, QStringLiteral("Loose"), QStringLiteral("none")),
        flow(QStringLiteral("Zeta"), QStringLiteral("Gamma"), QStringLiteral("z-gamma")),
        flow(QStringLiteral("Zeta"), QStringLiteral("beta"), QStringLiteral("z-beta")),
        flow(QStringLiteral("Zeta"), QStringLiteral("Same"), QStringLiteral("z-same-1")),
        flow(QStringLiteral("Zeta"), QStringLiteral("same"), QStringLiteral("z-same-2")),
        flow(QStringLiteral("Sans application"), QStringLiteral("Also loose"), QStringLiteral("named-sans")),
        flow(QStringLiteral("Acme"), QStringLiteral("x"), QStringLiteral("acme")),
    };
    // "Sans application" is a name like any other: between "Acme" and "Zeta", and the flow that
    // is literally named so mixes with the ones without application.
    EXPECT_EQ(folders(FlowCategorizing::sortedFlows(summaries)),
              (QStringList{"acme", "named-sans", "none", "z-beta", "z-gamma", "z-same-1", "z-same-2", "a1"}));
}

TEST(FlowCategorizing, ItemTextNamesTheMissingParts)
{
    EXPECT_EQ(FlowCategorizing::itemText(flow(QStringLiteral("Acme Bank"), QStringLiteral("Sign up"), "f",
                                              QStringLiteral("Onboarding"))),
              QStringLiteral("Acme Bank \u00B7 Onboarding \u00B7 Sign up"));
    // Missing application and category are shown as "Sans application" and "Uncategorized".
    EXPECT_EQ(FlowCategorizing::itemText(flow(std::nullopt, QStringLiteral("Sign up"), "f")),
              QStringLiteral("Sans application \u00B7 Uncategorized \u00B7 Sign up"));
}

TEST(FlowCategorizing, AppliedTrimsAndClearsOnlyApplicationAndCategory)
{
    FlowMeta meta;
    meta.id = QStringLiteral("id-1");
    meta.name = QStringLiteral("Sign up");
    meta.application = QStringLiteral("Old");
    meta.categoryL1 = QStringLiteral("Old category");
    meta.figmaFileURL = QStringLiteral("https://www.figma.com/design/KEY/x");

    // Leading and trailing spaces and newlines are trimmed from both values.
    FlowMeta out = FlowCategorizing::applied(meta, QStringLiteral("  Shop  "), QStringLiteral("Checkout\n"));
    EXPECT_EQ(out.application, QStringLiteral("Shop"));
    EXPECT_EQ(out.categoryL1, QStringLiteral("Checkout"));
    // Copying the old values back and comparing whole structs shows that no other field changed.
    out.application = meta.application;
    out.categoryL1 = meta.categoryL1;
    EXPECT_EQ(out, meta);

    // A value that is blank after trimming becomes nullopt rather than an empty string.
    out = FlowCategorizing::applied(meta, QStringLiteral(" \t "), QStringLiteral("\n"));
    EXPECT_EQ(out.application, std::nullopt);
    EXPECT_EQ(out.categoryL1, std::nullopt);
}
