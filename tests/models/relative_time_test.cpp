/*
 * Tests shortRelativeTime, which names the gap between a date and now in its largest whole unit,
 * for past and future dates.
 */
#include "models/relative_time.h"

#include <gtest/gtest.h>

using namespace zembra;

// Partial units are dropped: 59.9 s gives 59 sec., 6.5 days gives 6 days and 45 days gives 1 mo.
// Negative gaps describe the future with "in".
TEST(RelativeTime, UsesTheLargestWholeUnitInBothDirections)
{
    const Date now{800000000};
    const struct {
        double secondsAgo;
        const char* text;
    } cases[] = {
        {0, "now"},
        {0.4, "now"},
        {1, "1 sec. ago"},
        {59.9, "59 sec. ago"},
        {60, "1 min. ago"},
        {3599, "59 min. ago"},
        {3600 * 5 + 10, "5 hr. ago"},
        {86400, "1 day ago"},
        {86400 * 6.5, "6 days ago"},
        {86400 * 14, "2 wk. ago"},
        {86400 * 45, "1 mo. ago"},
        {86400 * 800, "2 yr. ago"},
        {-300, "in 5 min."},
        {-86400 * 2, "in 2 days"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortRelativeTime(Date{now.sinceReferenceDate - c.secondsAgo}, now), QString::fromLatin1(c.text))
            << c.secondsAgo;
}
