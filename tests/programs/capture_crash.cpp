// Records into the library given as the first argument as the capture screen does: a session
// with three stills, then a clip that goes on until the process is killed. Prints "recording"
// once the clip has taken more than two seconds of frames and two whole seconds of it are on
// disk: on a loaded machine the encoder may still be behind the frames. Ends with 4 when the
// clip ended on its own.

#include "capture/capture_service.h"
#include "session/session_controller.h"
#include "platform/movie_fragments.h"
#include "support/synthetic_frame_source.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace zembra;
using namespace zembra::test;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);

    CaptureService capture;
    auto owned = std::make_unique<SyntheticFrameSource>(QSize(360, 780), 30);
    SyntheticFrameSource* source = owned.get();
    capture.start(std::move(owned));
    SessionController session(FlowStore(root), [&capture] { return capture.liveFrame(); });
    session.start();

    // Stills and the clip wait for a live frame: on a loaded machine the first frames, or any
    // frame, may come late, and without one nothing is taken.
    int stills = 0;
    int clipTick = -1;
    int tick = 0;
    QString clipPath;
    bool said = false;
    QObject::connect(&capture, &CaptureService::recordingFinished, [&](const QString&, const QString& error) {
        if (!said) {
            std::fprintf(stderr, "capture_crash: the clip ended before it was killed: %s\n", qPrintable(error));
            QCoreApplication::exit(4);
        }
    });
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(33);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        source->push(1);
        ++tick;
        if (stills < 3) {
            if (session.addCapture()) {
                session.waitForStills();
                ++stills;
            }
            return;
        }
        if (clipTick < 0) {
            if (capture.liveFrame().isNull())
                return;
            const std::optional<QString> clip = session.beginVideo(360, 780);
            if (!clip) {
                QCoreApplication::exit(3);
                return;
            }
            capture.startRecording(clipPath = *clip);
            clipTick = tick;
            return;
        }
        if (!said && tick >= clipTick + 70 && MovieFragments::wholeFragmentEnds(clipPath).size() >= 2) {
            said = true;
            std::printf("recording\n");
            std::fflush(stdout);
        }
    });
    frames.start();
    return app.exec();
}
