/*
 * Tests the pure rules behind the capture screen: how CaptureWording turns elapsed time, counts
 * and failed writes into text, how the device selector chooses its label, how the finish sheet's
 * typed values and category suggestions are formed, and how PreviewGeometry places a picture in a
 * pane. Most tests are tables of inputs and expected strings run through one function. One test
 * writes a real fragmented clip with VideoWriter, truncates the file in the middle of a fragment,
 * and checks that MovieFragments, PhoneThumbnail and CaptureWording agree on how long the kept
 * part plays.
 */
#include "capture/capture_wording.h"
#include "capture/device_selector_rules.h"
#include "capture/finish_sheet_rules.h"
#include "capture/preview_geometry.h"
#include "platform/movie_fragments.h"
#include "platform/video_writer.h"
#include "storage/flow_store.h"
#include "support/synthetic_frame_source.h"
#include "support/temp_library.h"
#include "support/test_clips.h"
#include "views/gallery/phone_thumbnail.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zembra;

// The clock truncates to whole seconds and never folds minutes into hours: 59.9 s reads "00:59",
// 3725 s is 62 min 5 s and reads "62:05", and 6005 s reads "100:05". Negative elapsed times read
// as zero.
TEST(CaptureWording, ClockCountsWholeMinutesAndSeconds)
{
    const Date start = Date::fromUnixSeconds(1000);
    const struct {
        double elapsed;
        const char* text;
    } cases[] = {{0, "00:00"},     {59.9, "00:59"},    {60, "01:00"},    {75, "01:15"},
                 {3600, "60:00"},  {3725, "62:05"},    {6000, "100:00"}, {6005, "100:05"},
                 {-3, "00:00"},    {-0.5, "00:00"}};
    // Each elapsed time is added to the start's reference-date seconds, so the cases test
    // differences only.
    for (const auto& c : cases)
        EXPECT_EQ(CaptureWording::clock(start, Date{start.sinceReferenceDate + c.elapsed}), c.text) << c.elapsed;
    // With no start, or an end that is not a number, the clock shows zero instead of a nonsense
    // value.
    EXPECT_EQ(CaptureWording::clock(std::nullopt, start), "00:00");
    EXPECT_EQ(CaptureWording::clock(start, Date{std::nan("")}), "00:00");
}

TEST(CaptureWording, CountsAndTheCancelQuestion)
{
    EXPECT_EQ(CaptureWording::screens(0), "0 screens");
    EXPECT_EQ(CaptureWording::screens(1), "1 screen");
    EXPECT_EQ(CaptureWording::screens(12), "12 screens");
    EXPECT_EQ(CaptureWording::screensCaptured(1), "1 screen captured");
    EXPECT_EQ(CaptureWording::screensCaptured(3), "3 screens captured");
    EXPECT_EQ(CaptureWording::cancelTitle(1, false), "Cancel session? The 1 captured screen will be lost.");
    EXPECT_EQ(CaptureWording::cancelTitle(3, false), "Cancel session? The 3 captured screens will be lost.");
    EXPECT_EQ(CaptureWording::cancelTitle(0, true), "Cancel session? The clip being recorded will be lost.");
    EXPECT_EQ(CaptureWording::cancelTitle(1, true),
              "Cancel session? The 1 captured screen and the clip being recorded will be lost.");
}

// What the error line says when the disk refuses a clip or a still.
TEST(CaptureWording, WriteFailures)
{
    // The table pins down the rounding. Ordinary fractions truncate: 2.97 reads "0:02" and 7.92
    // reads "0:07". Values just under a whole second count as that second: 1.9996 reads "0:02" and
    // 59.9996 reads "1:00". Anything below one second, including 0.0, reads "Less than a second",
    // while an absent length reads "Nothing".
    const struct {
        bool diskFull;
        std::optional<double> kept;
        const char* text;
    } clips[] = {{true, 3.0, "The disk is full. The clip was kept up to 0:03."},
                 {true, 2.97, "The disk is full. The clip was kept up to 0:02."},
                 {true, 4.95, "The disk is full. The clip was kept up to 0:04."},
                 {true, 1.98, "The disk is full. The clip was kept up to 0:01."},
                 {true, 7.92, "The disk is full. The clip was kept up to 0:07."},
                 {true, 2.0004, "The disk is full. The clip was kept up to 0:02."},
                 {true, 1.9996, "The disk is full. The clip was kept up to 0:02."},
                 {true, 59.9996, "The disk is full. The clip was kept up to 1:00."},
                 {false, 75.5, "Writing to the disk failed. The clip was kept up to 1:15."},
                 {true, 3725.0, "The disk is full. The clip was kept up to 62:05."},
                 {true, 0.99, "The disk is full. Less than a second of the clip was kept."},
                 {false, 0.0004, "Writing to the disk failed. Less than a second of the clip was kept."},
                 {true, 0.0, "The disk is full. Less than a second of the clip was kept."},
                 {true, std::nullopt, "The disk is full. Nothing of the clip could be kept."},
                 {false, std::nullopt, "Writing to the disk failed. Nothing of the clip could be kept."}};
    for (const auto& c : clips)
        EXPECT_EQ(CaptureWording::clipCutShort(c.diskFull, c.kept).toStdString(), c.text);
    EXPECT_EQ(CaptureWording::stillNotSaved(true), "The disk is full. The still was not saved.");
    EXPECT_EQ(CaptureWording::stillNotSaved(false), "Writing to the disk failed. The still was not saved.");
}

// A failed write cuts a clip back to its last whole fragment (a key frame a second's worth of
// frames): the error line reads the length the cut clip's tile shows. Frames 33 ms apart come
// from a source a little faster than 30 fps.
TEST(CaptureWording, AClipCutAtAFragmentReadsTheLengthItsTileShows)
{
    // Worked lengths with 30 frames to a fragment and 90 000 ticks a second. At 2970 ticks, one
    // fragment plays 30 × 2970 / 90000 = 0.99 s, so the tile shows nothing. Two fragments play
    // 1.98 s and read "0:01", and eight play 7.92 s and read "0:07". At 3060 ticks, one fragment
    // plays 1.02 s and reads "0:01".
    const struct {
        qint64 frameTicks;  // of 90 000 a second
        int fragmentsKept;
        const char* text;
    } cases[] = {{2970, 1, nullptr}, {2970, 2, "0:01"}, {2970, 8, "0:07"},
                 {3000, 1, "0:01"},  {3000, 2, "0:02"}, {3000, 3, "0:03"},
                 {3060, 1, "0:01"},  {3060, 3, "0:03"}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameTicks << " ticks a frame, " << c.fragmentsKept << " fragments");
        const QString path = dir.filePath(QStringLiteral("cut.mov"));
        QFile::remove(path);
        // The nominal frame duration stays at 3000 in every case. Each frame's real timestamp is
        // passed to writeFrame, so the spacing comes from frameTicks.
        VideoWriter::Options options;
        options.timeScale = 90000;
        options.frameDuration = 3000;
        options.realtime = true;
        options.fragmented = true;
        {
            VideoWriter writer(path, QSize(96, 64), options);
            // Frames for one fragment more than will be kept are written, so a whole fragment lies
            // beyond the cut point.
            for (int i = 0; i < 30 * (c.fragmentsKept + 1); ++i)
                writer.writeFrame(test::SyntheticFrameSource::pattern(QSize(96, 64), i), i * c.frameTicks);
            writer.finish();
        }
        // The write failed half-way through the next fragment.
        const std::vector<qint64> ends = MovieFragments::wholeFragmentEnds(path);
        ASSERT_GT(ends.size(), size_t(c.fragmentsKept));
        // The cut falls midway between the end of the last kept fragment and the end of the next
        // one, which leaves a partly written fragment at the tail.
        const qint64 cutAt = (ends[size_t(c.fragmentsKept) - 1] + ends[size_t(c.fragmentsKept)]) / 2;
        // POSIX truncate shortens the file in place to simulate a write that stopped there.
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), cutAt), 0);

        // The cut-back must report a length and leave exactly fragmentsKept × 30 frames.
        const std::optional<double> kept = MovieFragments::cutToWholeFragments(path);
        ASSERT_TRUE(kept);
        const std::vector<double> pts = test::clipFacts(path).framePts;
        ASSERT_EQ(pts.size(), size_t(30 * c.fragmentsKept));
        // A clip plays until its last frame's timestamp plus one frame's duration, and the
        // reported length must match that within 2 ms.
        const double plays = pts.back() + double(c.frameTicks) / 90000;
        EXPECT_NEAR(*kept, plays, 0.002);
        // The tile text and the error line must agree. A null expected text means the tile shows
        // no duration, and the error line then says less than a second was kept.
        const std::optional<QString> tile = PhoneThumbnail::videoDuration(path);
        EXPECT_EQ(tile, c.text ? std::optional<QString>(QString::fromLatin1(c.text)) : std::nullopt);
        EXPECT_EQ(CaptureWording::clipCutShort(true, kept).toStdString(),
                  (tile ? QStringLiteral("The disk is full. The clip was kept up to %1.").arg(*tile)
                        : QStringLiteral("The disk is full. Less than a second of the clip was kept."))
                      .toStdString());
    }
}

TEST(DeviceSelectorRules, LabelFollowsTheSelection)
{
    // Two devices: a camera first and a window stream second.
    const std::vector<DeviceInfo> two{{"cam", "Desk camera", false, {}}, {"window:9", "Pixel 7 — scrcpy", true, {}}};
    // An empty device list always reads "No device", even when an id is selected.
    EXPECT_EQ(DeviceSelectorRules::label({}, std::nullopt), "No device");
    EXPECT_EQ(DeviceSelectorRules::label({}, QStringLiteral("cam")), "No device");
    EXPECT_EQ(DeviceSelectorRules::label(two, QStringLiteral("window:9")), "Pixel 7 — scrcpy");
    // An unknown selected id falls back to the first device's name for the label, yet selectedName
    // reports no selection for it.
    EXPECT_EQ(DeviceSelectorRules::label(two, QStringLiteral("gone")), "Desk camera");
    EXPECT_EQ(DeviceSelectorRules::label(two, std::nullopt), "Desk camera");
    EXPECT_EQ(DeviceSelectorRules::selectedName(two, QStringLiteral("gone")), std::nullopt);
}

TEST(FinishSheetRules, ValuesPassAsTypedButEmptyOnesAreAbsent)
{
    using V = FinishSheetRules::Values;
    // An empty application or category becomes absent, while the name stays an empty string.
    // Blank-only text is kept as typed, without trimming.
    EXPECT_EQ(FinishSheetRules::values("", "", ""), (V{std::nullopt, "", std::nullopt}));
    EXPECT_EQ(FinishSheetRules::values("  ", " x ", " "), (V{QStringLiteral("  "), " x ", QStringLiteral(" ")}));
    EXPECT_EQ(FinishSheetRules::values("Shop", "Pay", ""), (V{QStringLiteral("Shop"), "Pay", std::nullopt}));
}

TEST(FinishSheetRules, CategoriesFollowTheApplicationAsTyped)
{
    test::TempLibrary lib;
    lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"));
    lib.addFlow("shop/onboarding/sign", "Sign", QStringLiteral("Shop"), QStringLiteral("Onboarding"));
    lib.addFlow("maps/search/find", "Find", QStringLiteral("Maps"), QStringLiteral("Search"));
    // Suggestions are read from the library on disk. Applications come back sorted, and categories
    // are looked up by the application text exactly as typed.
    const CategorySuggestions suggestions = FinishSheetRules::suggestions(lib.root());
    EXPECT_EQ(suggestions.applications(), (QStringList{"Maps", "Shop"}));
    EXPECT_TRUE(FinishSheetRules::categoryOptions(suggestions, "").isEmpty());
    EXPECT_EQ(FinishSheetRules::categoryOptions(suggestions, "Shop"), (QStringList{"Checkout", "Onboarding"}));
    EXPECT_TRUE(FinishSheetRules::categoryOptions(suggestions, "Shop ").isEmpty()) << "not trimmed";

    // An unparsable index.json, or a library root that does not exist, yields no flows instead of
    // an error.
    lib.writeFile("index.json", "{ not json");
    EXPECT_TRUE(FinishSheetRules::suggestions(lib.root()).flows.empty());
    EXPECT_TRUE(FinishSheetRules::suggestions(lib.path("missing")).flows.empty());
}

TEST(PreviewGeometry, FitsAndCentres)
{
    // fit scales the picture to the largest size that fits and centres it. A 100×200 picture in
    // 800×400 scales by 2 to 200×400 at x = (800 − 200) / 2 = 300. A 400×100 picture in 400×800
    // sits at y = 350. A zero-width picture gives an empty rect.
    const QRectF landscape(0, 0, 800, 400);
    EXPECT_EQ(PreviewGeometry::fit(QSizeF(100, 200), landscape), QRectF(300, 0, 200, 400));
    EXPECT_EQ(PreviewGeometry::fit(QSizeF(400, 100), QRectF(0, 0, 400, 800)), QRectF(0, 350, 400, 100));
    EXPECT_EQ(PreviewGeometry::fit(QSizeF(2, 1), landscape), landscape);
    EXPECT_TRUE(PreviewGeometry::fit(QSizeF(0, 10), landscape).isEmpty());
    // Inside the padding, with a phone's proportions for an unusable aspect.
    const QRectF pane(0, 0, 448, 892);
    // pictureRect insets the pane by padding before fitting. Aspect 0.5 in a 448×892 pane gives
    // 400×800 at (24, 46). A NaN aspect falls back to a phone's 9 : 19.5.
    EXPECT_EQ(PreviewGeometry::pictureRect(0.5, pane), QRectF(24, 46, 400, 800));
    EXPECT_EQ(PreviewGeometry::pictureRect(std::nan(""), pane), PreviewGeometry::pictureRect(9.0 / 19.5, pane));
}
