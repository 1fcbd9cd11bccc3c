/*
 * Tests how FlowLibrary edits a flow's screens: baking redaction zones and patch images into a
 * still or a clip from a kept original, reverting, renaming, and refusing file work while a clip
 * bake runs. Every test starts from the ScreenEditing fixture, a temporary library holding one
 * flow with a detailed still "01.png", and optionally a clip "02.mov", plus a FlowLibrary bound to
 * its settings. Failures are forced in two ways: adjustEditingStore swaps the store's copier,
 * mover or record writer for one that throws, or a FileSteps hook fails every file step from a
 * chosen one. The checks read bytes, meta.json and pixel measures straight from disk rather than
 * trusting the library's answers.
 */
#include "library/flow_busy_error.h"
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "platform/file_steps.h"
#include "platform/library_lock.h"
#include "platform/video_reader.h"
#include "redaction/clip_save_error.h"
#include "redaction/image_patcher.h"
#include "redaction/image_redactor.h"
#include "redaction/still_edit_error.h"
#include "redaction/still_file.h"
#include "storage/file_times.h"
#include "storage/store_journal.h"
#include "storage/thumbnail_cache.h"
#include "storage/thumbnail_store.h"
#include "support/future_wait.h"
#include "storage/store_faults.h"
#include "support/test_clips.h"
#include "support/test_images.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <limits>

using namespace zembra;
using namespace zembra::test;

namespace {

// Every relative path the tests build goes through file(), which joins onto this folder, so all
// the checked files lie inside this one flow.
const QString kFolder = QStringLiteral("shop/checkout/pay");
// The single style passed to every save; tests compare the stored redactStyle to it with ==, so it
// must come back from the record unchanged.
const RedactStyle kStyle{1, 1, 1, 0.2, 6};
// The still is generated at this size and a bake must keep it; the first test's 60x100 top-left
// region is this size halved.
const QSize kSize(120, 200);

// Coordinates are fractions of the image, so zone(0, 0, 0.5, 0.5) on the 120x200 still covers
// pixels 0..59 by 0..99; the fresh uuid is why geometry() ignores ids.
RedactShape zone(double x, double y, double w, double h, RedactShape::Kind kind = RedactShape::Kind::rect)
{
    return RedactShape{QUuid::createUuid(), kind, NormRect{x, y, w, h}};
}

// Patch content; the 12x8 default is what a loaded patch image is expected to measure.
QImage solid(QColor colour, QSize size = QSize(12, 8))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The last field is the stored patch file and starts empty, so a save treats this as a draft never
// stored and writes a new image for it; a test sets .file to name an existing one.
PatchDraft newPatch(const QImage& image, NormRect rect)
{
    return PatchDraft{QUuid::createUuid(), image, rect, std::nullopt};
}

// Geometry of stored zones; their ids are new at every reading.
std::vector<std::pair<RedactShape::Kind, NormRect>> geometry(const std::vector<RedactShape>& shapes)
{
    // Order is kept, so comparing two results also checks that shapes are stored in the order they
    // were given.
    std::vector<std::pair<RedactShape::Kind, NormRect>> out;
    for (const auto& s : shapes)
        out.emplace_back(s.kind, s.rect);
    return out;
}

// One flow with one screen "01.png" (a detailed picture) and, when asked, a clip "02.mov".
class ScreenEditing : public ::testing::Test {
protected:
    // The still is written before the FlowLibrary exists and its exact bytes are kept in capture,
    // which every later check treats as the untouched capture.
    ScreenEditing()
    {
        lib.addFlow(kFolder, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
        lib.writeFile(file("01.png"), StillFile::encodePng(detailedImage(kSize.width(), kSize.height())));
        capture = lib.readFile(file("01.png"));
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<CountingRecognizer>());
    }
    // Members go in reverse order of declaration, so library is destroyed before lib removes the
    // folder; waiting first lets any indexing it started finish while the files still exist.
    ~ScreenEditing() override { waitForIndexing(*library); }

    static QString file(const char* name) { return kFolder + QLatin1Char('/') + QLatin1String(name); }
    QString path(const char* name) const { return lib.path(file(name)); }
    // Decodes whatever is on disk now, so after a save it shows the baked pixels, not the capture.
    QImage image(const char* name) const { return StillFile::read(path(name)); }
    // Reads meta.json afresh through the store, not the library's loaded copy; a missing screen is
    // reported as a failure and yields a default ScreenRef with no edits, so the test goes on.
    ScreenRef entry(const QString& filename = QStringLiteral("01.png")) const
    {
        for (const ScreenRef& s : lib.store().readMeta(kFolder).screens) {
            if (s.filename == filename)
                return s;
        }
        ADD_FAILURE() << "no entry for " << filename.toStdString();
        return {};
    }
    QStringList patchFiles() const
    {
        // Sorted by name and including hidden files, so two listings can be compared with == to
        // prove nothing was added or renamed.
        return QDir(lib.path(kFolder)).entryList({QStringLiteral("*.patch-*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    // Hidden files of work in progress anywhere in the library (a bake's, a staged still's).
    QStringList leftovers() const
    {
        // Walks the whole library and keeps names starting with '.', except those under the
        // thumbnail folder and the lock file; an empty list means no staged or half-written file
        // was left.
        QStringList found;
        for (const QString& entry : tree(lib.root())) {
            const QString name = entry.section(QLatin1Char('/'), -1);
            if (name.startsWith(QLatin1Char('.')) && !entry.contains(QStringLiteral(".thumbs")) &&
                name != LibraryLock::fileName())
                found << entry;
        }
        return found;
    }
    void addClip(int frames)
    {
        // With 60 frames this clip is expected to last 2.0 seconds in the first clip test; the
        // entry appended below carries no edits, so the clip is the flow's second screen.
        writeClip(path("02.mov"), QSize(160, 120), frames, 30, true);
        FlowMeta meta = lib.store().readMeta(kFolder);
        ScreenRef clip;
        clip.filename = QStringLiteral("02.mov");
        meta.screens.push_back(clip);
        lib.store().writeMeta(meta, kFolder);
    }

    // The temporary library on disk; settings is rooted at it, and library must be created after
    // both.
    TempLibrary lib;
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
    // The still's bytes as first written, the reference for "untouched" and for a restored
    // capture.
    QByteArray capture;
};

}  // namespace

TEST_F(ScreenEditing, SavingTwiceRendersFromTheOriginalSoEditsNeverStack)
{
    const std::vector<RedactShape> shapes{zone(0, 0, 0.5, 0.5)};
    // The first save copies the capture to 01.orig.png before drawing anything on 01.png.
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", shapes, kStyle, {}));

    EXPECT_EQ(lib.readFile(file("01.orig.png")), capture);
    EXPECT_TRUE(library->hasOriginal(kFolder, "01.png"));
    EXPECT_EQ(library->editingSourceURL(kFolder, "01.png"), path("01.orig.png"));
    const QImage source = StillFile::read(path("01.orig.png"));
    const QImage baked = image("01.png");
    ASSERT_EQ(baked.size(), kSize);
    // topLeft is exactly the zone: 0.5 of 120 by 0.5 of 200. bottomRight starts at (70, 110), 10
    // pixels clear of the zone's edges, and runs to the image's corner.
    const QRect topLeft(0, 0, 60, 100), bottomRight(70, 110, 50, 90);
    EXPECT_LT(roughness(baked, topLeft), roughness(source, topLeft) / 4) << "the top-left quarter is frosted";
    EXPECT_EQ(maxChannelDifference(baked, source, bottomRight), 0) << "the rest is untouched";
    EXPECT_EQ(geometry(*entry().redactions), geometry(shapes));
    EXPECT_EQ(entry().redactStyle, kStyle);

    // The screen changes behind the library's back; the original stays the capture.
    const QByteArray first = lib.readFile(file("01.png"));
    // If the second save rendered from 01.png it would start from black; getting the first bake's
    // bytes back proves it renders from 01.orig.png, which the black screen must not overwrite.
    lib.writeFile(file("01.png"), StillFile::encodePng(solid(Qt::black, kSize)));
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", shapes, kStyle, {}));
    EXPECT_EQ(lib.readFile(file("01.png")), first);
    EXPECT_EQ(lib.readFile(file("01.orig.png")), capture);
}

TEST_F(ScreenEditing, PatchesAreDrawnBeforeZones)
{
    const NormRect patchRect{0.1, 0.1, 0.3, 0.2};
    const std::vector<RedactShape> shapes{zone(0, 0, 0.5, 0.5)};
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", shapes, kStyle, {newPatch(solid(Qt::red), patchRect)}));

    // The reference is built by patching the original first and redacting second; an exact match
    // pins the library to that order.
    const QImage expected = ImageRedactor::redact(ImagePatcher::draw(StillFile::read(path("01.orig.png")),
                                                                      solid(Qt::red), patchRect),
                                                  shapes, kStyle);
    const QImage baked = image("01.png");
    EXPECT_EQ(maxChannelDifference(baked, expected), 0);
    // A patch drawn after the zones would show through unfrosted.
    EXPECT_NE(baked.pixelColor(30, 40), QColor(Qt::red));

    const QStringList patches = patchFiles();
    ASSERT_EQ(patches.size(), 1);
    // The stored name is the screen's stem, ".patch-", a 36-character uuid in uppercase hex and
    // dashes, then ".png".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^01\\.patch-[0-9A-F-]{36}\\.png$")).match(patches[0]).hasMatch())
        << patches[0].toStdString();
    ASSERT_TRUE(entry().patches);
    ASSERT_EQ(entry().patches->size(), 1u);
    EXPECT_EQ(entry().patches->at(0).file, patches[0]);
    EXPECT_EQ(entry().patches->at(0).rect, patchRect);
}

TEST_F(ScreenEditing, PatchImagesAreWrittenOnceAndRemovedWhenNoLongerListed)
{
    const NormRect rect{0.5, 0.6, 0.25, 0.1};
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {zone(0, 0, 1, 0.2)}, kStyle, {newPatch(solid(Qt::blue), rect)}));
    const QStringList written = patchFiles();
    ASSERT_EQ(written.size(), 1);
    const QByteArray baked = lib.readFile(file("01.png"));

    // What the editor loads and saves unchanged writes nothing new and bakes the same file.
    FlowLibrary::ScreenEdits loaded = library->edits(kFolder, "01.png");
    ASSERT_EQ(loaded.patches.size(), 1u);
    EXPECT_EQ(loaded.patches[0].file, written[0]);
    EXPECT_EQ(loaded.patches[0].image.size(), QSize(12, 8));
    EXPECT_EQ(loaded.style, kStyle);
    // Saving the loaded drafts unchanged must reuse the same patch file and bake byte-identical
    // output.
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", loaded.shapes, *loaded.style, loaded.patches));
    EXPECT_EQ(patchFiles(), written);
    EXPECT_EQ(lib.readFile(file("01.png")), baked);

    // A draft that was never stored gets a new image each save; the previous one goes.
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {}, kStyle, {newPatch(solid(Qt::green), rect)}));
    // Each save gets a draft without a file, so each writes a new image; the count of 1 shows the
    // previous image was removed once it was no longer listed.
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {}, kStyle, {newPatch(solid(Qt::green), rect)}));
    const QStringList latest = patchFiles();
    ASSERT_EQ(latest.size(), 1);
    EXPECT_NE(latest[0], written[0]);
    EXPECT_EQ(entry().patches->at(0).file, latest[0]);
    EXPECT_FALSE(entry().redactStyle) << "a style is kept only with zones";

    // Nothing left to draw: the capture's own bytes come back and the original stays.
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {}, kStyle, {}));
    EXPECT_EQ(lib.readFile(file("01.png")), capture);
    EXPECT_TRUE(patchFiles().isEmpty());
    EXPECT_FALSE(entry().redactions);
    EXPECT_FALSE(entry().patches);
    EXPECT_TRUE(library->hasOriginal(kFolder, "01.png"));
}

TEST_F(ScreenEditing, RevertRestoresTheCaptureAndClearsTheEdits)
{
    const auto captureTime = FileTimes::modificationTime(path("01.png"));
    ASSERT_TRUE(captureTime);
    // Makes any copy written during the test carry a later modification time than the capture's.
    QTest::qWait(20);  // a copy made now would carry a later time
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {zone(0.2, 0.2, 0.5, 0.5, RedactShape::Kind::ellipse)}, kStyle,
                                   {newPatch(solid(Qt::red), NormRect{0, 0, 0.2, 0.2})}));
    // The tile's picture of the baked screen, in memory and as a sidecar.
    const QImage tile = ThumbnailStore::makeThumbnail(path("01.png"));
    ASSERT_FALSE(tile.isNull());
    ThumbnailCache::shared().insert(tile, path("01.png"));

    ASSERT_TRUE(library->revertScreen(kFolder, "01.png"));

    EXPECT_EQ(lib.readFile(file("01.png")), capture);
    // The restored file must carry the capture's time from before the save; the 20 ms wait makes a
    // freshly written file distinguishable.
    EXPECT_EQ(FileTimes::modificationTime(path("01.png")), captureTime) << "the capture keeps its time";
    EXPECT_FALSE(lib.exists(file("01.orig.png")));
    EXPECT_FALSE(library->hasOriginal(kFolder, "01.png"));
    // With no original left, the editing source falls back to the screen file itself.
    EXPECT_EQ(library->editingSourceURL(kFolder, "01.png"), path("01.png"));
    EXPECT_TRUE(patchFiles().isEmpty());
    const ScreenRef reverted = entry();
    EXPECT_FALSE(reverted.redactions);
    EXPECT_FALSE(reverted.redactStyle);
    EXPECT_FALSE(reverted.patches);
    EXPECT_TRUE(ThumbnailCache::shared().image(path("01.png")).isNull());
    EXPECT_TRUE(ThumbnailStore::load(path("01.png")).isNull()) << "the blurred sidecar must not stand for the capture";
    const FlowLibrary::ScreenEdits none = library->edits(kFolder, "01.png");
    EXPECT_TRUE(none.shapes.empty());
    EXPECT_TRUE(none.patches.empty());
}

TEST_F(ScreenEditing, ASaveDropsTheScreensThumbnail)
{
    const QImage tile = ThumbnailStore::makeThumbnail(path("01.png"));
    ASSERT_FALSE(tile.isNull());
    ThumbnailCache::shared().insert(tile, path("01.png"));
    ASSERT_FALSE(ThumbnailStore::load(path("01.png")).isNull());

    // Any save, even one whole-image zone with no patches, must drop both the in-memory tile and
    // the sidecar.
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {zone(0, 0, 1, 1)}, kStyle, {}));
    EXPECT_TRUE(ThumbnailCache::shared().image(path("01.png")).isNull());
    EXPECT_TRUE(ThumbnailStore::load(path("01.png")).isNull());
}

TEST_F(ScreenEditing, NoOriginalMeansNoSave)
{
    // Without a kept original, baking would draw over the only copy of the capture.
    library->adjustEditingStore = [](FlowStore& store) {
        store.fileCopier = [](const QString&, const QString& to) {
            throw injectedError(FileError::Kind::writeFailed, to);
        };
    };
    // Record bytes from before the save, to show the failed save wrote no record.
    const QByteArray record = lib.readFile(file("meta.json"));

    EXPECT_FALSE(library->saveEdits(kFolder, "01.png", {zone(0, 0, 0.5, 0.5)}, kStyle,
                                    {newPatch(solid(Qt::red), NormRect{0, 0, 0.2, 0.2})}));
    EXPECT_EQ(lib.readFile(file("01.png")), capture);
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
    EXPECT_FALSE(lib.exists(file("01.orig.png")));
    // Patch images are not written either, so the whole save, not only its bake, was abandoned.
    EXPECT_TRUE(patchFiles().isEmpty());
}

TEST_F(ScreenEditing, EditsThatCannotBeRecordedAreAFailureAndLeaveNoPatchImage)
{
    // Each case arranges one way for the record step to fail after the original has been kept.
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases{
        {"record write fails",
         [&] {
             library->adjustEditingStore = [](FlowStore& store) {
                 store.recordWriter = [](const QByteArray&, const QString& to) {
                     throw injectedError(FileError::Kind::writeFailed, to);
                 };
             };
         }},
        {"record unreadable", [&] { lib.writeFile(file("meta.json"), "{ not json"); }},
    };
    // Every iteration resets the screen, the record, the original and the hook first, so one
    // case's state cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib.writeFile(file("01.png"), capture);
        lib.writeFile(file("meta.json"), FlowStore::encoder().encode(sampleMeta("Pay", 1)));
        QFile::remove(path("01.orig.png"));
        library->adjustEditingStore = nullptr;
        // Runs after the fresh record is written, so the unreadable-record case overwrites it.
        c.arrange();
        const QByteArray record = lib.readFile(file("meta.json"));

        EXPECT_FALSE(library->saveEdits(kFolder, "01.png", {zone(0, 0, 0.5, 0.5)}, kStyle,
                                        {newPatch(solid(Qt::red), NormRect{0, 0, 0.2, 0.2})}));
        EXPECT_EQ(lib.readFile(file("meta.json")), record);
        EXPECT_TRUE(patchFiles().isEmpty());
        // The original copied before the record step failed stays, holding the capture.
        EXPECT_EQ(lib.readFile(file("01.orig.png")), capture) << "the original is kept for a revert";
    }
}

TEST_F(ScreenEditing, AFailedRestoreKeepsTheEditsRecorded)
{
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {zone(0, 0, 0.5, 0.5)}, kStyle,
                                   {newPatch(solid(Qt::red), NormRect{0, 0, 0.2, 0.2})}));
    const QByteArray baked = lib.readFile(file("01.png"));
    const QByteArray record = lib.readFile(file("meta.json"));
    library->adjustEditingStore = [](FlowStore& store) {
        // Moving a file is made to throw, so revert cannot put the original back.
        store.fileMover = [](const QString&, const QString& to) { throw injectedError(FileError::Kind::moveFailed, to); };
    };

    EXPECT_FALSE(library->revertScreen(kFolder, "01.png"));
    EXPECT_EQ(lib.readFile(file("01.png")), baked);
    EXPECT_EQ(lib.readFile(file("01.orig.png")), capture);
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
    // The patch image also stays, since the record still lists it.
    EXPECT_EQ(patchFiles().size(), 1);

    library->adjustEditingStore = nullptr;
    // With the hook cleared the same revert succeeds, showing the failed one left a state that can
    // still be reverted.
    EXPECT_TRUE(library->revertScreen(kFolder, "01.png"));
    EXPECT_EQ(lib.readFile(file("01.png")), capture);
    EXPECT_TRUE(patchFiles().isEmpty());
}

TEST_F(ScreenEditing, RevertWithoutOriginalKeepsTheFileAndClearsTheRecord)
{
    // The record is edited by hand to list zones, a style and this patch, but no 01.orig.png
    // exists, so revert has no original to restore.
    lib.writeFile(file("01.patch-A.png"), StillFile::encodePng(solid(Qt::red)));
    FlowMeta meta = lib.store().readMeta(kFolder);
    meta.screens[0].redactions = std::vector<RedactShape>{zone(0, 0, 1, 1)};
    meta.screens[0].redactStyle = kStyle;
    meta.screens[0].patches = std::vector<RedactPatch>{{QUuid::createUuid(), "01.patch-A.png", NormRect{0, 0, 1, 1}}};
    lib.store().writeMeta(meta, kFolder);

    EXPECT_TRUE(library->revertScreen(kFolder, "01.png"));
    // 01.png still holds the capture because nothing baked it; revert leaves the file and clears
    // only what the record lists.
    EXPECT_EQ(lib.readFile(file("01.png")), capture);
    EXPECT_FALSE(lib.exists(file("01.patch-A.png")));
    EXPECT_FALSE(entry().redactions);
    EXPECT_FALSE(entry().redactStyle);
    EXPECT_FALSE(entry().patches);
}

TEST_F(ScreenEditing, EditsLeaveOutWhatCannotBeLoaded)
{
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", {zone(0.1, 0.2, 0.3, 0.4)}, kStyle,
                                   {newPatch(solid(Qt::red), NormRect{0, 0, 0.2, 0.2}),
                                    newPatch(solid(Qt::blue), NormRect{0.5, 0.5, 0.2, 0.2})}));
    const QStringList stored = patchFiles();
    ASSERT_EQ(stored.size(), 2);
    const QString gone = entry().patches->at(0).file;
    // The first listed patch's image is deleted behind the library's back.
    ASSERT_TRUE(QFile::remove(lib.path(kFolder + QLatin1Char('/') + gone)));

    // The zones still load and only the patch whose image can be read is returned; pixel (3, 3)
    // lies inside its 12x8 image.
    const FlowLibrary::ScreenEdits loaded = library->edits(kFolder, "01.png");
    EXPECT_EQ(geometry(loaded.shapes), geometry({zone(0.1, 0.2, 0.3, 0.4)}));
    ASSERT_EQ(loaded.patches.size(), 1u);
    EXPECT_EQ(loaded.patches[0].rect, (NormRect{0.5, 0.5, 0.2, 0.2}));
    EXPECT_EQ(loaded.patches[0].image.pixelColor(3, 3), QColor(Qt::blue));

    // Both an unlisted screen and a name that climbs out of the flow yield empty edits with no
    // style.
    for (const char* name : {"09.png", "../../x.png"}) {
        const FlowLibrary::ScreenEdits none = library->edits(kFolder, name);
        EXPECT_TRUE(none.shapes.empty() && none.patches.empty() && !none.style) << name;
    }
}

TEST_F(ScreenEditing, NamesThatLeaveTheFlowAreRefused)
{
    lib.writeFile("outside.png", capture);
    // A name that climbs out, an absolute path and an empty name are each refused by all four
    // calls, and editingSourceURL gives an empty string.
    for (const char* name : {"../../../outside.png", "/etc/passwd", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(library->saveEdits(kFolder, name, {zone(0, 0, 1, 1)}, kStyle, {}));
        EXPECT_FALSE(library->revertScreen(kFolder, name));
        EXPECT_FALSE(library->hasOriginal(kFolder, name));
        EXPECT_TRUE(library->editingSourceURL(kFolder, name).isEmpty());
    }
    // A stored patch name from a tampered record is refused before anything is written.
    PatchDraft escaping = newPatch(solid(Qt::red), NormRect{0, 0, 1, 1});
    // A draft whose stored file points outside the flow, as a hand-edited record could hold.
    escaping.file = QStringLiteral("../../../outside.png");
    EXPECT_FALSE(library->saveEdits(kFolder, "01.png", {}, kStyle, {escaping}));
    EXPECT_EQ(lib.readFile(file("01.png")), capture);
    // Neither the screen nor the outside file changed, so the check ran before any write.
    EXPECT_EQ(lib.readFile("outside.png"), capture);
}

TEST_F(ScreenEditing, RenamingStoresTheDisplayNameAsGiven)
{
    struct Case {
        std::optional<QString> name;
        std::optional<QString> stored;
    };
    // Names are stored as given, even all spaces; an empty QString and nullopt both clear the
    // name, and the repeated "Card form" shows a name can be set again after a clear.
    const std::vector<Case> cases{
        {QStringLiteral("Card form"), QStringLiteral("Card form")},
        {QStringLiteral("   "), QStringLiteral("   ")},
        {QString(), std::nullopt},
        {QStringLiteral("Card form"), QStringLiteral("Card form")},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(library->renameScreen(kFolder, "01.png", c.name));
        EXPECT_EQ(entry().name, c.stored);
    }

    // The same name again writes nothing and does not reload.
    ASSERT_TRUE(library->renameScreen(kFolder, "01.png", QStringLiteral("Pay")));
    const QByteArray record = lib.readFile(file("meta.json"));
    // Watches for the reload signal a changed record would cause.
    QSignalSpy reloads(library.get(), &FlowLibrary::summariesChanged);
    // Renaming to the current name still reports success.
    EXPECT_TRUE(library->renameScreen(kFolder, "01.png", QStringLiteral("Pay")));
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
    EXPECT_EQ(reloads.count(), 0);

    // An unlisted screen is refused and the record stays byte-for-byte the same.
    EXPECT_FALSE(library->renameScreen(kFolder, "07.png", QStringLiteral("Nowhere")));
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
}

TEST_F(ScreenEditing, AClipIsBakedFromItsOriginalAndRevertedByAnEmptySave)
{
    addClip(60);
    const QByteArray clip = lib.readFile(file("02.mov"));
    const ClipFacts before = clipFacts(path("02.mov"));
    const std::vector<RedactShape> shapes{zone(0, 0, 1, 0.1)};

    // The bake runs in the background and reports through a QFuture whose result says whether it
    // saved.
    QFuture<bool> saving = library->saveVideoEdits(kFolder, "02.mov", shapes, kStyle);
    ASSERT_TRUE(awaitResult(saving, 60000));
    // Progress runs over 0..1000 and, by the end, has passed 900.
    EXPECT_EQ(saving.progressMaximum(), 1000);
    EXPECT_GT(saving.progressValue(), 900) << "progress is told as the frames go";

    EXPECT_EQ(lib.readFile(file("02.orig.mov")), clip);
    const ClipFacts after = clipFacts(path("02.mov"));
    // Frame size, every frame's timestamp and the audio digest must match the capture, so only
    // pixels change.
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.framePts, before.framePts);
    EXPECT_NEAR(after.duration, 2.0, 1e-6);
    EXPECT_EQ(after.audioDigest, before.audioDigest);
    VideoReader original(path("02.orig.mov")), baked(path("02.mov"));
    const auto first = original.nextFrame(), firstBaked = baked.nextFrame();
    ASSERT_TRUE(first && firstBaked);
    const QRect top(0, 0, 160, 10), below(0, 20, 160, 100);
    // The zone is the top 0.1 of a 120-pixel-high frame, so a 10-row strip must be frosted, while
    // rows from 20 down must stay within 32 dB PSNR of the original.
    EXPECT_LT(roughness(firstBaked->image, top), roughness(first->image, top) / 4);
    EXPECT_GE(psnr(firstBaked->image, first->image, below), 32.0);
    EXPECT_EQ(geometry(*entry("02.mov").redactions), geometry(shapes));
    EXPECT_EQ(entry("02.mov").redactStyle, kStyle);
    // Clip saves take no patches, so none is recorded.
    EXPECT_FALSE(entry("02.mov").patches);

    // Saving again starts from the original, not from the baked clip.
    ASSERT_TRUE(awaitResult(library->saveVideoEdits(kFolder, "02.mov", shapes, kStyle), 60000));
    EXPECT_EQ(lib.readFile(file("02.orig.mov")), clip);

    // An empty save reverts the clip: the capture's bytes return and, unlike a still, no original
    // is kept.
    ASSERT_TRUE(awaitResult(library->saveVideoEdits(kFolder, "02.mov", {}, kStyle)));
    EXPECT_EQ(lib.readFile(file("02.mov")), clip);
    EXPECT_FALSE(library->hasOriginal(kFolder, "02.mov"));
    EXPECT_FALSE(entry("02.mov").redactions);
}

TEST_F(ScreenEditing, AFailedClipBakeChangesNeitherClipNorRecord)
{
    // The record lists a clip whose file holds bytes no decoder can read.
    FlowMeta meta = lib.store().readMeta(kFolder);
    ScreenRef stand;
    stand.filename = QStringLiteral("02.mov");
    meta.screens.push_back(stand);
    lib.store().writeMeta(meta, kFolder);
    lib.writeFile(file("02.mov"), "not a movie");
    const QByteArray record = lib.readFile(file("meta.json"));
    QSignalSpy reloads(library.get(), &FlowLibrary::summariesChanged);

    // The failure comes back through the future as a ClipSaveError of kind unreadable.
    const auto error = awaitError<ClipSaveError>(library->saveVideoEdits(kFolder, "02.mov", {zone(0, 0, 1, 0.1)}, kStyle));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), ClipSaveError::Kind::unreadable);
    EXPECT_EQ(lib.readFile(file("02.mov")), "not a movie");
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
    // No summariesChanged signal is expected, since neither the clip nor the record changed.
    EXPECT_EQ(reloads.count(), 0);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_FALSE(library->hasOriginal(kFolder, "02.mov")) << "no copy of the clip is kept for a save that failed";
}

TEST_F(ScreenEditing, ACancelledClipSaveLeavesClipAndRecord)
{
    addClip(60);
    const QByteArray clip = lib.readFile(file("02.mov"));
    const QByteArray record = lib.readFile(file("meta.json"));

    QFuture<bool> saving = library->saveVideoEdits(kFolder, "02.mov", {zone(0, 0, 1, 0.1)}, kStyle);
    // Cancelled right after starting; the pool is drained and events processed so any queued
    // completion runs before the checks.
    saving.cancel();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    EXPECT_TRUE(saving.isCanceled());
    EXPECT_EQ(lib.readFile(file("02.mov")), clip);
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
    // A cancelled bake must leave no staging file behind.
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(ScreenEditing, AClipBakeRecordsItsEditsInTheLibraryItBakedIn)
{
    addClip(30);
    // Another library with a flow of the same folder name and a clip of the same name.
    TempLibrary other;
    // A second library with the same folder and clip name, so a bake that looked up its flow again
    // by relative path would find this one.
    other.addFlow(kFolder, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 0);
    FlowMeta otherMeta = other.store().readMeta(kFolder);
    ScreenRef otherClip;
    otherClip.filename = QStringLiteral("02.mov");
    otherMeta.screens.push_back(otherClip);
    other.store().writeMeta(otherMeta, kFolder);
    other.writeFile(file("02.mov"), "their clip");
    const QByteArray otherRecord = other.readFile(file("meta.json"));
    const std::vector<RedactShape> shapes{zone(0, 0, 1, 0.1)};

    QFuture<bool> saving = library->saveVideoEdits(kFolder, "02.mov", shapes, kStyle);
    // The root is switched while the bake runs; its record still goes to the library it started
    // in.
    settings->setRootFolderPath(other.root());  // while the bake runs
    ASSERT_TRUE(awaitResult(saving, 60000));

    // The other library's record and clip are untouched.
    EXPECT_EQ(other.readFile(file("meta.json")), otherRecord) << "the other library's flow was not baked";
    EXPECT_EQ(other.readFile(file("02.mov")), "their clip");
    ASSERT_TRUE(entry("02.mov").redactions);
    EXPECT_EQ(geometry(*entry("02.mov").redactions), geometry(shapes));
}

TEST_F(ScreenEditing, NothingReplacesAClipWhileItsBakeIsUnderWay)
{
    addClip(60);
    const QByteArray clip = lib.readFile(file("02.mov"));
    const std::vector<RedactShape> shapes{zone(0, 0, 1, 0.1)};

    QFuture<bool> saving = library->saveVideoEdits(kFolder, "02.mov", shapes, kStyle);
    // A revert now would be undone by the bake's swap, losing the capture for good.
    EXPECT_FALSE(library->revertScreen(kFolder, "02.mov"));
    // Both an empty save and a second bake of the same clip are refused while the first runs;
    // awaitResult gives false for them.
    EXPECT_FALSE(awaitResult(library->saveVideoEdits(kFolder, "02.mov", {}, kStyle)));
    EXPECT_FALSE(awaitResult(library->saveVideoEdits(kFolder, "02.mov", shapes, kStyle)));
    ASSERT_TRUE(awaitResult(saving, 60000));
    // The running bake still kept the capture as the original.
    EXPECT_EQ(lib.readFile(file("02.orig.mov")), clip);

    // Once the bake has ended the clip can be reverted to the capture.
    EXPECT_TRUE(library->revertScreen(kFolder, "02.mov"));
    EXPECT_EQ(lib.readFile(file("02.mov")), clip);
    EXPECT_FALSE(entry("02.mov").redactions);
}

// A bake ends by replacing the file of its screen's name. While it runs, whatever would give
// that name to another screen, or take the flow's folder away, is refused as busy.
TEST_F(ScreenEditing, FileOperationsOnAFlowWaitForItsClipBake)
{
    addClip(60);
    // A second clip, after it, whose bytes the bake must never touch.
    writeClip(path("03.mov"), QSize(96, 64), 20, 30, false);
    FlowMeta meta = lib.store().readMeta(kFolder);
    meta.screens.push_back(ScreenRef{});
    meta.screens.back().filename = QStringLiteral("03.mov");
    lib.store().writeMeta(meta, kFolder);
    const QByteArray other = lib.readFile(file("03.mov"));
    const QString target = QStringLiteral("notes/drafts/other");
    lib.addFlow(target, "Other", QStringLiteral("Notes"), QStringLiteral("Drafts"), 1);
    // Reload so the library sees the new target flow used by the move cases.
    library->reload();
    const std::vector<RedactShape> shapes{zone(0, 0, 1, 0.1)};

    QFuture<bool> saving = library->saveVideoEdits(kFolder, "02.mov", shapes, kStyle);
    // The busy state is per flow: the target flow is not saving.
    EXPECT_TRUE(library->isSavingClip(kFolder));
    EXPECT_FALSE(library->isSavingClip(target));

    // Each of these would move, rename or remove a file in the busy flow and must throw
    // FlowBusyError of kind clipBeingSaved with a message; getting through without a throw is a
    // failure.
    const std::pair<const char*, std::function<void()>> refused[] = {
        {"reorder", [&] { library->reorderScreens(kFolder, {"01.png", "03.mov", "02.mov"}); }},
        {"delete another screen", [&] { library->deleteScreens(kFolder, {"01.png"}); }},
        {"duplicate", [&] { library->duplicateScreens(kFolder, {"01.png"}); }},
        {"renumber", [&] { library->renumberScreens(kFolder); }},
        {"move out", [&] { library->moveScreens(kFolder, {"01.png"}, target, 0); }},
        {"move in", [&] { library->moveScreens(target, {"01.png"}, kFolder, 0); }},
    };
    for (const auto& [what, operation] : refused) {
        SCOPED_TRACE(what);
        try {
            operation();
            ADD_FAILURE() << "not refused";
        } catch (const FlowBusyError& e) {
            EXPECT_EQ(e.kind(), FlowBusyError::Kind::clipBeingSaved);
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
    // A copy of the record differing only in categoryL1, passed to save().
    FlowMeta refiled = lib.store().readMeta(kFolder);
    refiled.categoryL1 = QStringLiteral("Elsewhere");
    // Flow-level operations report refusal through a result whose stands() or allStand() is false,
    // and 02.mov must still exist after each.
    const std::pair<const char*, std::function<bool()>> failing[] = {
        {"rename the flow", [&] { return library->renameFolder(kFolder, "Paying").stands(); }},
        {"re-file the flow", [&] { return library->save(refiled, kFolder).stands(); }},
        {"move to another section", [&] { return library->moveFlow(kFolder, std::nullopt, QStringLiteral("Else")).stands(); }},
        {"delete the flow", [&] { return library->deleteFlow(kFolder).stands(); }},
        {"delete the application", [&] { return library->deleteApplication("Shop").allStand(); }},
    };
    for (const auto& [what, operation] : failing) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(operation());
        EXPECT_TRUE(lib.exists(file("02.mov")));
    }
    // What moves no file still works.
    EXPECT_TRUE(library->renameScreen(kFolder, "03.mov", QStringLiteral("Checkout clip")));

    ASSERT_TRUE(awaitResult(saving, 60000));
    EXPECT_FALSE(library->isSavingClip(kFolder));
    EXPECT_EQ(lib.readFile(file("03.mov")), other) << "the other clip keeps its bytes";
    // The bake finished into 02.mov, so it differs from its original.
    EXPECT_NE(lib.readFile(file("02.mov")), lib.readFile(file("02.orig.mov")));
    EXPECT_EQ(geometry(*entry("02.mov").redactions), geometry(shapes));
    EXPECT_FALSE(entry("03.mov").redactions);
    std::vector<QString> names;
    for (const ScreenRef& screen : lib.store().readMeta(kFolder).screens)
        names.push_back(screen.filename);
    // Screen order is as before, so none of the refused reorders went through.
    EXPECT_EQ(names, (std::vector<QString>{"01.png", "02.mov", "03.mov"}));
    // The move into the target flow was refused too.
    EXPECT_EQ(lib.store().readMeta(target).screens.size(), 1u);

    // Once the bake is over the clip moves with its record.
    const QByteArray baked = lib.readFile(file("02.mov"));
    // After the bake a reorder renames files: 03.mov now holds the baked bytes, 02.mov the second
    // clip, and the edits follow the file they belong to.
    library->reorderScreens(kFolder, {"01.png", "03.mov", "02.mov"});
    EXPECT_EQ(lib.readFile(file("03.mov")), baked);
    EXPECT_EQ(lib.readFile(file("02.mov")), other);
    EXPECT_EQ(geometry(*entry("03.mov").redactions), geometry(shapes));
    EXPECT_FALSE(entry("02.mov").redactions);
}

// The model that started a bake may go before the bake ends (its window closed): the clip
// and its record must still agree.
TEST_F(ScreenEditing, AModelDestroyedDuringAClipBakeLeavesClipAndRecordAgreeing)
{
    // A longer clip, so the bake is likely still running when the library goes.
    addClip(90);
    const QByteArray clip = lib.readFile(file("02.mov"));
    QFuture<bool> saving = library->saveVideoEdits(kFolder, "02.mov", {zone(0, 0, 1, 0.1)}, kStyle);
    // Destroys the library while the bake may still be running; draining the pool lets the bake
    // end either way.
    library.reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    // Either outcome is allowed, but the file and the record must agree on it.
    const bool baked = lib.readFile(file("02.mov")) != clip;
    EXPECT_EQ(entry("02.mov").redactions.has_value(), baked);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    // A fresh library is made because the fixture's destructor waits on it.
    library = std::make_unique<FlowLibrary>(*settings, std::make_shared<CountingRecognizer>());
}

TEST_F(ScreenEditing, SavingInTheBackgroundBakesWhatTheDirectSaveBakesAndSaysWhyItFailed)
{
    const std::vector<RedactShape> zones{zone(0.1, 0.1, 0.5, 0.3), zone(0.2, 0.6, 0.4, 0.2, RedactShape::Kind::ellipse)};
    const std::vector<PatchDraft> patches{newPatch(solid(Qt::red), NormRect{0, 0, 0.2, 0.2})};
    // A direct save, whose bake is the reference for the background one.
    ASSERT_TRUE(library->saveEdits(kFolder, "01.png", zones, kStyle, patches));
    const QImage direct = image("01.png");
    // Reverting first makes the background save start from the same capture.
    ASSERT_TRUE(library->revertScreen(kFolder, "01.png"));

    // The background variant is expected to produce the same pixels, record, patch image and
    // original.
    QFuture<bool> saved = library->saveEditsInBackground(kFolder, "01.png", zones, kStyle, patches);
    EXPECT_TRUE(awaitResult(saved));
    EXPECT_EQ(image("01.png"), direct);
    EXPECT_EQ(geometry(entry().redactions.value_or(std::vector<RedactShape>{})), geometry(zones));
    EXPECT_EQ(patchFiles().size(), 1);
    EXPECT_EQ(lib.readFile(file("01.orig.png")), capture);

    // A failure leaves the baked screen and its record as they were, and says what went wrong.
    ASSERT_TRUE(library->revertScreen(kFolder, "01.png"));
    library->adjustEditingStore = [](FlowStore& store) {
        // Copying the original throws, which the background save reports as
        // StillEditError::Kind::originalNotKept.
        store.fileCopier = [](const QString&, const QString& to) { throw injectedError(FileError::Kind::writeFailed, to); };
    };
    const QByteArray record = lib.readFile(file("meta.json"));
    const auto error = awaitError<StillEditError>(library->saveEditsInBackground(kFolder, "01.png", zones, kStyle, patches));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), StillEditError::Kind::originalNotKept);
    // The failed save leaves the capture, the record and no patch image.
    EXPECT_EQ(lib.readFile(file("01.png")), capture);
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
    EXPECT_TRUE(patchFiles().isEmpty());

    library->adjustEditingStore = [](FlowStore& store) {
        // Writing the record throws, which is reported as StillEditError::Kind::notRecorded.
        store.recordWriter = [](const QByteArray&, const QString& to) { throw injectedError(FileError::Kind::writeFailed, to); };
    };
    const auto unrecorded =
        awaitError<StillEditError>(library->saveEditsInBackground(kFolder, "01.png", zones, kStyle, patches));
    ASSERT_TRUE(unrecorded.has_value());
    EXPECT_EQ(unrecorded->kind(), StillEditError::Kind::notRecorded);
    EXPECT_EQ(lib.readFile(file("meta.json")), record);
    EXPECT_TRUE(patchFiles().isEmpty());
}

namespace {

// Every file step from the `k`-th on fails with `err` (syncs too), on any thread, until the
// object goes; counts them all.
class BrokenFromStep {
public:
    // Every file step increments the counter, and from the k-th step on the hook returns err in
    // place of success; with k at the int maximum nothing fails and steps are only counted.
    BrokenFromStep(int k, int err)
    {
        FileSteps::setHook([this, k, err](FileSteps::Step, const QString&) { return ++steps_ >= k ? err : 0; });
    }
    // Removing the hook ends the broken window, so the object's scope is exactly how long the disk
    // stays broken.
    ~BrokenFromStep() { FileSteps::setHook({}); }
    int steps() const { return steps_; }

private:
    // Atomic because the hook is also called from worker threads.
    std::atomic<int> steps_{0};
};

// Runs `save` once to count its steps, then, from `reset` each time, on a disk that fails
// every step from each step on (full, then broken) and stays so through the reload that
// follows. Once the disk works again the library is reopened: no change is left pending and
// `check` is told whether the save said it saved.
void saveOnDisksThatStayBroken(FlowLibrary& library, const std::function<bool()>& save,
                               const std::function<void()>& reset, const std::function<void(bool saved)>& check)
{
    // Runs one full save on a working disk to learn how many file steps it takes.
    int steps = 0;
    {
        const BrokenFromStep counting(std::numeric_limits<int>::max(), 0);
        ASSERT_TRUE(save());
        // Waiting inside the scope counts the background writes the save triggers too.
        ASSERT_TRUE(waitForIndexing(library));
        steps = counting.steps();
    }
    // More than five steps are needed for the sweep below to be meaningful.
    ASSERT_GT(steps, 5);
    // Each pass runs once with ENOSPC (full disk) and once with EIO (broken disk).
    for (const int err : {ENOSPC, EIO}) {
        // k = 1 fails every step from the first; k = steps lets all but the last succeed, so each
        // point where a save could stop is tried.
        for (int k = 1; k <= steps; ++k) {
            SCOPED_TRACE(std::string(err == ENOSPC ? "ENOSPC" : "EIO") + " from step " + std::to_string(k) + " of "
                         + std::to_string(steps));
            reset();
            ASSERT_TRUE(waitForIndexing(library));
            bool saved = false;
            {
                // The broken disk lasts through the wait, since writes made after save() returns
                // go through the same hook.
                const BrokenFromStep broken(k, err);
                saved = save();
                ASSERT_TRUE(waitForIndexing(library));  // its writes go through the same hook
            }
            // Reopened once the disk works again; no journal entry may still be pending after
            // that.
            library.reload();
            ASSERT_TRUE(waitForIndexing(library));
            EXPECT_TRUE(JournalRun::pending(library.store()).isEmpty()) << "a change is still pending";
            check(saved);
            // Stops at the first failing step so one fault does not repeat for every later step.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

}  // namespace

// A still's save on a disk that stays full or broken: the reopened library finds the screen's
// file and its original, a record that agrees with them, and the save said it saved exactly
// when its edits are there.
TEST_F(ScreenEditing, AStillSaveOnADiskThatStaysBrokenLosesNoScreenFile)
{
    saveOnDisksThatStayBroken(
        *library,
        [&] {
            // The save under test: one zone and one patch, giving both an original and a patch
            // image to check.
            return library->saveEdits(kFolder, "01.png", {zone(0, 0, 0.5, 0.5)}, kStyle,
                                      {newPatch(solid(Qt::red), NormRect{0, 0, 0.2, 0.2})});
        },
        [&] {
            // Every run starts from a wiped root with only the flow and the capture, so a previous
            // run's leftovers cannot hide a loss.
            QDir(lib.root()).removeRecursively();
            lib.addFlow(kFolder, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
            lib.writeFile(file("01.png"), capture);
            library->reload();
        },
        [&](bool saved) {
            ASSERT_TRUE(lib.exists(file("01.png"))) << "listed file missing: 01.png";
            const ScreenRef screen = entry();
            // The save's own answer must match whether the edits are recorded.
            EXPECT_EQ(saved, screen.redactions.has_value()) << (saved ? "said saved, not recorded" : "said failed, recorded");
            if (screen.redactions) {
                EXPECT_EQ(lib.readFile(file("01.orig.png")), capture);
                // Recorded edits must come with a drawn screen, the capture as original and the
                // listed patch image present.
                EXPECT_NE(lib.readFile(file("01.png")), capture) << "recorded, not drawn";
                ASSERT_TRUE(screen.patches && screen.patches->size() == 1);
                EXPECT_TRUE(lib.exists(kFolder + "/" + screen.patches->front().file)) << "listed patch image missing";
            } else {
                // Unrecorded edits mean the screen must still hold the capture's bytes.
                EXPECT_EQ(lib.readFile(file("01.png")), capture);
            }
            EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        });
}

// The same for a clip's bake, from any step of the encoding or of putting the clip in place.
TEST_F(ScreenEditing, AClipSaveOnADiskThatStaysBrokenLosesNoScreenFile)
{
    // Six frames keep the clip's step count small; the sweep runs two saves per step.
    addClip(6);
    const QByteArray clip = lib.readFile(file("02.mov"));
    const QByteArray record = lib.readFile(file("meta.json"));
    saveOnDisksThatStayBroken(
        *library,
        [&] {
            // A failure reported through the future surfaces here as an exception and is counted
            // as not saved.
            try {
                return awaitResult(library->saveVideoEdits(kFolder, "02.mov", {zone(0, 0, 1, 0.1)}, kStyle));
            } catch (const std::exception&) {
                return false;
            }
        },
        [&] {
            QDir(lib.root()).removeRecursively();
            lib.addFlow(kFolder, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 1);
            lib.writeFile(file("01.png"), capture);
            // The clip's bytes and the record listing it are restored too, since addFlow alone
            // leaves no clip entry.
            lib.writeFile(file("02.mov"), clip);
            lib.writeFile(file("meta.json"), record);
            library->reload();
        },
        [&](bool saved) {
            ASSERT_TRUE(lib.exists(file("02.mov"))) << "listed file missing: 02.mov";
            const ScreenRef screen = entry("02.mov");
            EXPECT_EQ(saved, screen.redactions.has_value()) << (saved ? "said saved, not recorded" : "said failed, recorded");
            if (screen.redactions) {
                EXPECT_EQ(lib.readFile(file("02.orig.mov")), clip);
                // A recorded bake must leave a clip whose first frame still decodes.
                EXPECT_TRUE(VideoReader(path("02.mov")).nextFrame().has_value()) << "the baked clip is whole";
            } else {
                // If nothing was recorded, the clip must be the capture byte for byte.
                EXPECT_EQ(lib.readFile(file("02.mov")), clip);
            }
            EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        });
}
