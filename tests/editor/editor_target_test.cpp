#include "editor/editor_target.h"

#include <gtest/gtest.h>

using namespace zembra;

// The editor's screens put in the flow's order: each keeps its entry (what it saw travels with
// it), screens that joined get new ones, and one gone stays after the screen it followed.
TEST(EditorTarget, ArrangeTakesTheFlowsOrder)
{
    struct Case {
        const char* what;
        QStringList files;  // the editor's, in its order; empty: gone
        QStringList record;
        std::vector<int> from;
    };
    const Case cases[] = {
        {"reordered", {"03.png", "04.png", "02.png", "01.png"}, {"01.png", "02.png", "03.png", "04.png"}, {3, 2, 0, 1}},
        {"joined inside and at the end", {"01.png", "03.png"}, {"01.png", "02.png", "03.png", "04.png"}, {0, -1, 1, -1}},
        {"a gone screen stays after the one it followed", {"01.png", "", "02.png"}, {"02.png", "01.png"}, {2, 0, 1}},
        {"a gone first screen stays first", {"", "01.png", "02.png"}, {"01.png", "02.png"}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditorTarget target(QStringLiteral("shop/pay"), std::nullopt, c.files);
        const auto before = target.screens;
        EXPECT_EQ(target.arrange(c.record), c.from);
        ASSERT_EQ(target.screens.size(), c.from.size());
        for (size_t i = 0; i < c.from.size(); ++i) {
            if (c.from[i] >= 0) {
                EXPECT_EQ(target.screens[i], before[size_t(c.from[i])]) << i;
            } else {
                EXPECT_EQ(target.screens[i]->file, c.record.value(int(i))) << i;
                EXPECT_FALSE(target.screens[i]->seen.has_value());
            }
        }
    }
}
