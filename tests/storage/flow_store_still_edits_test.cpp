#include "platform/file_system.h"
#include "storage/flow_store.h"
#include "storage/store_faults.h"
#include "support/temp_library.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zembra;
using zembra::test::TempLibrary;

// The picture was drawn from one screen; by the time it is put in place another operation may
// have given the name to a different screen. Nothing is written then, and nothing staged stays.
TEST(StillEdits, APictureDrawnForAScreenThatChangedMeanwhileIsNotPutInPlace)
{
    const QString folder = QStringLiteral("shop/checkout/pay");
    struct Case {
        const char* what;
        std::function<void(const TempLibrary&)> meanwhile;
    };
    const Case cases[] = {
        {"the screen was replaced", [&](const TempLibrary& lib) { lib.writeFile(folder + "/01.png", "new capture"); }},
        {"another screen took its name",
         [&](const TempLibrary& lib) { FileSystem::replaceItem(lib.path(folder + "/02.png"), lib.path(folder + "/01.png")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempLibrary lib;
        lib.addFlow(folder, "Pay", QStringLiteral("Shop"), QStringLiteral("Checkout"), 2);
        const FlowStore store = lib.store();
        FlowStore::StagedStill staged = store.stageCapture(folder, "01.png");
        store.stageStillFiles(staged, {{"01.patch-A.png", "patch"}}, QByteArray("baked"));
        c.meanwhile(lib);
        const QStringList before = test::tree(lib.root());
        const QByteArray record = lib.readFile(folder + "/meta.json");

        const RedactPatch patch{QUuid::createUuid(), "01.patch-A.png", NormRect{0, 0, 1, 1}};
        EXPECT_EQ(store.saveStillEdits(folder, "01.png", std::nullopt, RedactStyle{}, {patch}, staged),
                  FlowStore::StillSaved::screenChanged);
        EXPECT_EQ(lib.readFile(folder + "/meta.json"), record);
        // Only the staged files are gone.
        for (const QString& path : {staged.screen, *staged.original, staged.patchImages.front().first})
            EXPECT_FALSE(FileSystem::exists(path));
        EXPECT_EQ(test::tree(lib.root()).size() + 3, before.size());
        EXPECT_FALSE(lib.exists(folder + "/01.orig.png"));
    }
}
