// Quits the application while a comment sync waits on a post that never gets an answer, then
// reports on standard output what the run did. Exits 0 when the run ended as cancelled,
// no callback ran off the main thread and the flow's record is unchanged.

#include "figma/figma_api.h"
#include "figma/figma_comment_sync.h"
#include "support/figma_test_server.h"
#include "support/figma_test_tree.h"
#include "support/temp_library.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

using namespace zembra;
using namespace zembra::test;

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = QStringLiteral("shop/pay/checkout");
    const QString key = QStringLiteral("QuitKey7");
    // Outlives the application, so the record can be read after it is gone.
    TempLibrary lib;
    QByteArray before;
    QFuture<FigmaSyncResult> run;
    std::atomic<int> callbacks{0};
    std::atomic<int> offMainThread{0};

    {
        QCoreApplication app(argc, argv);
        QThread* mainThread = QThread::currentThread();

        FlowMeta meta = lib.addFlow(folder, QStringLiteral("Checkout"), QStringLiteral("Shop"), QStringLiteral("Pay"), 2);
        meta.figmaFileURL = "https://www.figma.com/design/" + key + "/Checkout?node-id=1-1";
        ScreenComment a;
        a.id = QStringLiteral("A");
        a.x = 0.5;
        a.y = 0.25;
        a.text = QStringLiteral("Tap here");
        ScreenComment b = a;
        b.id = QStringLiteral("B");
        b.text = QStringLiteral("And here");
        meta.screens[0].comments = std::vector<ScreenComment>{a, b};
        lib.store().writeMeta(meta, folder);
        before = lib.readFile(folder + QStringLiteral("/meta.json"));

        // Never destroyed: its stalled connection must stay open while the application goes.
        auto* server = new FigmaTestServer;
        server->setFile(key, sampleBoardDocument(meta.id, {QStringLiteral("01.png"), QStringLiteral("02.png")}));
        server->script("POST", "/v1/files/" + key + "/comments", ScriptedReply::stall(), -1);

        auto record = [&, mainThread] {
            ++callbacks;
            if (QThread::currentThread() != mainThread)
                ++offMainThread;
        };
        FigmaPublishPersistence persistence;
        persistence.markPosted = [&, record](const QString& f, const QString& c, const QString& id, const QString& s) {
            record();
            lib.store().markCommentPosted(folder, f, c, id, s);
        };
        persistence.saveThreads = [&, record](const FigmaPublishPersistence::ThreadsByScreen& threads, Date at) {
            record();
            lib.store().saveFigmaThreads(folder, threads, at);
        };
        persistence.clearPendingDelete = [record](const QString&) { record(); };
        persistence.removeLocalPin = [record](const QString&, const QString&) { record(); };
        persistence.markUnposted = [record](const QString&, const QString&) { record(); };

        // The application's own session, as the flow band uses it.
        auto api = std::make_shared<FigmaAPI>(QStringLiteral("figd_quit"), HttpSession::shared(), server->baseUrl());
        run = FigmaCommentSync::run(lib.store().readMeta(folder), api, persistence);

        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            if (!server->requests("POST", "/v1/files/" + key + "/comments").isEmpty())
                app.quit();
        });
        poll.start(5);
        QTimer::singleShot(20000, &app, [&] {
            std::fprintf(stderr, "the post never arrived\n");
            app.exit(2);
        });
        if (app.exec() != 0)
            return 2;
    }

    const bool finished = run.isFinished();
    const FigmaSyncResult result = finished ? run.result() : FigmaSyncResult();
    const bool cancelled = finished && result.error() && result.error()->kind() == FigmaSyncError::Kind::cancelled;
    const bool unchanged = lib.readFile(folder + QStringLiteral("/meta.json")) == before;
    std::printf("finished: %s\n", finished ? "yes" : "no");
    std::printf("cancelled: %s\n", cancelled ? "yes" : "no");
    std::printf("callbacks: %d\n", callbacks.load());
    std::printf("off the main thread: %d\n", offMainThread.load());
    std::printf("record unchanged: %s\n", unchanged ? "yes" : "no");
    return finished && cancelled && callbacks == 0 && unchanged ? 0 : 1;
}
