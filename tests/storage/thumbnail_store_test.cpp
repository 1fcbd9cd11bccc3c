/*
 * Tests ThumbnailStore: where a screen's sidecar JPEG lives, how big it is, when a stored one
 * still matches its screen, and how apply, remap and place move, drop or install sidecars. Each
 * test builds files in a fresh TempLibrary and reads the results back from disk. The store's
 * outcomes are therefore checked through paths, contents and modification times, not through its
 * internals. A sidecar is treated as valid only while its time matches the screen's, so several
 * tests shift one of the two times on purpose.
 */
#include "storage/file_times.h"
#include "storage/thumbnail_store.h"
#include "support/temp_library.h"
#include "store_faults.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// Two folder paths relative to the library root; the tests that move a screen between folders use
// both.
const QString kA = QStringLiteral("app/cat/a");
const QString kB = QStringLiteral("app/cat/b");

// A screenshot-like PNG: two colour bands, so that a thumbnail shows which way up it is.
void writePng(const TempLibrary& lib, const QString& relative, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, size.width(), size.height() / 4), QColor(200, 30, 30));
    p.end();
    // An empty file is written through the library first; QImage::save then replaces its contents
    // with the PNG, and a failed save is recorded as a fatal failure.
    lib.writeFile(relative, QByteArray());
    ASSERT_TRUE(image.save(lib.path(relative), "PNG"));
}

QString sidecarOf(const TempLibrary& lib, const QString& relative)
{
    // sidecarPath takes an absolute screen path, so the relative name is resolved through the
    // library first.
    return ThumbnailStore::sidecarPath(lib.path(relative));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An empty array stands for a file that could not be opened, so a missing sidecar compares
    // unequal to any expected content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAt(const QString& path, const QByteArray& data)
{
    // Creates any missing parent folders, such as the hidden thumbnail folder, so a sidecar can be
    // planted without making a thumbnail.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

FileTimes::Stamp shifted(FileTimes::Stamp stamp, qint64 nanoseconds)
{
    // Adds the offset and carries into seconds so nanoseconds stay in 0..999'999'999. For {10 s,
    // 2'000 ns} shifted by -5'000 the total is -3'000; the division carries 0 seconds, the
    // remainder is -3'000, and borrowing gives {9 s, 999'997'000 ns}.
    qint64 total = stamp.nanoseconds + nanoseconds;
    stamp.seconds += total / 1'000'000'000;
    total %= 1'000'000'000;
    // Division and remainder truncate toward zero, so a negative total needs one second borrowed.
    if (total < 0) {
        total += 1'000'000'000;
        stamp.seconds -= 1;
    }
    stamp.nanoseconds = total;
    return stamp;
}

QStringList temporaries(const TempLibrary& lib)
{
    // Every path in the library tree that contains ".tmp"; an empty list means no temporary file
    // was left behind.
    return test::tree(lib.root()).filter(".tmp");
}

ThumbEdits::Rename rename(const TempLibrary& lib, const QString& from, const QString& to)
{
    // Both ends are screen paths, not sidecar paths; the store derives the sidecars itself.
    return {lib.path(from), lib.path(to)};
}

}  // namespace

TEST(ThumbnailStore, SidecarSitsInTheHiddenFolderUnderTheStem)
{
    // Each sidecar swaps the screen's last suffix for .jpg under .thumbs/v1 beside it; a name with
    // no suffix gets .jpg appended, and "shot.final.png" loses only its final suffix.
    const std::pair<QString, QString> cases[] = {
        {"/lib/a/03.png", "/lib/a/.thumbs/v1/03.jpg"},
        {"/lib/a/02.mov", "/lib/a/.thumbs/v1/02.jpg"},
        {"/lib/a/notes", "/lib/a/.thumbs/v1/notes.jpg"},
        {"/lib/a/shot.final.png", "/lib/a/.thumbs/v1/shot.final.jpg"},
    };
    for (const auto& [screen, sidecar] : cases)
        EXPECT_EQ(ThumbnailStore::sidecarPath(screen), sidecar);
}

TEST(ThumbnailStore, ThumbnailSizeLimitsTheLongerSide)
{
    // Every expected height is at most 640, with the width scaled by the same factor and rounded:
    // 1170 × 640 / 2532 ≈ 295.7 gives 296, and 2532 × 640 / 1170 ≈ 1385.0 gives 1385. The 1400 ×
    // 640 case shows that width alone is not capped.
    const std::pair<QSize, QSize> cases[] = {
        {{1170, 2532}, {296, 640}},
        {{2532, 1170}, {1385, 640}},
        {{1000, 1000}, {640, 640}},
        {{300, 600}, {300, 600}},     // never enlarged
        {{1400, 640}, {1400, 640}},  // a landscape screen 640 high is already small enough
    };
    for (const auto& [image, thumb] : cases)
        EXPECT_EQ(ThumbnailStore::thumbnailSize(image), thumb) << image.width() << "x" << image.height();
}

TEST(ThumbnailStore, MadeThumbnailIsKeptAsAStampedJpegAndLoadsBack)
{
    const std::pair<QSize, QSize> cases[] = {{{1170, 2532}, {296, 640}}, {{2532, 1170}, {1385, 640}}};
    for (const auto& [size, expected] : cases) {
        SCOPED_TRACE(size.width());
        TempLibrary lib;
        writePng(lib, kA + "/01.png", size);

        const QImage made = ThumbnailStore::makeThumbnail(lib.path(kA + "/01.png"));

        EXPECT_EQ(made.size(), expected);
        // Five rows down lies inside the red top quarter that writePng painted, even at a height
        // of 640.
        EXPECT_EQ(made.pixelColor(expected.width() / 2, 5).red(), 200);   // top band stays on top
        const QString sidecar = sidecarOf(lib, kA + "/01.png");
        // The sidecar is checked on disk as well as the returned image. It must be a JPEG of the
        // thumbnail size and carry the screen's own modification time, which is what load compares
        // later.
        EXPECT_EQ(QImageReader(sidecar).format(), "jpeg");
        EXPECT_EQ(QImageReader(sidecar).size(), expected);
        EXPECT_EQ(FileTimes::modificationTime(sidecar), FileTimes::modificationTime(lib.path(kA + "/01.png")));
        EXPECT_EQ(ThumbnailStore::load(lib.path(kA + "/01.png")).size(), expected);
        EXPECT_TRUE(temporaries(lib).isEmpty());
    }
}

TEST(ThumbnailStore, StampsWithinTheToleranceAreTheSame)
{
    TempLibrary lib;
    writePng(lib, kA + "/01.png", {100, 200});
    const QString screen = lib.path(kA + "/01.png");
    ASSERT_FALSE(ThumbnailStore::makeThumbnail(screen).isNull());
    const FileTimes::Stamp stamp = *FileTimes::modificationTime(screen);

    // Offsets in nanoseconds applied to the sidecar's time. Up to 10'000 either way still loads;
    // 20'000 either way and one whole second do not.
    const std::pair<qint64, bool> cases[] = {{0, true},       {5'000, true},   {-5'000, true},  {10'000, true},
                                             {20'000, false}, {-20'000, false}, {1'000'000'000, false}};
    for (const auto& [apart, valid] : cases) {
        SCOPED_TRACE(apart);
        // Each case sets the time afresh from the screen's stamp, so the offsets do not build up
        // across iterations.
        FileTimes::setModificationTime(ThumbnailStore::sidecarPath(screen), shifted(stamp, apart));
        EXPECT_EQ(!ThumbnailStore::load(screen).isNull(), valid);
    }
}

TEST(ThumbnailStore, StaleSidecarIsRebuiltInPlace)
{
    TempLibrary lib;
    writePng(lib, kA + "/01.png", {100, 200});
    const QString screen = lib.path(kA + "/01.png");
    ThumbnailStore::makeThumbnail(screen);
    const QString sidecar = ThumbnailStore::sidecarPath(screen);

    // The screen is rewritten (baked, re-encoded): larger now, and with a new time.
    writePng(lib, kA + "/01.png", {300, 600});
    // The screen's time is moved two seconds past the sidecar's, far outside the tolerance, so
    // load must reject the old sidecar.
    FileTimes::setModificationTime(screen, shifted(*FileTimes::modificationTime(sidecar), 2'000'000'000));
    EXPECT_TRUE(ThumbnailStore::load(screen).isNull());

    // 300 × 600 is under the height limit, so the rebuilt thumbnail keeps the new size, which
    // shows the sidecar was replaced.
    EXPECT_EQ(ThumbnailStore::makeThumbnail(screen).size(), QSize(300, 600));
    EXPECT_EQ(ThumbnailStore::load(screen).size(), QSize(300, 600));
    EXPECT_EQ(FileTimes::modificationTime(sidecar), FileTimes::modificationTime(screen));
    // Hidden files are listed too, so a dot-named temporary left next to 01.jpg would fail this
    // check.
    EXPECT_EQ(QDir(QFileInfo(sidecar).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"01.jpg"});
}

TEST(ThumbnailStore, UnreadableScreensYieldNoThumbnailAndNoFile)
{
    TempLibrary lib;
    // 01.png holds a fixed byte prefix padded with 500 'x' bytes, 02.png is plain text, and 03.png
    // is never written; all three must give a null image.
    const QByteArray corrupt = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000004920000099c0806000000") + QByteArray(500, 'x');
    lib.writeFile(kA + "/01.png", corrupt);
    lib.writeFile(kA + "/02.png", "not an image at all");

    for (const QString name : {"01.png", "02.png", "03.png"}) {
        SCOPED_TRACE(name.toStdString());
        const QString screen = lib.path(kA + "/" + name);
        EXPECT_TRUE(ThumbnailStore::makeThumbnail(screen).isNull());
        EXPECT_TRUE(ThumbnailStore::load(screen).isNull());
    }
    // A failed thumbnail must not even create the hidden folder.
    EXPECT_FALSE(lib.exists(kA + "/.thumbs"));
}

TEST(ThumbnailStore, CorruptSidecarLoadsNothing)
{
    TempLibrary lib;
    writePng(lib, kA + "/01.png", {100, 200});
    const QString screen = lib.path(kA + "/01.png");
    writeAt(ThumbnailStore::sidecarPath(screen), "garbage");
    // The garbage sidecar gets the screen's exact time, so only its unreadable content can make
    // load fail.
    FileTimes::setModificationTime(ThumbnailStore::sidecarPath(screen), *FileTimes::modificationTime(screen));
    EXPECT_TRUE(ThumbnailStore::load(screen).isNull());
}

TEST(ThumbnailStoreApply, SwapExchangesTheTwoSidecars)
{
    TempLibrary lib;
    writeAt(sidecarOf(lib, kA + "/01.png"), "thumb of 01");
    writeAt(sidecarOf(lib, kA + "/02.png"), "thumb of 02");

    // apply takes a list of renames and a list of removed screens. Here the renames form a two-way
    // swap, where neither rename can simply go first without overwriting the other's sidecar.
    ThumbnailStore::apply({{rename(lib, kA + "/01.png", kA + "/02.png"), rename(lib, kA + "/02.png", kA + "/01.png")}, {}});

    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/01.png")), "thumb of 02");
    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/02.png")), "thumb of 01");
    EXPECT_TRUE(temporaries(lib).isEmpty());
}

TEST(ThumbnailStoreApply, ChainAndCycleComeOutRight)
{
    TempLibrary lib;
    for (const QString n : {"01", "02", "03", "05"})
        writeAt(sidecarOf(lib, kA + "/" + n + ".png"), "thumb of " + n.toUtf8());

    // 01 -> 02 -> 03 -> 01, and 05 -> 04 into a free name.
    ThumbnailStore::remap({rename(lib, kA + "/01.png", kA + "/02.png"), rename(lib, kA + "/02.png", kA + "/03.png"),
                           rename(lib, kA + "/03.png", kA + "/01.png"), rename(lib, kA + "/05.png", kA + "/04.png")});

    // The three-way cycle rotates the contents, and the chain moves 05's sidecar to the unused
    // name 04, leaving nothing at 05.
    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/02.png")), "thumb of 01");
    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/03.png")), "thumb of 02");
    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/01.png")), "thumb of 03");
    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/04.png")), "thumb of 05");
    EXPECT_FALSE(QFile::exists(sidecarOf(lib, kA + "/05.png")));
}

TEST(ThumbnailStoreApply, RemovalGoesBeforeTheRenameThatTakesItsName)
{
    TempLibrary lib;
    writeAt(sidecarOf(lib, kA + "/02.png"), "thumb of 02");
    writeAt(sidecarOf(lib, kA + "/03.png"), "thumb of 03");
    writeAt(sidecarOf(lib, kA + "/07.png"), "thumb of 07");

    // 05 has no sidecar: the sidecar at its target name (07's leftover) stays untouched.
    ThumbnailStore::apply({{rename(lib, kA + "/03.png", kA + "/02.png"), rename(lib, kA + "/05.png", kA + "/07.png")},
                           {lib.path(kA + "/02.png"), lib.path(kA + "/09.png")}});

    // Removing 02 must happen before 03's sidecar arrives there, or the removal would delete the
    // moved thumbnail. Removing 09, which has no sidecar, must leave the rest alone.
    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/02.png")), "thumb of 03");
    EXPECT_FALSE(QFile::exists(sidecarOf(lib, kA + "/03.png")));
    EXPECT_EQ(readAll(sidecarOf(lib, kA + "/07.png")), "thumb of 07");
}

TEST(ThumbnailStoreApply, SidecarFollowsItsScreenIntoAnotherFlowAndStaysValid)
{
    TempLibrary lib;
    writePng(lib, kA + "/01.png", {100, 200});
    // Writing a file in kB makes that folder exist, as a live second folder would.
    lib.writeFile(kB + "/meta.json", "{}");
    ASSERT_FALSE(ThumbnailStore::makeThumbnail(lib.path(kA + "/01.png")).isNull());
    // Moving a file keeps its time, so the arriving sidecar is still valid.
    ASSERT_TRUE(QFile::rename(lib.path(kA + "/01.png"), lib.path(kB + "/05.png")));

    // The screen already sits at its new place with its time unchanged, so the moved sidecar still
    // matches it and load gives the 100 × 200 thumbnail.
    ThumbnailStore::remap({rename(lib, kA + "/01.png", kB + "/05.png")});

    EXPECT_FALSE(QFile::exists(sidecarOf(lib, kA + "/01.png")));
    EXPECT_EQ(ThumbnailStore::load(lib.path(kB + "/05.png")).size(), QSize(100, 200));
    EXPECT_TRUE(temporaries(lib).isEmpty());
}

TEST(ThumbnailStoreApply, SidecarOfAScreenMovedIntoAFlowDeletedMeanwhileBringsNoFolderBack)
{
    TempLibrary lib;
    writeAt(sidecarOf(lib, kA + "/01.png"), "thumb of 01");

    // kB was never created here; the remap must still remove the old sidecar without making kB.
    ThumbnailStore::remap({rename(lib, kA + "/01.png", kB + "/05.png")});

    EXPECT_FALSE(lib.exists(kB)) << "only the flow's own writes make its folder";
    EXPECT_FALSE(QFile::exists(sidecarOf(lib, kA + "/01.png")));
    EXPECT_TRUE(temporaries(lib).isEmpty());
}

TEST(ThumbnailStorePlace, ReplacesTheTargetOrDropsTheTemporaryFile)
{
    TempLibrary lib;
    const QString target = lib.path("x/.thumbs/v1/01.jpg");
    writeAt(target, "old");
    writeAt(lib.path("x/.thumbs/v1/.a.tmp"), "new");
    // place installs the temporary file at the target, replacing "old", and the temporary name is
    // gone afterwards.
    ThumbnailStore::place(lib.path("x/.thumbs/v1/.a.tmp"), target);
    EXPECT_EQ(readAll(target), "new");
    EXPECT_FALSE(lib.exists("x/.thumbs/v1/.a.tmp"));

    // No folder to put it in: the temporary file goes, nothing else appears.
    writeAt(lib.path("x/.thumbs/v1/.b.tmp"), "newer");
    // The target's folder does not exist, so place discards the temporary file instead of creating
    // the folder.
    ThumbnailStore::place(lib.path("x/.thumbs/v1/.b.tmp"), lib.path("missing/01.jpg"));
    EXPECT_FALSE(lib.exists("x/.thumbs/v1/.b.tmp"));
    EXPECT_FALSE(lib.exists("missing"));
}
