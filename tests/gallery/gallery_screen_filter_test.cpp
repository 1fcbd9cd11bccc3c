/*
 * Tests which screens of a flow the gallery shows under a search and a media filter, and where a
 * drop lands among them. It also covers how GallerySelection limits selection to one flow and
 * holds drag state, and how band-frame reports merge. Each visible screen keeps its offset in the
 * full flow list, so gaps left by filtering stay known. insertionIndex turns a boundary given in
 * full-list offsets into a position among the visible screens.
 */
#include "gallery/gallery_band_frames.h"
#include "gallery/gallery_screen_filter.h"
#include "gallery/gallery_selection.h"

#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Screens carry only a filename, which is all the media and hit filters read.
std::vector<ScreenRef> screens(std::initializer_list<const char*> names)
{
    std::vector<ScreenRef> out;
    for (const char* name : names) {
        ScreenRef s;
        s.filename = QString::fromUtf8(name);
        out.push_back(s);
    }
    return out;
}

std::vector<int> offsets(const std::vector<VisibleScreen>& visible)
{
    std::vector<int> out;
    for (const VisibleScreen& v : visible)
        out.push_back(v.offset);
    return out;
}

SearchHits hits(const QString& folder, std::vector<QString> files)
{
    SearchHits h;
    h.set(folder, FlowHits::of(std::move(files)));
    return h;
}

}  // namespace

// Only the last extension counts, in any case: 05.mov.png is an image, and a bare "mov" with no
// dot is not a clip.
TEST(GalleryScreenFilter, MediaTestReadsTheExtensionInAnyCase)
{
    struct Case {
        const char* file;
        bool images;
        bool videos;
    };
    for (const Case& c : {Case{"01.png", true, false}, Case{"02.mov", false, true}, Case{"03.MOV", false, true},
                          Case{"04.Mov", false, true}, Case{"05.mov.png", true, false}, Case{"mov", true, false}}) {
        const QString file = QString::fromUtf8(c.file);
        EXPECT_TRUE(GalleryScreenFilter::passesMedia(file, MediaFilter::all)) << c.file;
        EXPECT_EQ(GalleryScreenFilter::passesMedia(file, MediaFilter::images), c.images) << c.file;
        EXPECT_EQ(GalleryScreenFilter::passesMedia(file, MediaFilter::videos), c.videos) << c.file;
    }
}

TEST(GalleryScreenFilter, VisibleScreensKeepTheirOffsets)
{
    const auto flow = screens({"01.png", "02.mov", "03.png", "04.MOV", "05.png"});
    const QString folder = QStringLiteral("shop/checkout/pay");
    struct Case {
        const char* what;
        SearchHits hits;
        MediaFilter media;
        std::vector<int> expected;
    };
    // Hits for another folder leave this flow unfiltered. When no hit survives the media filter or
    // names a real screen, the hits are ignored and the media-filtered list shows, as with clip
    // hits under images.
    const std::vector<Case> cases = {
        {"no search, all", {}, MediaFilter::all, {0, 1, 2, 3, 4}},
        {"no search, stills leave gaps", {}, MediaFilter::images, {0, 2, 4}},
        {"no search, clips", {}, MediaFilter::videos, {1, 3}},
        {"hits only in another flow", hits("other/flow", {"01.png"}), MediaFilter::images, {0, 2, 4}},
        {"hits narrow the flow", hits(folder, {"03.png", "04.MOV"}), MediaFilter::all, {2, 3}},
        {"hits filtered by media", hits(folder, {"03.png", "04.MOV"}), MediaFilter::videos, {3}},
        {"only clip hits under images: hits ignored", hits(folder, {"02.mov", "04.MOV"}), MediaFilter::images,
         {0, 2, 4}},
        {"only clip hits under all", hits(folder, {"02.mov", "04.MOV"}), MediaFilter::all, {1, 3}},
        {"a hit naming no screen", hits(folder, {"09.png"}), MediaFilter::all, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(offsets(GalleryScreenFilter::visible(flow, folder, c.hits, c.media)), c.expected) << c.what;
}

// The visible offsets are 0, 2, 3 and 4. The result counts visible screens below the boundary that
// are not being dragged. At boundary 4, dragging 01 and 04 leaves only 03, giving 1. At boundary
// 9, dragging 03 gives 4 − 1 = 3.
TEST(GalleryScreenFilter, InsertionIndexCountsVisibleScreensBeforeTheBoundaryNotDragged)
{
    const auto flow = screens({"01.png", "02.mov", "03.png", "04.png", "05.png"});
    const auto visible = GalleryScreenFilter::visible(flow, QStringLiteral("f"), {}, MediaFilter::images);
    ASSERT_EQ(offsets(visible), (std::vector<int>{0, 2, 3, 4}));
    struct Case {
        int boundary;
        QSet<QString> dragging;
        int expected;
    };
    for (const Case& c : {Case{0, {}, 0}, Case{2, {}, 1}, Case{3, {}, 2}, Case{9, {}, 4},
                          Case{9, {"03.png"}, 3}, Case{4, {"01.png", "04.png"}, 1}, Case{2, {"05.png"}, 1}})
        EXPECT_EQ(GalleryScreenFilter::insertionIndex(c.boundary, visible, c.dragging), c.expected)
            << "boundary " << c.boundary;
}

// Toggling adds or removes a screen. While the selection is non-empty, a screen of another flow is
// refused and the callback fires once; after the last screen is removed, any flow is accepted.
TEST(GallerySelection, StaysWithinOneFlowAndBeepsOtherwise)
{
    int beeps = 0;
    GallerySelection selection([&] { ++beeps; });
    const ScreenID a1{"a", "01.png"}, a2{"a", "02.png"}, b1{"b", "01.png"};

    selection.toggle(a1);
    selection.toggle(a2);
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{a1, a2}));

    selection.toggle(b1);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{a1, a2})) << "a screen of another flow is refused";

    selection.toggle(a1);
    selection.toggle(a2);
    EXPECT_TRUE(selection.ids().isEmpty());
    selection.toggle(b1);
    EXPECT_EQ(selection.ids(), (QSet<ScreenID>{b1})) << "once empty, any flow may be selected";
    EXPECT_EQ(beeps, 1);
}

// setDrag sets the dragged screen and the dragged set together, and clearDrag empties both.
TEST(GallerySelection, DragFieldsChangeTogether)
{
    GallerySelection selection([] {});
    selection.setDrag(ScreenID{"a", "01.png"}, {ScreenID{"a", "01.png"}, ScreenID{"a", "02.png"}});
    EXPECT_EQ(selection.dragged(), (ScreenID{"a", "01.png"}));
    EXPECT_EQ(selection.draggedIDs().size(), 2);
    selection.clearDrag();
    EXPECT_FALSE(selection.dragged().has_value());
    EXPECT_TRUE(selection.draggedIDs().isEmpty());
}

// reduce merges each report into the map: a later frame replaces the earlier one for the same
// folder, and folders a report does not name keep their frames.
TEST(GalleryBandFramesKey, LaterReportsWinPerFolder)
{
    BandFrameMap value = GalleryBandFramesKey::defaultValue();
    GalleryBandFramesKey::reduce(value, {{"a", QRectF(0, 0, 10, 10)}, {"b", QRectF(0, 10, 10, 10)}});
    GalleryBandFramesKey::reduce(value, {{"a", QRectF(0, 50, 10, 10)}});
    EXPECT_EQ(value.at("a"), QRectF(0, 50, 10, 10));
    EXPECT_EQ(value.at("b"), QRectF(0, 10, 10, 10));
}
