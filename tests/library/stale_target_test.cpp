// Every operation on screens or flows names what the user saw; when the library changed under
// it, the store changes nothing and says why.
#include "library/flow_library.h"
#include "library/library_harness.h"
#include "storage/stale_target_error.h"
#include "support/future_wait.h"

#include <QDirIterator>
#include <gtest/gtest.h>
#include <map>

using namespace zembra;
using namespace zembra::test;

namespace {

const QString kPay = QStringLiteral("shop/checkout/pay");
const QString kOther = QStringLiteral("shop/checkout/other");

struct Model {
    TestSettings settings;
    FlowLibrary library;

    explicit Model(const TempLibrary& lib)
        : settings(lib.root()), library(*settings, std::make_shared<CountingRecognizer>())
    {
    }
    ~Model() { waitForIndexing(library); }
};

// Every file of the library but the thumbnails and the journals, with its bytes.
std::map<QString, QByteArray> snapshot(const TempLibrary& lib)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(lib.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Caches and the indexing pass's derived text are not the user's data.
        if (path.contains(QLatin1String("/.thumbs/")) || path.contains(QLatin1String("journal")) ||
            path.endsWith(QLatin1String("/ocr.json")))
            continue;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[path.mid(lib.root().size())] = file.readAll();
    }
    return files;
}

QString textOf(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const StaleTargetError& e) {
        return e.text();
    }
    return QStringLiteral("(done)");
}

}  // namespace

TEST(StaleTargets, AnOperationOnWhatChangedSinceItWasSeenChangesNothing)
{
    const RedactShape zone{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0, 0, 1, 1}};
    struct Operation {
        const char* name;
        QString said;  // the second sentence of the refusal
        std::function<void(FlowLibrary&, const SeenTarget&)> run;
        bool wholeFlow = false;  // stale only when another flow took the folder
    };
    const Operation operations[] = {
        {"delete screens", "Nothing was deleted.",
         [](FlowLibrary& l, const SeenTarget& seen) { l.deleteScreens(kPay, {"02.png"}, seen); }},
        {"move screens", "Nothing was moved.",
         [](FlowLibrary& l, const SeenTarget& seen) { l.moveScreens(kPay, {"02.png"}, kOther, 0, seen); }},
        {"duplicate screens", "Nothing was duplicated.",
         [](FlowLibrary& l, const SeenTarget& seen) { l.duplicateScreens(kPay, {"02.png"}, seen); }},
        {"reorder screens", "Nothing was reordered.",
         [](FlowLibrary& l, const SeenTarget& seen) {
             std::vector<QString> order;
             if (const std::optional<FlowMeta> meta = l.meta(kPay)) {
                 for (const ScreenRef& screen : meta->screens)
                     order.insert(order.begin(), screen.filename);
             }
             l.reorderScreens(kPay, order, seen);
         }},
        {"save edits", "Nothing was saved.",
         [zone](FlowLibrary& l, const SeenTarget& seen) {
             QFuture<bool> saved = l.saveEditsInBackground(kPay, "02.png", {zone}, RedactStyle{}, {},
                                                           seen.screens.at("02.png"));
             waitFor(saved);
             saved.waitForFinished();  // rethrows the refusal
         }},
        {"save comments", "Nothing was saved.",
         [](FlowLibrary& l, const SeenTarget& seen) {
             ScreenComment pin;
             pin.id = QStringLiteral("P1");
             pin.text = QStringLiteral("card number shows");
             if (!l.saveComments(kPay, "02.png", {pin}, seen))
                 throw std::runtime_error("failed");
         }},
        {"revert", "Nothing was reverted.",
         [](FlowLibrary& l, const SeenTarget& seen) { l.revertScreen(kPay, "02.png", seen.screens.at("02.png")); }},
        {"delete flow", "Nothing was deleted.",
         [](FlowLibrary& l, const SeenTarget& seen) {
             if (!l.deleteFlow(kPay, SeenTarget{seen.flowId, {}}))
                 throw std::runtime_error("failed");
         },
         true},
    };
    struct Cause {
        const char* name;
        std::function<void(FlowLibrary& other, const TempLibrary& lib)> happen;
    };
    const Cause causes[] = {
        // Screen 01 deleted: the seen 02 is 01 now, and 02 holds the screen after it.
        {"renumber", [](FlowLibrary& other, const TempLibrary&) { other.deleteScreens(kPay, {"01.png"}); }},
        // The flow renamed away, and a new flow of the same name took its folder.
        {"folder move",
         [](FlowLibrary& other, const TempLibrary& lib) {
             ASSERT_TRUE(other.renameFolder(kPay, QStringLiteral("Paid")));
             const FlowMeta meta = lib.addFlow(kPay, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 3);
             Q_UNUSED(meta);
             other.reload();
         }},
        // The seen screen moved out to another flow by another window.
        {"other window", [](FlowLibrary& other, const TempLibrary&) { other.moveScreens(kPay, {"02.png"}, kOther, 0); }},
        // The screen's file rewritten with other bytes under its name.
        {"rewrite",
         [](FlowLibrary&, const TempLibrary& lib) {
             QImage other(30, 20, QImage::Format_RGB32);
             other.fill(Qt::magenta);
             other.save(lib.path(kPay + "/02.png.new"), "PNG");
             FlowStore::moveFile(lib.path(kPay + "/02.png.new"), lib.path(kPay + "/02.png"));
         }},
    };

    for (const Operation& operation : operations) {
        for (const Cause& cause : causes) {
            if (operation.wholeFlow && std::string(cause.name) != "folder move")
                continue;
            SCOPED_TRACE(std::string(operation.name) + " after " + cause.name);
            TempLibrary lib;
            const FlowMeta pay = addScreensFlow(lib, kPay, QStringLiteral("Shop"), QStringLiteral("Checkout"),
                                                {{"01.png", 40}, {"02.png", 50}, {"03.png", 60}});
            addScreensFlow(lib, kOther, QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 70}});
            Model mine(lib);
            Model other(lib);
            // What the user saw when choosing.
            SeenTarget seen;
            seen.flowId = pay.id;
            seen.screens.emplace("02.png", *FileIdentity::of(lib.path(kPay + "/02.png")));

            cause.happen(other.library, lib);
            waitForIndexing(mine.library);
            waitForIndexing(other.library);
            const auto before = snapshot(lib);
            const QString said = textOf([&] { operation.run(mine.library, seen); });

            EXPECT_TRUE(said.endsWith(operation.said)) << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String("changed in another window"))) << said.toStdString();
            EXPECT_EQ(snapshot(lib), before) << "nothing changed";
        }
    }
}

// A store operation whose record can't be read fails instead of reporting nothing done.
TEST(StaleTargets, AMissingRecordIsAFailure)
{
    TempLibrary lib;
    addScreensFlow(lib, kPay, QStringLiteral("Shop"), QStringLiteral("Checkout"), {{"01.png", 40}, {"02.png", 50}});
    lib.writeFile(kPay + "/meta.json", "{ not json");
    Model mine(lib);
    const QString said = textOf([&] { mine.library.deleteScreens(kPay, {"01.png"}); });
    EXPECT_EQ(said, QStringLiteral("This flow's record can't be read. Nothing was deleted."));
    EXPECT_TRUE(lib.exists(kPay + "/01.png"));
}
