#include "views/redaction/editor_transport.h"

#include "editor/screen_editor.h"
#include "platform/clip_player.h"
#include "support/editor_fixture.h"
#include "support/future_wait.h"
#include "support/numbered_clip.h"

#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

struct TransportRig {
    EditorFixture f;
    std::shared_ptr<QPromise<bool>> save = std::make_shared<QPromise<bool>>();
    std::unique_ptr<ScreenEditor> editor;
    std::unique_ptr<EditorTransport> transport;

    TransportRig()
    {
        const QString clip = f.path(QStringLiteral("01.mov"));
        writeNumberedClip(clip, 40, 10);
        ScreenEditorHost host;
        host.persistVideo = [promise = save](int, const std::vector<RedactShape>&, const RedactStyle&) {
            promise->start();
            promise->setProgressRange(0, 1000);
            return promise->future();
        };
        editor = f.editor({clip}, host);
        transport = std::make_unique<EditorTransport>(*editor);
        transport->resize(420, 60);
        transport->show();
    }
};

}  // namespace

TEST(EditorTransport, ShowsTheClockAndPlaysAndPauses)
{
    TransportRig rig;
    EditorTransport& t = *rig.transport;
    // Loading: both times read 0:00 and Play does nothing.
    rig.editor->loadCurrent();
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:00"));
    EXPECT_EQ(t.durationLabel().text(), QStringLiteral("0:00"));
    QTest::mouseClick(&t.playButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.editor->isPlaying());

    ASSERT_TRUE(rig.f.finishLoading(*rig.editor));
    EXPECT_EQ(t.durationLabel().text(), QStringLiteral("0:04"));
    EXPECT_EQ(t.slider().maximum(), 4000);
    EXPECT_EQ(t.playButton().toolTip(), QStringLiteral("Play"));
    QTest::mouseClick(&t.playButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.editor->isPlaying());
    EXPECT_EQ(t.playButton().toolTip(), QStringLiteral("Pause"));
    rig.editor->observeTime(1.6);
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:02"));
    EXPECT_EQ(t.slider().value(), 1600);
    QTest::mouseClick(&t.playButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.editor->isPlaying());
    EXPECT_EQ(t.playButton().toolTip(), QStringLiteral("Play"));
}

TEST(EditorTransport, DraggingTheSliderPausesAndSeeksEveryStep)
{
    TransportRig rig;
    EditorTransport& t = *rig.transport;
    rig.editor->loadCurrent();
    ASSERT_TRUE(rig.f.finishLoading(*rig.editor));
    rig.editor->togglePlayback();

    t.slider().setSliderDown(true);
    EXPECT_TRUE(rig.editor->isScrubbing());
    EXPECT_FALSE(rig.editor->isPlaying());
    t.slider().setValue(2500);
    EXPECT_EQ(rig.editor->playhead(), 2.5);
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:03"));
    // The periodic updates leave the thumb and the label alone while it is held.
    rig.editor->observeTime(0.2);
    EXPECT_EQ(t.slider().value(), 2500);
    EXPECT_EQ(t.timeLabel().text(), QStringLiteral("0:03"));
    t.slider().setValue(3100);
    EXPECT_TRUE(waitUntil([&] { return frameNumberOf(rig.editor->videoFrame()) == 31; }));
    t.slider().setSliderDown(false);
    EXPECT_FALSE(rig.editor->isScrubbing());
    EXPECT_FALSE(rig.editor->isPlaying());
    EXPECT_EQ(rig.editor->playhead(), 3.1);
}

TEST(EditorTransport, ASaveShowsItsProgressWithCancel)
{
    TransportRig rig;
    EditorTransport& t = *rig.transport;
    rig.editor->loadCurrent();
    ASSERT_TRUE(rig.f.finishLoading(*rig.editor));
    EXPECT_FALSE(t.saveProgress().isVisibleTo(&t));

    rig.editor->setShapes({zone({0.1, 0.1, 0.3, 0.3})});
    rig.editor->save();
    EXPECT_TRUE(t.saveProgress().isVisibleTo(&t));
    rig.save->setProgressValue(600);
    ASSERT_TRUE(waitUntil([&] { return t.saveProgress().value() == 600; }));
    // Nothing in the row is disabled while the clip is saved.
    EXPECT_TRUE(t.playButton().isEnabled());
    EXPECT_TRUE(t.slider().isEnabled());

    QTest::mouseClick(&t.cancelSave(), Qt::LeftButton);
    EXPECT_TRUE(rig.save->isCanceled());
    rig.save->finish();
    ASSERT_TRUE(waitUntil([&] { return !rig.editor->working(); }));
    EXPECT_FALSE(t.saveProgress().isVisibleTo(&t));
}
