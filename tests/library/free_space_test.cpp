// Operations that write large files look at the free space first: on a disk that looks full
// they refuse with the space they need and leave everything as it was.
#include "export/app_archive.h"
#include "export/figma_export.h"
#include "platform/file_error.h"
#include "platform/file_steps.h"
#include "redaction/clip_save_error.h"
#include "redaction/video_redactor.h"
#include "storage/flow_store.h"
#include "storage/store_faults.h"
#include "support/temp_library.h"
#include "support/test_clips.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// Every file system looks as if only `bytes` were left.
class DiskLooksFull {
public:
    // Every path reports `bytes` free; the destructor clears the hook so later tests see the real
    // disk again.
    explicit DiskLooksFull(qint64 bytes) { FileSteps::setSpaceHook([bytes](const QString&) { return bytes; }); }
    ~DiskLooksFull() { FileSteps::setSpaceHook({}); }
};

}  // namespace

TEST(FreeSpace, LargeWritesRefuseOnAFullDiskAndLeaveEverythingAsItWas)
{
    TempLibrary lib;
    const FlowMeta flow = lib.addFlow("shop/checkout/pay", "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 2);
    // Four megabytes of screen: more than a nearly full disk holds beside its margin.
    lib.writeFile("shop/checkout/pay/01.png", QByteArray(4 << 20, 'p'));
    QTemporaryDir out;
    QTemporaryDir outside;
    // The adopt case's source lies outside the library and holds a 4 MiB file to copy in.
    const QString source = outside.path() + "/pay";
    ASSERT_TRUE(QDir().mkpath(source));
    QFile big(source + "/01.png");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(4 << 20, 'q'));
    big.close();

    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const FlowStore store = lib.store();
    const Case cases[] = {
        {"application export",
         [&] { AppArchive::exportApp("Shop", store, store.loadIndexSnapshotForMutation().index, out.path() + "/Shop.zip"); }},
        {"Figma export", [&] { FigmaExport::exportFlow(flow, store.folderPath("shop/checkout/pay"), out.path() + "/pay.zip"); }},
        {"duplicating screens", [&] { store.duplicateScreens("shop/checkout/pay", {"01.png"}); }},
        {"adopting an imported flow", [&] { store.adoptFlow(test::sampleMeta("Pay"), source, "shop/checkout/pay"); }},
    };
    // Snapshots of the library tree and index bytes; each case must leave both unchanged.
    const QStringList libraryBefore = test::tree(lib.root());
    const QByteArray indexBefore = lib.readFile("index.json");
    // Enough for the files, not for the margin kept beside them.
    const DiskLooksFull full(5 << 20);
    // Each case must throw a FileError of kind noSpace whose text mentions "available"; a normal
    // return is a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.kind(), FileError::Kind::noSpace);
            EXPECT_TRUE(e.text().contains("available")) << e.text().toStdString();
        }
        // After the refusal, the library tree and index bytes must match the snapshots taken
        // before the cases ran.
        EXPECT_EQ(test::tree(lib.root()), libraryBefore);
        EXPECT_EQ(lib.readFile("index.json"), indexBefore);
        // Nothing may be left in out, not even a partial archive.
        EXPECT_TRUE(test::tree(out.path()).isEmpty());
    }
}

TEST(FreeSpace, AClipBakeIsRefusedBeforeEncoding)
{
    QTemporaryDir dir;
    const QString original = dir.path() + "/01.orig.mov";
    const QString clip = dir.path() + "/01.mov";
    test::writeClip(original, QSize(160, 120), 10, 10, false);
    ASSERT_TRUE(QFile::copy(original, clip));
    const RedactShape zone{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 0.5}};
    const RedactStyle style{1, 1, 1, 0.2, 6};
    {
        // With only 1 MiB reported, the bake is refused before any encoding starts.
        const DiskLooksFull full(1 << 20);
        // bake reports the refusal as false, while bakeOrThrow raises a ClipSaveError of kind
        // noSpace.
        EXPECT_FALSE(VideoRedactor::bake({zone}, clip, original, style));
        try {
            VideoRedactor::bakeOrThrow({zone}, clip, original, style);
            ADD_FAILURE() << "no error";
        } catch (const ClipSaveError& e) {
            EXPECT_EQ(e.kind(), ClipSaveError::Kind::noSpace);
            EXPECT_EQ(e.text(), QStringLiteral("there isn't enough free space on the disk for the saved clip."));
        }
        // Only the two input clips remain; no temporary or partial output is left behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"01.mov", "01.orig.mov"}));
    }
    // With room, the same bake goes through.
    EXPECT_TRUE(VideoRedactor::bake({zone}, clip, original, style));
}
