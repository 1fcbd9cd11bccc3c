#include "gallery/gallery_screen_filter.h"
#include "gallery/screen_drop.h"

#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

// A band of 300 screens, every tenth a clip, with a search that hits every seventh one; two
// screens carried out of it. Each mouse move finds the zone under the pointer and where the
// placeholder opens.
void BM_PlaceholderPerMouseMove300(benchmark::State& state)
{
    const QString folder = QStringLiteral("shop/cart/pay");
    std::vector<ScreenRef> screens;
    std::vector<QString> hitFiles;
    for (int i = 0; i < 300; ++i) {
        ScreenRef s;
        s.filename = QStringLiteral("%1.%2").arg(i + 1, 3, 10, QLatin1Char('0')).arg(i % 10 == 9 ? "mov" : "png");
        if (i % 7 == 0)
            hitFiles.push_back(s.filename);
        screens.push_back(s);
    }
    SearchHits hits;
    hits.set(folder, FlowHits::of(hitFiles));
    const QSet<QString> carried{screens[12].filename, screens[40].filename};
    std::vector<ScreenDrop::RowCard> row;
    const auto visible = GalleryScreenFilter::visible(screens, folder, SearchHits(), MediaFilter::all);
    double left = 28;
    for (const VisibleScreen& v : visible) {
        row.push_back({v.offset, left, 100});
        left += 120;
    }
    double x = 0;
    for (auto _ : state) {
        x = x > left ? 0 : x + 37;
        const int zone = ScreenDrop::zoneInRow(row, x, int(screens.size()), 20);
        benchmark::DoNotOptimize(
            ScreenDrop::placeholderIndex(screens, folder, hits, MediaFilter::images, carried, zone));
    }
}

}  // namespace

BENCHMARK(BM_PlaceholderPerMouseMove300)->Unit(benchmark::kMicrosecond);
