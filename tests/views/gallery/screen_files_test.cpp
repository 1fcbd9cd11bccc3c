#include "app/shell_fixture.h"
#include "editor/screen_editor.h"
#include "gallery/gallery_model.h"
#include "library/library_harness.h"
#include "ocr/ocr_sidecar.h"
#include "platform/image_limit.h"
#include "redaction/still_file.h"
#include "storage/file_times.h"
#include "storage/thumbnail_store.h"
#include "support/future_wait.h"
#include "support/test_clips.h"
#include "support/test_images.h"
#include "support/ui_tour.h"
#include "support/widget_texts.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/media_picker.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/screen_card.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_transport.h"
#include "views/redaction/library_editor.h"
#include "views/redaction/screen_editor_window.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kFolder = QStringLiteral("shop/pay/checkout");

// The library section over one flow whose screen files the test writes itself, its cards
// opening the library editor as the program does.
class ScreenFiles : public ::testing::Test {
protected:
    // `files` in order; each is written by `write` before the library opens.
    void open(const QStringList& files, const std::function<void(const QString& name, const QString& path)>& write)
    {
        FlowMeta meta = lib.addFlow(kFolder, QStringLiteral("Checkout"), QStringLiteral("Shop"), QStringLiteral("Pay"));
        for (const QString& file : files) {
            ScreenRef ref;
            ref.filename = file;
            meta.screens.push_back(ref);
            write(file, lib.path(kFolder + QLatin1Char('/') + file));
        }
        lib.store().writeMeta(meta, kFolder);
        lib.store().appendToIndex(FlowStore::summary(meta, kFolder));

        settings->setSelectedApp(QStringLiteral("Shop"));
        library = std::make_unique<FlowLibrary>(*settings, std::make_shared<SilentRecognizer>());
        auto* index = new GallerySearchIndex(*library);
        index->setParent(library.get());
        auto* model = new GalleryModel(*library, *settings, *index);
        model->setTiming({0, 0});
        GalleryActions actions;
        actions.onOpenScreen = [this](const FlowSummary& flow, const QString& file, LibraryEditorHooks hooks) {
            const std::optional<FlowMeta> m = library->meta(flow.folderName);
            int at = 0;
            for (size_t i = 0; i < m->screens.size(); ++i)
                if (m->screens[i].filename == file)
                    at = int(i);
            editor = openLibraryEditor(*library, *settings, flow.folderName, *m, at, nullptr, std::move(hooks));
        };
        view = std::make_unique<GalleryView>(model, std::move(actions), GalleryParts{}, NewFlowEntryContext{});
        view->resize(1366, 768);
        view->show();
        main = view->findChild<GalleryMain*>();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(waitUntil([&] { return band() && band()->cards().size() == size_t(files.size()); }));
    }
    void TearDown() override
    {
        if (editor)
            editor->close();
        if (library)
            waitForIndexing(*library);
    }

    FlowBand* band() const { return main->liveBand(kFolder); }
    PhoneThumbnail& tile(int i) const { return *band()->cards().at(size_t(i))->tile(); }
    bool settled(int i) const { return !tile(i).isLoading() && (!tile(i).image().isNull() || tile(i).isBroken()); }

    TempLibrary lib;
    TestSettings settings{lib.root()};
    std::unique_ptr<FlowLibrary> library;
    std::unique_ptr<GalleryView> view;
    GalleryMain* main = nullptr;
    QPointer<ScreenEditorWindow> editor;
};

// A full-page capture: bands of colour and fine stripes all the way down, so that a blur
// shows. Flat colours, as on a screen, keep its file the size of a screenshot's.
QImage tallScreenshot(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const int band = y / 400;
        const QRgb ground = qRgb(255 - 25 * (band % 8), 140 + 15 * (band % 7), 40 * (band % 6));
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = (x / (1 + band % 3)) % 2 ? qRgb(20, 20, 30) : ground;
    }
    return image;
}

}  // namespace

TEST_F(ScreenFiles, AFullPageScreenshotGetsItsThumbnailAndIsBlurredAndSavedInTheEditor)
{
    // A full page: just past the most Qt reads, four bytes a pixel, without the raised limit.
    const QSize size(2100, 16000);
    ASSERT_GT(qint64(size.width()) * size.height() * 4, qint64(ImageLimit::floorMegabytes) << 20);
    open({QStringLiteral("01.png")}, [&](const QString& name, const QString& path) {
        ASSERT_TRUE(StillFile::writePng(tallScreenshot(size), path));
        // Read before, and found to hold no text: the library's indexing leaves it alone.
        OCRSidecar read;
        read.version = OCRSidecar::currentVersion;
        read.screens[name] = OCRSidecar::Entry{QString(), FileTimes::modificationSeconds(path), std::vector<TextLine>()};
        lib.writeFile(kFolder + QStringLiteral("/ocr.json"), FlowStore::encoder().encode(read));
    });

    // The card's picture, made through scaled decoding and kept as the screen's sidecar.
    ASSERT_TRUE(waitUntil([&] { return settled(0); }));
    ASSERT_FALSE(tile(0).isBroken());
    const double aspect = double(size.width()) / size.height();
    EXPECT_NEAR(double(tile(0).image().width()) / tile(0).image().height(), aspect, aspect / 10);
    const QImage sidecar = ThumbnailStore::load(lib.path(kFolder + QStringLiteral("/01.png")));
    EXPECT_EQ(sidecar.size(), ThumbnailStore::thumbnailSize(size));

    // Opened from the card, blurred over its top half and saved.
    main->openScreen(FlowStore::summary(*library->meta(kFolder), kFolder), QStringLiteral("01.png"));
    ASSERT_TRUE(waitUntil([&] { return editor && editor->editor().loadState() != ScreenEditor::LoadState::loading; }));
    ScreenEditor& e = editor->editor();
    ASSERT_EQ(e.loadState(), ScreenEditor::LoadState::loaded) << e.problem().value_or(QString()).toStdString();
    EXPECT_EQ(e.image().size(), size);
    e.snapshot();
    e.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.0, 0.0, 1.0, 0.5}}});
    QTest::keyClick(editor.data(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !e.working(); }, 120'000));
    ASSERT_FALSE(e.problem().has_value()) << e.problem()->toStdString();

    const QImage saved = StillFile::read(lib.path(kFolder + QStringLiteral("/01.png")));
    ASSERT_EQ(saved.size(), size);
    EXPECT_TRUE(library->hasOriginal(kFolder, QStringLiteral("01.png")));
    const QImage capture = StillFile::read(library->editingSourceURL(kFolder, QStringLiteral("01.png")));
    const QRect zone(0, 4000, size.width(), 400);
    const QRect clear(0, 12000, size.width(), 400);
    EXPECT_LT(roughness(saved, zone), roughness(capture, zone) / 4) << "the zone is blurred";
    EXPECT_EQ(maxChannelDifference(saved, capture, clear), 0) << "the rest is the capture";
}

// A ".mov" with no picture track is a clip by its name, for the media counts, the band's
// filters and the editor alike; its card and the editor show its length and say that it has
// no picture.
TEST_F(ScreenFiles, AMovieOfSoundAloneIsCountedFilteredAndOpenedAsAClip)
{
    open({QStringLiteral("01.png"), QStringLiteral("02.mov"), QStringLiteral("03.mov")},
         [](const QString& name, const QString& path) {
             if (name == QLatin1String("01.png"))
                 ASSERT_TRUE(detailedImage(120, 260).save(path, "PNG"));
             else if (name == QLatin1String("02.mov"))
                 writeSoundOnlyClip(path, 3);
             else
                 writeClip(path, QSize(96, 208), 30, 10, true);
         });

    // Counted: one still, two clips, once the library has looked into every file.
    waitForIndexing(*library);
    MediaPicker& picker = *view->mediaPicker();
    EXPECT_TRUE(waitUntil([&] { return picker.segment(MediaFilter::videos)->text() == QStringLiteral("Videos 2"); }))
        << picker.segment(MediaFilter::videos)->text().toStdString();
    EXPECT_EQ(picker.segment(MediaFilter::images)->text(), QStringLiteral("Images 1"));
    EXPECT_EQ(library->mediaIndex().at(kFolder), (MediaCounts{1, 2}));

    // Its card: its length, and a word that it has no picture in place of the broken mark.
    ASSERT_TRUE(waitUntil([&] { return settled(2) && tile(2).duration(); }));
    EXPECT_EQ(tile(2).duration(), QStringLiteral("0:03"));
    EXPECT_TRUE(waitUntil([&] { return tile(1).duration() == QStringLiteral("0:03"); }));
    EXPECT_FALSE(tile(1).isBroken());
    EXPECT_EQ(tile(1).toolTip(), QStringLiteral("This clip has no picture."));

    // The filters put it with the clips.
    const auto shown = [&] {
        std::vector<QString> files;
        if (band()) {
            for (const ScreenCard* card : band()->cards())
                files.push_back(card->id().filename);
        }
        return files;
    };
    settings->setMediaFilter(MediaFilter::videos);
    EXPECT_TRUE(waitUntil([&] { return shown() == std::vector<QString>{"02.mov", "03.mov"}; }));
    settings->setMediaFilter(MediaFilter::images);
    EXPECT_TRUE(waitUntil([&] { return shown() == std::vector<QString>{"01.png"}; }));
    settings->setMediaFilter(MediaFilter::all);
    ASSERT_TRUE(waitUntil([&] { return shown().size() == 3; }));

    // The editor opens it as a clip: its length under the canvas, and on the canvas, where a
    // picture would be, the word that it has none.
    main->openScreen(FlowStore::summary(*library->meta(kFolder), kFolder), QStringLiteral("02.mov"));
    ASSERT_TRUE(waitUntil([&] { return editor && editor->editor().loadState() != ScreenEditor::LoadState::loading; }));
    const ScreenEditor& e = editor->editor();
    EXPECT_TRUE(e.isClip());
    EXPECT_EQ(e.loadState(), ScreenEditor::LoadState::loaded) << e.loadFailure().value_or(QString()).toStdString();
    EXPECT_NEAR(e.videoDuration(), 3.0, 0.05);
    EXPECT_TRUE(waitUntil([&] { return editor->transport().durationLabel().text() == QStringLiteral("0:03"); }))
        << editor->transport().durationLabel().text().toStdString();
    QApplication::processEvents();
    QStringList canvasTexts;
    for (const PaintedText& painted : paintedTexts(editor->canvas()))
        canvasTexts << painted.text;
    EXPECT_EQ(canvasTexts, QStringList{QStringLiteral("This clip has no picture.")});
}

TEST_F(ScreenFiles, ACorruptPngShowsABrokenMarkInsteadOfWaiting)
{
    open({QStringLiteral("01.png"), QStringLiteral("02.png")}, [](const QString& name, const QString& path) {
        QImage picture = detailedImage(120, 260);
        ASSERT_TRUE(picture.save(path, "PNG"));
        if (name == QLatin1String("02.png")) {
            // Cut short, its last chunks' bytes overwritten: the header still says PNG.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const QByteArray head = file.read(200);
            file.resize(0);
            file.write(head + QByteArray(400, '\x5a'));
        }
    });

    ASSERT_TRUE(waitUntil([&] { return settled(0) && settled(1); }));
    EXPECT_FALSE(tile(0).isBroken());
    EXPECT_TRUE(tile(1).isBroken());
    // Drawn so: the card shows no placeholder of the same size.
    const double height = tile(1).tileSize().height() - 2;
    PhoneThumbnail placeholder(QString(), height, tile(1).tileWidth() / height, 0);
    EXPECT_NE(tile(1).grab().toImage(), placeholder.grab().toImage());
    ASSERT_TRUE(waitUntil([&] { return !tile(0).isFading(); }));
    tourGrab(*view, QStringLiteral("gallery-unreadable-screen"));
    EXPECT_FALSE(QFile::exists(ThumbnailStore::sidecarPath(lib.path(kFolder + QStringLiteral("/02.png")))));

    // Shown again, it is tried again and still says so.
    tile(1).hide();
    tile(1).show();
    EXPECT_TRUE(tile(1).isBroken());
    ASSERT_TRUE(waitUntil([&] { return !tile(1).isLoading(); }));
    EXPECT_TRUE(tile(1).isBroken());
}
