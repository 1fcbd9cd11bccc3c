/*
 * Checks that the outline window groups flows into a tree by application, then category, then flow
 * name, and that it keeps up with library reloads. A temporary library on disk is named in the
 * settings, the flow library reads it, and the window is built from that library.
 */
#include "app/library_outline_window.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"
#include "support/temp_library.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace zembra;

TEST(LibraryOutlineWindow, ListsFlowsByApplicationAndCategoryAndFollowsReloads)
{
    test::TempLibrary lib;
    lib.addFlow("maps/search/find", "Find a place", QStringLiteral("Maps"), QStringLiteral("Search"), 3);
    // A flow with neither application nor category, which the tree files under "Sans application"
    // and "Uncategorized".
    lib.addFlow("uncategorized/uncategorized/misc", "Misc", std::nullopt, std::nullopt);

    QTemporaryDir settingsDir;
    // The settings live in a fresh INI file in a temporary folder, so each run starts with an
    // empty store.
    QSettings store(settingsDir.filePath("settings.ini"), QSettings::IniFormat);
    AppSettings settings(store);
    settings.setRootFolderPath(lib.root());
    FlowLibrary library(settings);
    LibraryOutlineWindow window(library);

    EXPECT_EQ(window.windowTitle(), "Zembra");
    QTreeWidget* tree = window.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* maps = tree->topLevelItem(0);
    EXPECT_EQ(maps->text(0), "Maps");
    ASSERT_EQ(maps->childCount(), 1);
    EXPECT_EQ(maps->child(0)->text(0), "Search");
    EXPECT_EQ(maps->child(0)->child(0)->text(0), "Find a place");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Sans application");
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "Uncategorized");

    // The new flow is only picked up by the explicit reload. The same tree pointer is then
    // checked, so the window refreshes in place, and "Uncategorized" sorts after "Search".
    lib.addFlow("maps/uncategorized/home", "Home", QStringLiteral("Maps"), std::nullopt, 1);
    library.reload();
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), "Uncategorized");
}
