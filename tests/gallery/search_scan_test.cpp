#include "gallery/search_scan.h"

#include <gtest/gtest.h>

using namespace zembra;

// Enough text that the scan is split among threads; every flow's answer must land in its own
// slot and every flow must be looked at once, whichever chunk it fell in.
TEST(SearchScan, ASplitScanFindsWhatEachFlowAloneFinds)
{
    auto texts = std::make_shared<SearchScan::Texts>();
    std::vector<SearchScan::Flow> flows;
    const QString filler(900, QLatin1Char('x'));
    for (int f = 0; f < 800; ++f) {
        std::map<QString, QString> screens;
        for (int s = 0; s < 1 + f % 7; ++s) {
            const bool hit = (f + s) % 5 == 0;
            screens[QStringLiteral("%1.png").arg(s, 2, 10, QLatin1Char('0'))] =
                filler + (hit ? QStringLiteral(" card %1").arg(f) : QStringLiteral(" cart"));
        }
        // Every ninth flow has no text yet; every fourth narrows hits it was given.
        auto entry = f % 9 == 0 ? nullptr : GallerySearchIndex::Entry::make(screens);
        texts->push_back({QStringLiteral("flow %1").arg(f), entry});
        SearchScan::Flow flow;
        if (f % 4 == 0 && entry) {
            flow.narrow = true;
            flow.hits = std::make_shared<const std::vector<int>>(std::vector<int>{0});
        }
        flows.push_back(flow);
    }
    ASSERT_GT(SearchScan::bytes(*texts), 2 << 20);

    SearchScan scan("card", texts, flows);
    ASSERT_TRUE(scan.run());
    size_t hitFlows = 0;
    for (size_t f = 0; f < texts->size(); ++f) {
        const auto& entry = (*texts)[f].entry;
        std::vector<int> want;
        if (entry) {
            const auto found = flows[f].narrow ? entry->findAmong("card", *flows[f].hits) : entry->find("card");
            want = found ? *found : std::vector<int>{};
        }
        const auto& got = scan.flows()[f].hits;
        EXPECT_EQ(got ? *got : std::vector<int>{}, want) << f;
        const FlowHits* files = scan.hits().forFolder((*texts)[f].folder);
        EXPECT_EQ(files ? files->size() : 0, want.size()) << f;
        for (const int at : want)
            EXPECT_TRUE(files && files->contains(entry->files[size_t(at)])) << f;
        hitFlows += want.empty() ? 0 : 1;
    }
    EXPECT_GT(hitFlows, 100u);
}
