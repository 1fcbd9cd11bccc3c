// An original is only ever its own screen's: one that no record names, or that another screen
// left under the name of the screen now there, is never played, baked from, put back by a
// revert or taken on by a screen that arrives at its number.
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "redaction/still_file.h"
#include "storage/original_files.h"
#include "support/future_wait.h"
#include "support/test_clips.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kPay = QStringLiteral("shop/checkout/pay");
const QString kLogin = QStringLiteral("shop/checkout/login");
const RedactStyle kStyle{1, 1, 1, 0.2, 6};

// Each call makes a new random id, so zones from separate saves never share one.
RedactShape zone()
{
    return RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.5}};
}

// Lists a flow folder's files, hidden ones included, sorted by name. The record and the indexing
// pass's text are removed, so only screens and originals remain.
QStringList filesIn(const TempLibrary& lib, const QString& folder)
{
    QStringList names = QDir(lib.path(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    names.removeAll(QStringLiteral("meta.json"));
    names.removeAll(QStringLiteral("ocr.json"));
    return names;
}

// A still whose width tells it apart.
QByteArray stillBytes(const TempLibrary& lib, int width)
{
    // Writes through the harness so the width shapes the image, then reads the bytes back and
    // removes the scratch file from the library root.
    writeScreen(lib, QStringLiteral("scratch.png"), width);
    const QByteArray bytes = lib.readFile(QStringLiteral("scratch.png"));
    QFile::remove(lib.path(QStringLiteral("scratch.png")));
    return bytes;
}

}  // namespace

// In three ways a screen of width 90 arrives at number 03, while a 33-wide original sits at
// 03.orig.png and no screen 03 is listed. Each arrival must drop that original, and a freshly
// opened library must edit the arrived file itself.
TEST(StrayOriginals, AnOriginalNoRecordListsIsNotTakenOnByAScreenArrivingAtItsNumber)
{
    struct Case {
        const char* how;
        std::vector<StandInScreen> pay;
        std::function<void(const FlowStore&)> arrive;  // brings a screen of width 90 to 03.png
    };
    // The move lands at position 99 after pay's 01 and 02, so it becomes 03. Duplicating 02 (width
    // 90) gives 03. Renumbering brings 04 (width 90) down to the free 03.
    const Case cases[] = {
        {"moved in from another flow",
         {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}},
         [](const FlowStore& store) { store.moveScreens(kLogin, {QStringLiteral("01.png")}, kPay, 99); }},
        {"duplicated",
         {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 90}},
         [](const FlowStore& store) { store.duplicateScreens(kPay, {QStringLiteral("02.png")}); }},
        {"renumbered into the gap",
         {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}, {QStringLiteral("04.png"), 90}},
         [](const FlowStore& store) { store.renumberScreens(kPay); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TempLibrary lib;
        addScreensFlow(lib, kPay, QStringLiteral("Shop"), QStringLiteral("Checkout"), c.pay);
        addScreensFlow(lib, kLogin, QStringLiteral("Shop"), QStringLiteral("Checkout"), {{QStringLiteral("01.png"), 90}});
        // Left by a screen 03 that went: the unblurred capture of another screen.
        const QByteArray stray = stillBytes(lib, 33);
        lib.writeFile(kPay + QStringLiteral("/03.orig.png"), stray);
        const FlowStore store = lib.store();
        // Before the arrival the check already refuses the stray, as no listed screen is 03.
        EXPECT_FALSE(OriginalFiles::belongsToListedScreen(store, kPay, store.readMeta(kPay), QStringLiteral("03.orig.png")));

        c.arrive(store);
        const QString arrived = kPay + QStringLiteral("/03.png");
        // Stops the case if the width is not 90, since the checks below assume this is the arrived
        // screen.
        ASSERT_EQ(StillFile::read(lib.path(arrived)).width(), 90);
        EXPECT_FALSE(lib.exists(kPay + QStringLiteral("/03.orig.png"))) << "nothing names it any more";
        // Any name still containing ".orig." would be an original kept under some other number.
        for (const QString& name : filesIn(lib, kPay))
            EXPECT_TRUE(name.endsWith(QLatin1String(".png")) && !name.contains(QLatin1String(".orig."))) << name.toStdString();

        // The library opens only after the arrival, so it reads the final files.
        TestSettings settings(lib.root());
        FlowLibrary library(*settings, std::make_shared<CountingRecognizer>());
        EXPECT_FALSE(library.hasOriginal(kPay, QStringLiteral("03.png")));
        EXPECT_EQ(library.editingSourceURL(kPay, QStringLiteral("03.png")), lib.path(arrived));
        waitForIndexing(library);
    }
}

// Here the record lists 03, but its original file holds another capture: a 33-wide still beside a
// 90-wide one, or a 64 by 128 clip of 30 frames beside a 96 by 48 clip of 9. The library must
// ignore that file until a save writes the screen's own bytes there.
TEST(StrayOriginals, AnOriginalBesideAScreenItIsNotTheOriginalOfIsNeverPlayedBakedOrPutBack)
{
    struct Case {
        const char* what;
        QString screen;
        std::function<QByteArray(const TempLibrary&)> screenBytes;
        std::function<QByteArray(const TempLibrary&)> strayBytes;
        std::function<bool(FlowLibrary&)> save;
        std::function<void(const TempLibrary&, const QString& path)> bakedFromScreen;
    };
    // Makes a byte source for a clip of the given size and frame count. It is written to a scratch
    // file in the library root and removed once read.
    const auto clipBytes = [](QSize size, int frames) {
        return [size, frames](const TempLibrary& lib) {
            writeClip(lib.path(QStringLiteral("scratch.mov")), size, frames, 30, false);
            const QByteArray bytes = lib.readFile(QStringLiteral("scratch.mov"));
            QFile::remove(lib.path(QStringLiteral("scratch.mov")));
            return bytes;
        };
    };
    const Case cases[] = {
        {"a still", QStringLiteral("03.png"), [](const TempLibrary& lib) { return stillBytes(lib, 90); },
         [](const TempLibrary& lib) { return stillBytes(lib, 33); },
         [](FlowLibrary& library) { return library.saveEdits(kPay, QStringLiteral("03.png"), {zone()}, kStyle, {}); },
         [](const TempLibrary&, const QString& path) { EXPECT_EQ(StillFile::read(path).width(), 90); }},
        {"a clip", QStringLiteral("03.mov"), clipBytes(QSize(96, 48), 9), clipBytes(QSize(64, 128), 30),
         [](FlowLibrary& library) {
             return awaitResult(library.saveVideoEdits(kPay, QStringLiteral("03.mov"), {zone()}, kStyle));
         },
         [](const TempLibrary&, const QString& path) {
             const ClipFacts facts = clipFacts(path);
             EXPECT_EQ(facts.size, QSize(96, 48));
             EXPECT_EQ(facts.framePts.size(), 9u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempLibrary lib;
        FlowMeta pay = addScreensFlow(lib, kPay, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                      {{QStringLiteral("01.png"), 60}, {QStringLiteral("02.png"), 80}});
        ScreenRef screen;
        screen.filename = c.screen;
        pay.screens.push_back(screen);
        // Screen 03 is added to the record after the helper wrote 01 and 02, so its files come
        // only from the writes below.
        lib.store().writeMeta(pay, kPay);
        const QString screenPath = kPay + QLatin1Char('/') + c.screen;
        const QString originalPath = kPay + QLatin1Char('/') + FlowStore::originalFilename(c.screen);
        const QByteArray own = c.screenBytes(lib);
        const QByteArray stray = c.strayBytes(lib);
        lib.writeFile(screenPath, own);
        // Taken on by an earlier build when this screen arrived at the number.
        lib.writeFile(originalPath, stray);

        TestSettings settings(lib.root());
        FlowLibrary library(*settings, std::make_shared<CountingRecognizer>());
        EXPECT_FALSE(library.hasOriginal(kPay, c.screen));
        EXPECT_EQ(library.editingSourceURL(kPay, c.screen), lib.path(screenPath)) << "never played";
        // The revert reports success yet must leave the screen's bytes unchanged, since it has no
        // original of its own.
        EXPECT_TRUE(library.revertScreen(kPay, c.screen));
        EXPECT_EQ(lib.readFile(screenPath), own) << "never put back over the screen";

        ASSERT_TRUE(c.save(library));
        // Saving sets the screen's current bytes aside as its original, replacing the stray bytes.
        EXPECT_EQ(lib.readFile(originalPath), own) << "the screen's own capture is kept in its place";
        // The baked output must come from the screen, keeping its width or its clip size and frame
        // count.
        c.bakedFromScreen(lib, lib.path(screenPath));
        EXPECT_TRUE(library.hasOriginal(kPay, c.screen));
        waitForIndexing(library);
    }
}

// unlisted keeps names formed as a number, then ".orig", then an optional extension, whose screen
// the record does not list and that no patch names. The result keeps input order.
TEST(StrayOriginals, OnlyOriginalsOfNumberedScreensTheRecordDoesNotListAreUnlisted)
{
    FlowMeta meta = sampleMeta(QStringLiteral("Pay"));
    for (const char* name : {"01.png", "02.mov", "07", "03.orig.png"}) {
        ScreenRef screen;
        screen.filename = QString::fromLatin1(name);
        meta.screens.push_back(screen);
    }
    // The first screen's patch names 05.orig.png, which keeps that file listed though no screen 05
    // exists.
    meta.screens[0].patches = std::vector<RedactPatch>{{QUuid::createUuid(), QStringLiteral("05.orig.png"), {0, 0, 1, 1}}};
    const QStringList names{
        QStringLiteral("01.orig.png"),  // its screen is listed
        QStringLiteral("02.orig.mov"),  // likewise, a clip's
        QStringLiteral("07.orig"),      // of a listed screen without an extension
        QStringLiteral("03.orig.png"),  // listed as a screen itself
        QStringLiteral("05.orig.png"),  // listed as a patch image
        QStringLiteral("notes.orig.png"),  // not a numbered screen's
        QStringLiteral("01.png"),       QStringLiteral("meta.json"), QStringLiteral(".orig.png"),
        QStringLiteral("04.orig.mov"),  // left by a clip that went
        QStringLiteral("06.orig.png"),  // left by a still that went
        QStringLiteral("08.orig"),      // left by a screen without an extension
    };
    EXPECT_EQ(OriginalFiles::unlisted(meta, names),
              (QStringList{QStringLiteral("04.orig.mov"), QStringLiteral("06.orig.png"), QStringLiteral("08.orig")}));
}
