#include "../phone_clip.h"
#include "editor/screen_editor.h"
#include "platform/clip_player.h"
#include "storage/app_settings.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/screen_editor_window.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <set>

using namespace zembra;

namespace {

// Notes the numbers of the clip's frames the canvas paints.
struct PaintedFrames : QObject {
    ScreenEditor* editor = nullptr;
    std::set<long> frames;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && editor->player() && !editor->videoFrame().isNull())
            frames.insert(std::lround(editor->player()->frameTime() * bench::phoneClipFps));
        return false;
    }
};

// The 3 s 1170 × 2532 clip with 3 zones played in the editor window at its ideal size: how
// many of its frames were never painted. The main thread sleeps between events.
void BM_EditorPlaysClipThreeZones(benchmark::State& state)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    AppSettings settings(store);  // the default style: white at 0.35 over a blur of 50
    const QString clip = bench::phoneClip();
    std::set<long> painted;
    QSize shownSize;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenEditorHost host;
        host.loadEdits = [](int) { return ScreenEditorHost::Edits{bench::threeZones(), std::nullopt, {}}; };
        host.persistVideo = [](int, const std::vector<RedactShape>&, const RedactStyle&) {
            return QtFuture::makeReadyFuture(true);
        };
        auto editor = std::make_unique<ScreenEditor>(QStringList{clip}, std::vector<std::optional<QString>>(1), 0,
                                                     host, settings);
        ScreenEditorWindow window(std::move(editor));
        ScreenEditor& e = window.editor();
        window.resize(ScreenEditorWindow::idealEditorSize);
        window.show();
        // Opened, with the zones composed into the first frame.
        const QDeadlineTimer ready(20000);
        while (!(e.player() && e.videoComposition() && !e.videoFrame().isNull()) && !ready.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        PaintedFrames watch;
        watch.editor = &e;
        window.canvas().installEventFilter(&watch);
        window.canvas().repaint();  // the first frame, shown paused, is the one due at the start
        QEventLoop loop;
        QObject::connect(&e, &ScreenEditor::playbackChanged, &loop, [&] {
            if (!e.isPlaying())
                loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        state.ResumeTiming();
        e.togglePlayback();
        loop.exec();
        state.PauseTiming();
        // The editor counts the clip played a moment before its end; the player goes on to
        // its last frame, and that frame is painted.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
        window.canvas().removeEventFilter(&watch);
        painted = watch.frames;
        shownSize = e.videoFrame().size();
        state.ResumeTiming();
    }
    state.counters["painted"] = double(painted.size());
    state.counters["dropped"] = double(bench::phoneClipFrames - int(painted.size()));
    state.counters["frame_height"] = shownSize.height();
}
BENCHMARK(BM_EditorPlaysClipThreeZones)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace
