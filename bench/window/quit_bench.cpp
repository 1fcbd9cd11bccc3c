/*
 * Measures how long the real program takes to end after its last window disappears, when Ctrl+Q
 * quits it while it recognises text. ReadingLibrary builds flows whose screens are hard links to
 * one large rendered text image, and removes each flow's ocr.json. Each iteration starts the
 * program through LaunchHome on a private X server. It polls mappedWindowsOf until a window
 * appears, waits 5 s, and sends Ctrl+Q. It then waits for the windows to unmap and reaps the
 * process. The interval from unmap to reap becomes the iteration time, and the median and maximum
 * become counters.
 */
#include "../gallery_library.h"
#include "launch_home.h"
#include "main_thread_watch.h"
#include "support/x_input.h"
#include "support/xvfb_server.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace zembra;

namespace {

// A screen full of lines of words, as text recognition sees a text-heavy app.
QImage textScreen(int width, int height, quint32 seed)
{
    QImage screen(width, height, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter p(&screen);
    QFont font;
    // At 2400 px wide the font is 60 px and the step is 90 px, so lines start at y = 180 and stop
    // before 5110: 55 lines.
    font.setPixelSize(width / 40);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    const QStringList words = bench::textVocabulary();
    // A fixed seed draws the same words on every run.
    QRandomGenerator gen(seed);
    const int step = font.pixelSize() * 3 / 2;
    for (int y = step * 2; y < height - step; y += step) {
        QString line;
        // Each line gets at least 50 characters' worth of words.
        while (line.size() < 50)
            line += words.at(qsizetype(gen.bounded(quint32(words.size())))) + QLatin1Char(' ');
        p.drawText(width / 20, y, line);
    }
    return screen;
}

// 300 flows of three text-heavy screens of 2400 × 5200, none read yet.
struct ReadingLibrary {
    bench::GalleryLibrary lib{300, 3, 20};

    ReadingLibrary()
    {
        const QString master = lib.dir.path() + QStringLiteral("/master.png");
        textScreen(2400, 5200, 3).save(master, "PNG");
        for (QDirIterator it(lib.root(), {QStringLiteral("meta.json")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString folder = QFileInfo(it.next()).absolutePath();
            // Leaves each flow's screens with no ocr.json beside them.
            QFile::remove(folder + QStringLiteral("/ocr.json"));
            for (int s = 1; s <= 3; ++s) {
                const QString file = folder + QStringLiteral("/%1.png").arg(s, 2, 10, QLatin1Char('0'));
                ::link(QFile::encodeName(master).constData(), QFile::encodeName(file).constData());
            }
        }
    }
};

// The top-level windows of process `pid` that are mapped on the X server.
int mappedWindowsOf(xcb_connection_t* c, pid_t pid)
{
    static const QByteArray name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr);
    // If the atom can't be interned, XCB_ATOM_NONE matches no property, and no window counts as
    // the process's.
    const xcb_atom_t pidAtom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);
    // Only the first screen's root is searched, and only its direct children.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree)
        return 0;
    int mapped = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_property_reply_t* owner =
            xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        // A 32-bit CARDINAL of one item is 4 bytes long; any other length isn't a pid.
        const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                          *static_cast<const quint32*>(xcb_get_property_value(owner)) == quint32(pid);
        free(owner);
        if (!ours)
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
            ++mapped;
            // Counting a window also gives it input focus. The call after the 5 s wait relies on
            // this.
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, children[i], XCB_CURRENT_TIME);
        }
        free(attributes);
    }
    free(tree);
    // Sends the queued focus requests to the server.
    xcb_flush(c);
    return mapped;
}

// The real program on a private X server, quit with Ctrl+Q 5 s after it opened, while its
// library reads the text of hundreds of large screens: from its last window gone to the
// process's end.
void BM_QuitWhileReadingText(benchmark::State& state)
{
    // Static, so the server and the library below are set up only once.
    static test::XvfbServer server;
    if (!server.isRunning()) {
        state.SkipWithError("no X server");
        return;
    }
    static ReadingLibrary reading;
    // A fresh home each run, starting from the library's settings.
    const bench::LaunchHome home(reading.lib);
    xcb_connection_t* c = xcb_connect(server.display().constData(), nullptr);
    test::XInput input(server.display());
    std::vector<double> ends;
    for (auto _ : state) {
        const pid_t pid = home.spawn(home.dir.filePath(QStringLiteral("first-paint")),
                                     {{"DISPLAY", server.display().toStdString()}, {"QT_QPA_PLATFORM", "xcb"}});
        qint64 deadline = bench::monotonicNs() + 60'000'000'000LL;
        while (pid > 0 && mappedWindowsOf(c, pid) == 0 && bench::monotonicNs() < deadline)
            QThread::msleep(10);
        // Rechecks after the wait, which covers both a failed spawn and the 60 s timeout.
        if (pid <= 0 || mappedWindowsOf(c, pid) == 0) {
            state.SkipWithError("the program showed no window");
            break;
        }
        QThread::sleep(5);
        mappedWindowsOf(c, pid);  // gives it the keyboard
        input.chord({test::XInput::controlL, 'q'});
        deadline = bench::monotonicNs() + 60'000'000'000LL;
        // Polls every 0.5 ms for up to 60 s. `gone` is taken even if the windows never unmapped.
        while (mappedWindowsOf(c, pid) > 0 && bench::monotonicNs() < deadline)
            QThread::usleep(500);
        const qint64 gone = bench::monotonicNs();
        bool reaped = false;
        const qint64 patience = bench::monotonicNs() + 180'000'000'000LL;
        // WNOHANG keeps each check from blocking; the wait gives up after 180 s.
        while (!(reaped = waitpid(pid, nullptr, WNOHANG) == pid) && bench::monotonicNs() < patience)
            QThread::usleep(200);
        const qint64 ended = bench::monotonicNs();
        if (!reaped) {
            // Kills and reaps the process so that it doesn't keep running into later work.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            state.SkipWithError("the program did not end");
            break;
        }
        // Manual time is in seconds: a 1.5e9 ns gap gives 1.5 s. The samples in ends are in
        // milliseconds.
        state.SetIterationTime(double(ended - gone) / 1e9);
        ends.push_back(double(ended - gone) / 1e6);
    }
    xcb_disconnect(c);
    if (ends.empty())
        return;
    // percentile picks a sorted index: 0.5 of 5 samples gives index 2, the middle one. Below, q =
    // 1 gives the last, the maximum.
    state.counters["median_ms"] = bench::percentile(ends, 0.5);
    state.counters["max_ms"] = bench::percentile(ends, 1);
    // Core count and load average record how busy the machine was during the run.
    state.counters["cores"] = QThread::idealThreadCount();
    state.counters["load_1m"] = bench::loadAverage();
}
// UseManualTime makes the reported time the interval set at SetIterationTime, not the whole loop.
BENCHMARK(BM_QuitWhileReadingText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
