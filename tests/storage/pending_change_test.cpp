// A change cut short that stays pending while the program goes on (a removal that keeps
// failing): the flow's other writers settle it first or refuse, other flows go on, and
// opening the library again never writes its older record over a newer one.
#include "platform/file_steps.h"
#include "platform/file_system.h"
#include "session/session_controller.h"
#include "storage/flow_store.h"
#include "storage/pending_change_error.h"
#include "storage/store_journal.h"
#include "support/temp_library.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cerrno>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

const QString kA = QStringLiteral("app/cat/a");
const QString kB = QStringLiteral("app/cat/b");

QStringList filenames(const FlowMeta& meta)
{
    QStringList names;
    for (const ScreenRef& s : meta.screens)
        names << s.filename;
    return names;
}

ScreenComment pin(const QString& id)
{
    return ScreenComment{id, 0.5, 0.5, "note " + id, Date{10}, std::nullopt, std::nullopt};
}

// Every removal of A's first screen fails while it lives, as on a file the user may not remove.
class StuckRemoval {
public:
    StuckRemoval()
    {
        FileSteps::setHook([](FileSteps::Step step, const QString& path) {
            return step == FileSteps::Step::remove && path.endsWith(QLatin1String("/app/cat/a/01.png")) ? EACCES : 0;
        });
    }
    ~StuckRemoval() { FileSteps::setHook({}); }
};

class PendingChange : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib.addFlow(kA, "A", QStringLiteral("App"), QStringLiteral("Cat"), 4);
        lib.addFlow(kB, "B", QStringLiteral("App"), QStringLiteral("Cat"), 2);
    }

    // Deletes A's first screen while its file can't be removed: the record is written, and
    // the change stays pending for the removal.
    void leavePendingDeletion()
    {
        EXPECT_ANY_THROW(store.deleteScreens(kA, {"01.png"}));
        ASSERT_EQ(JournalRun::pending(store).size(), 1);
        ASSERT_TRUE(lib.exists(kA + "/01.png"));
        ASSERT_EQ(filenames(store.readMeta(kA)), QStringList({"02.png", "03.png", "04.png"}));
    }

    // Appends one still to A through a capture session.
    std::optional<QString> appendCapture()
    {
        SessionController session(
            store,
            [] {
                QImage image(6, 4, QImage::Format_RGB32);
                image.fill(Qt::red);
                return image;
            },
            [] { return Date{700000000}; });
        session.start(kA);
        if (!session.addCapture())
            return std::nullopt;
        session.waitForStills();
        return session.stop({QStringLiteral("App"), QStringLiteral("A"), std::nullopt, std::nullopt});
    }

    TempLibrary lib;
    FlowStore store = lib.store();
};

}  // namespace

TEST_F(PendingChange, WritersOfTheFlowSettleItOrRefuseAndOtherFlowsGoOn)
{
    {
        const StuckRemoval stuck;
        leavePendingDeletion();
        const QByteArray record = lib.readFile(kA + "/meta.json");

        // While it can't be finished, nothing is written over it.
        EXPECT_THROW(store.setComments(kA, "02.png", std::vector<ScreenComment>{pin("P1")}), PendingChangeError);
        EXPECT_THROW(store.setEdits(kA, "02.png", std::vector<RedactShape>{}, std::nullopt, std::nullopt),
                     PendingChangeError);
        EXPECT_THROW(store.setFigmaFileURL(kA, QStringLiteral("https://www.figma.com/file/abc")), PendingChangeError);
        FlowMeta renamed = store.readMeta(kA);
        renamed.screens[0].name = QStringLiteral("Renamed");
        EXPECT_THROW(store.updateFlow(renamed, kA), PendingChangeError);
        EXPECT_THROW(store.appendToIndex(FlowStore::summary(renamed, kA)), PendingChangeError);
        EXPECT_EQ(lib.readFile(kA + "/meta.json"), record);

        // Another flow is not held up by it.
        EXPECT_NO_THROW(store.reorderScreens(kB, {"02.png", "01.png"}));
        EXPECT_EQ(store.readMeta(kB).screens.at(0).filename, "01.png");
    }

    // Once the removal goes through, the next writer finishes the change first.
    store.setComments(kA, "02.png", std::vector<ScreenComment>{pin("P1")});
    EXPECT_TRUE(JournalRun::pending(store).isEmpty());
    EXPECT_FALSE(lib.exists(kA + "/01.png"));
    const std::optional<QString> appended = appendCapture();
    ASSERT_TRUE(appended);

    // Opened again: the pin and the appended capture are still there.
    JournalRun::open(store);
    const FlowMeta meta = store.readMeta(kA);
    ASSERT_EQ(meta.screens.size(), 4u);
    ASSERT_TRUE(meta.screens[0].comments);
    EXPECT_EQ(meta.screens[0].comments->at(0).id, "P1");
    EXPECT_TRUE(lib.exists(kA + "/" + meta.screens[3].filename)) << "the appended capture is listed";
    EXPECT_EQ(store.loadIndexSnapshotForMutation().index.flows.at(0).screenCount, 4);
}

// A record written behind the store's back while the change waits (an older build, another
// program) is newer than the journal's: opening the library finishes the change around it.
TEST_F(PendingChange, OpeningNeverWritesTheJournalsRecordOverANewerOne)
{
    {
        const StuckRemoval stuck;
        leavePendingDeletion();
    }
    FlowMeta newer = store.readMeta(kA);
    newer.screens[0].comments = std::vector<ScreenComment>{pin("P1")};
    FileSystem::writeFileAtomically(lib.path(kA + "/meta.json"), FlowStore::encoder().encode(newer));

    JournalRun::open(store);
    EXPECT_TRUE(JournalRun::pending(store).isEmpty());
    EXPECT_FALSE(lib.exists(kA + "/01.png")) << "the change was not finished";
    const FlowMeta meta = store.readMeta(kA);
    ASSERT_TRUE(meta.screens[0].comments) << "the newer record was overwritten";
    EXPECT_EQ(meta.screens[0].comments->at(0).id, "P1");
}
