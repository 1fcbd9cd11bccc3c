/*
 * Times two jobs of the sync: decoding a synthetic 100,000-node file answer and searching it for a
 * board, and planning and assembling about ten thousand comments. Both inputs are built once,
 * outside the timed loops. Each decode iteration parses the compact JSON and looks up the flow id
 * of the last board built. Each comment iteration plans posts against the existing ones and
 * assembles threads from the file's comments, all against the same board geometry.
 */
#include "figma/figma_api.h"
#include "figma/figma_board_index.h"
#include "figma/figma_comment_planner.h"
#include "figma/figma_thread_assembler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace zembra;

namespace {

// Every node gets the same 40 × 30 box at the given position and a name taken from its id.
QJsonObject node(const QString& id, double x, double y)
{
    return QJsonObject{{"id", id},
                       {"name", "Layer " + id},
                       {"type", "FRAME"},
                       {"absoluteBoundingBox", QJsonObject{{"x", x}, {"y", y}, {"width", 40}, {"height", 30}}}};
}

// A file answer of exactly 100,000 nodes in six levels: the document, 10 pages, 100 boards,
// 1,000 groups, 10,000 screens marked with plug-in data, 88,889 layers.
QByteArray fileTree100k()
{
    int next = 0;
    // Ids count up in build order and split at the thousands, so 1234 becomes "1:234". Children
    // are numbered before their parent, and the document, built last, becomes "99:999".
    const auto id = [&next] {
        const int n = next++;
        return QStringLiteral("%1:%2").arg(n / 1000).arg(n % 1000);
    };
    int leavesLeft = 88889;
    int screensLeft = 10000;
    QJsonArray pages;
    for (int p = 0; p < 10; ++p) {
        QJsonArray boards;
        for (int b = 0; b < 10; ++b) {
            QJsonArray groups;
            for (int g = 0; g < 10; ++g) {
                QJsonArray screens;
                for (int s = 0; s < 10; ++s) {
                    // screensLeft is compared before it drops, so the first 8,889 screens (counts
                    // 10000 down to 1112) take nine layers and the last 1,111 take eight. That
                    // gives 80,001 + 8,888 = 88,889 and leaves leavesLeft at zero.
                    const int leaves = std::min(leavesLeft, (screensLeft-- > 1111) ? 9 : 8);
                    leavesLeft -= leaves;
                    QJsonArray layers;
                    for (int l = 0; l < leaves; ++l)
                        layers.append(node(id(), l * 10.0, s * 10.0));
                    QJsonObject screen = node(id(), s * 440.0, 0);
                    screen["sharedPluginData"] = QJsonObject{{"zembra", QJsonObject{{"file", QString("%1.png").arg(s)}}}};
                    screen["children"] = layers;
                    screens.append(screen);
                }
                QJsonObject group = node(id(), 0, 0);
                group["children"] = screens;
                groups.append(group);
            }
            QJsonObject board = node(id(), 0, 0);
            // Each board's flow id comes from its page and board numbers, so "FLOW-9-9" is the
            // last board built.
            board["sharedPluginData"] = QJsonObject{
                {"zembra", QJsonObject{{"flowId", QString("FLOW-%1-%2").arg(p).arg(b)}, {"importedAt", "2024-05-01T10:20:30Z"}}}};
            board["children"] = groups;
            boards.append(board);
        }
        QJsonObject page = node(id(), 0, 0);
        page["type"] = "CANVAS";
        page["children"] = boards;
        pages.append(page);
    }
    QJsonObject document = node(id(), 0, 0);
    document["type"] = "DOCUMENT";
    document["children"] = pages;
    return QJsonDocument(QJsonObject{{"name", "Big file"}, {"document", document}}).toJson(QJsonDocument::Compact);
}

void BM_DecodeFileTree100k(benchmark::State& state)
{
    const QByteArray data = fileTree100k();
    for (auto _ : state) {
        const FigmaNode tree = FigmaAPI::decodeFile(data);
        // The search the sync runs on every fetched tree walks all of it.
        benchmark::DoNotOptimize(FigmaBoardIndex::findRoot(tree, "FLOW-9-9"));
    }
    state.counters["bytes"] = static_cast<double>(data.size());
}
BENCHMARK(BM_DecodeFileTree100k)->Unit(benchmark::kMillisecond);


// 100 screens of 100 pins: a quarter new, a quarter edited, the rest up to date; the file holds
// every posted pin's comment, one reply each, and 1,000 comments of others on the screens.
struct CommentWorkload {
    std::vector<FigmaCommentPlanner::Screen> screens;
    // Maps each posted comment's id to the node it is anchored on, which is "1:1" for every entry
    // here.
    FigmaCommentPlanner::Existing existing;
    // The comments the file returns: a root and a reply for every posted pin, plus ten foreign
    // comments per screen, 16,000 in all.
    std::vector<FigmaCommentRef> refs;
    QSet<QString> localPostedIds;
    FigmaBoardGeometry geometry;
};

CommentWorkload commentWorkload()
{
    CommentWorkload w;
    w.geometry.rootId = "1:1";
    w.geometry.pageId = "0:1";
    // The root box is 100 screens of 440 wide; the last screen ends at 43,980, and every screen
    // ends at 850 high, so all fit inside it.
    w.geometry.rootBox = {0, 0, 44000, 900};
    w.geometry.nodeBoxes["1:1"] = w.geometry.rootBox;
    for (int s = 0; s < 100; ++s) {
        // Names are zero-padded to three digits, as in "007.png", and screen s is node "1:" s + 2,
        // which leaves "1:1" for the root.
        const QString file = QStringLiteral("%1.png").arg(s, 3, 10, QLatin1Char('0'));
        const FigmaNode::Box box{20 + 440.0 * s, 50, 400, 800};
        w.geometry.screenBoxes[file] = box;
        w.geometry.nodeBoxes[QStringLiteral("1:%1").arg(s + 2)] = box;
        FigmaCommentPlanner::Screen screen{file, {}};
        for (int p = 0; p < 100; ++p) {
            ScreenComment pin;
            pin.id = QStringLiteral("pin-%1-%2").arg(s).arg(p);
            // The pins run on a diagonal from the bottom left of the screen to its top right.
            pin.x = p / 100.0;
            pin.y = 1.0 - p / 100.0;
            pin.text = QStringLiteral("Comment %1 on screen %2").arg(p).arg(s);
            // Pins with p % 4 == 0 stay unposted, 1 is posted with a stale signature, and 2 and 3
            // carry the current signature.
            if (p % 4 != 0) {
                pin.postedId = QStringLiteral("c-%1-%2").arg(s).arg(p);
                pin.postedSignature = p % 4 == 1 ? QStringLiteral("stale") : pin.signature();
                w.existing.insert(*pin.postedId, QStringLiteral("1:1"));
                w.localPostedIds.insert(*pin.postedId);
                FigmaCommentRef root;
                root.id = *pin.postedId;
                root.nodeId = "1:1";
                // Roots hold absolute board positions: pin 50 of screen 1 sits at x = 20 + 440 +
                // 0.5 × 400 = 660 and y = 50 + 0.5 × 800 = 450.
                root.offsetX = box.x + pin.x * box.width;
                root.offsetY = box.y + pin.y * box.height;
                root.message = pin.text;
                w.refs.push_back(root);
                FigmaCommentRef reply;
                reply.id = "r-" + root.id;
                reply.parentId = root.id;
                reply.createdAt = Date{static_cast<double>(p)};
                w.refs.push_back(reply);
            }
            screen.comments.push_back(pin);
        }
        for (int f = 0; f < 10; ++f) {
            FigmaCommentRef foreign;
            foreign.id = QStringLiteral("f-%1-%2").arg(s).arg(f);
            // Foreign comments are anchored on the screen's own node, not on the root.
            foreign.nodeId = QStringLiteral("1:%1").arg(s + 2);
            foreign.offsetX = 10.0 * f;
            foreign.offsetY = 20.0 * f;
            w.refs.push_back(foreign);
        }
        w.screens.push_back(std::move(screen));
    }
    return w;
}

void BM_PlanAndAssemble10kComments(benchmark::State& state)
{
    const CommentWorkload w = commentWorkload();
    for (auto _ : state) {
        // Both calls take the same unchanged workload on every iteration, so each pass plans and
        // assembles it all over again.
        benchmark::DoNotOptimize(FigmaCommentPlanner::plan(w.screens, {}, w.existing, w.geometry));
        benchmark::DoNotOptimize(FigmaThreadAssembler::assemble(w.refs, w.geometry, w.localPostedIds));
    }
}
BENCHMARK(BM_PlanAndAssemble10kComments)->Unit(benchmark::kMillisecond);

}  // namespace
