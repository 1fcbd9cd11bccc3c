#include "app/library_outline_window.h"
#include "support/temp_library.h"

#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace zembra;

TEST(LibraryOutlineWindow, ListsFlowsByApplicationAndCategory)
{
    test::TempLibrary lib;
    lib.addFlow("maps/search/find", "Find a place", QStringLiteral("Maps"), QStringLiteral("Search"), 3);
    lib.addFlow("maps/uncategorized/home", "Home", QStringLiteral("Maps"), std::nullopt, 1);
    lib.addFlow("uncategorized/uncategorized/misc", "Misc", std::nullopt, std::nullopt);

    LibraryOutlineWindow window(lib.root());
    EXPECT_EQ(window.windowTitle(), "Zembra");
    QTreeWidget* tree = window.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* maps = tree->topLevelItem(0);
    EXPECT_EQ(maps->text(0), "Maps");
    ASSERT_EQ(maps->childCount(), 2);
    EXPECT_EQ(maps->child(0)->text(0), "Search");
    EXPECT_EQ(maps->child(0)->child(0)->text(0), "Find a place");
    EXPECT_EQ(maps->child(0)->child(0)->text(1), "3");
    EXPECT_EQ(maps->child(1)->text(0), "Uncategorized");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Sans application");
}
