/*
 * Tests formatShortestDouble against a fixed table, and the ScreenComment signature built from it
 * together with the rule for when a posted comment is dirty.
 */
#include "models/number_format.h"
#include "models/screen_comment.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zembra;

// Whole numbers keep a trailing .0, and very small or large magnitudes switch to exponent form
// with a signed two-digit exponent (5e-05, 1e+16). 0.1 + 0.2 needs all 17 digits to read back as
// the same double.
TEST(NumberFormat, ShortestRoundTripTable)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {0.00005, "5e-05"},
        {0.000012345, "1.2345e-05"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.0, "123456.0"},
        {1e16, "1e+16"},
        {1e-300, "1e-300"},
        {0.25, "0.25"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatShortestDouble(c.value).toStdString(), c.text);
}

TEST(ScreenComment, SignatureAndDirtiness)
{
    ScreenComment pin{"A", 0.5, 0.25, "Tap here", Date{}, std::nullopt, std::nullopt};
    // The signature is x and y joined by a comma, then a bar and the text. It uses the same number
    // format, so 1 and 0 become 1.0 and 0.0.
    EXPECT_EQ(pin.signature(), "0.5,0.25|Tap here");
    EXPECT_EQ(ScreenComment::signature(1, 0, "x"), "1.0,0.0|x");

    const struct {
        std::optional<QString> postedId;
        std::optional<QString> postedSignature;
        bool dirty;
    } cases[] = {
        {std::nullopt, std::nullopt, false},
        {std::nullopt, QStringLiteral("other"), false},  // never posted: never dirty
        {QStringLiteral("c1"), std::nullopt, true},
        {QStringLiteral("c1"), QStringLiteral("0.5,0.25|Tap"), true},
        {QStringLiteral("c1"), QStringLiteral("0.5,0.25|Tap here"), false},
    };
    // A comment is dirty only when it has a postedId and its postedSignature is missing or differs
    // from the current signature. Without a postedId the stored signature is ignored.
    for (const auto& c : cases) {
        pin.postedId = c.postedId;
        pin.postedSignature = c.postedSignature;
        EXPECT_EQ(pin.isDirty(), c.dirty);
    }
}
