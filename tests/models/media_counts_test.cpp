/*
 * Tests MediaCounts::of, which splits screen files into two counts by their ending, and the
 * mapping between MediaFilter cases and raw strings in both directions.
 */
#include "models/media_counts.h"
#include "models/media_filter.h"
#include "json/json_encoder.h"

#include <gtest/gtest.h>

using namespace zembra;

// Four of the nine names end in .mov in some letter case, including the bare ".mov", and fill the
// second count. The other 5 fill the first, among them 07.mov.png, where .mov is not the ending,
// and the extensionless 06.
TEST(MediaCounts, ClipsAreFilesEndingMovInAnyCase)
{
    std::vector<ScreenRef> screens;
    for (const char* name : {"01.png", "02.mov", "03.MOV", "04.Mov", "05.mp4", "06", "07.mov.png", "08.jpg", ".mov"}) {
        ScreenRef s;
        s.filename = QString::fromUtf8(name);
        screens.push_back(s);
    }
    EXPECT_EQ(MediaCounts::of(screens), (MediaCounts{5, 4}));
    EXPECT_EQ(MediaCounts::of({}), (MediaCounts{0, 0}));
}

// Raw matching is exact: a capital letter, a leading space or an empty string gives nullopt.
// allMediaFilters yields all, images, videos in that order, and an unknown spelling inside JSON
// makes decode throw.
TEST(MediaFilter, RawValuesMatchExactly)
{
    EXPECT_EQ(mediaFilterFromRaw("all"), MediaFilter::all);
    EXPECT_EQ(mediaFilterFromRaw("images"), MediaFilter::images);
    EXPECT_EQ(mediaFilterFromRaw("videos"), MediaFilter::videos);
    EXPECT_EQ(mediaFilterFromRaw("Images"), std::nullopt);
    EXPECT_EQ(mediaFilterFromRaw(""), std::nullopt);
    EXPECT_EQ(mediaFilterFromRaw(" all"), std::nullopt);
    QStringList raws;
    for (const MediaFilter f : allMediaFilters)
        raws.append(rawValue(f));
    EXPECT_EQ(raws, (QStringList{"all", "images", "videos"}));
    EXPECT_EQ(decodeJson<std::vector<MediaFilter>>(R"(["videos","all"])"),
              (std::vector<MediaFilter>{MediaFilter::videos, MediaFilter::all}));
    EXPECT_THROW(decodeJson<std::vector<MediaFilter>>(R"(["Videos"])"), JsonError);
}
