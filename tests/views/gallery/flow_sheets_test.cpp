/*
 * Exercises the two sheets that create and re-file flows. NewFlowSheet is tested alone with a
 * callback, and through the shell from the gallery's New flow button into the store.
 * CategorizeAnyFlowSheet is tested against a temporary library, including a disk that starts
 * failing at each file step in turn. The tests check what each sheet hands over (trimmed text, a
 * blank category as none) and when its button is enabled. They also check that a failure keeps the
 * sheet open with an error line while the library stays as it was.
 */
#include "app/shell_fixture.h"
#include "gallery/gallery_model.h"
#include "library/flow_library.h"
#include "platform/file_steps.h"
#include "storage/change_will_finish_error.h"
#include "support/temp_library.h"
#include "views/gallery/gallery_view.h"
#include "views/common/suggest_field.h"
#include "views/gallery/categorize_any_flow_sheet.h"
#include "views/gallery/new_flow_sheet.h"
#include "support/future_wait.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// One captured call of NewFlowSheet's create callback; application and category are optionals so a
// blank category can be seen as nullopt.
struct Call {
    std::optional<QString> application;
    QString name;
    std::optional<QString> category;
};

QStringList pickerTexts(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

// The open sheet of type T over the window, once shown.
template <class T>
T* sheetOver(QWidget& window)
{
    // eventually polls the condition; if the sheet never becomes visible the result is nullptr,
    // which callers turn into an assertion failure.
    T* sheet = nullptr;
    const bool shown = eventually([&] {
        sheet = window.findChild<T*>();
        return sheet && sheet->isVisible();
    });
    return shown ? sheet : nullptr;
}

}  // namespace

TEST(NewFlowSheet, TrimsWhatItHandsOverAndEnablesCreateOnlyWhenItCan)
{
    CategorySuggestions suggestions;
    FlowSummary shop;
    shop.application = QStringLiteral("Shop");
    shop.categoryL1 = QStringLiteral("Checkout");
    shop.folderName = QStringLiteral("shop/checkout/a");
    FlowSummary maps = shop;
    maps.application = QStringLiteral("Maps");
    maps.categoryL1 = QStringLiteral("Search");
    suggestions.flows = {shop, maps};

    std::vector<Call> calls;
    // The starting application "  Shop " is trimmed to "Shop" and matched against the library, so
    // the category suggestions come only from Shop's flows, and Maps' "Search" is left out.
    NewFlowSheet sheet(suggestions, QStringLiteral("  Shop "), [&](auto app, auto name, auto category) {
        calls.push_back({app, name, category});
    });
    sheet.show();
    EXPECT_EQ(sheet.draft().application, QStringLiteral("Shop"));
    EXPECT_EQ(sheet.categoryField()->suggestions(), QStringList{"Checkout"});  // only the selected application's

    EXPECT_FALSE(sheet.createButton()->isEnabled());
    QTest::keyClicks(sheet.nameField(), QStringLiteral("   "));
    EXPECT_FALSE(sheet.createButton()->isEnabled());
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);  // the default button is disabled: nothing
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sheet.isVisible());

    // A blank category is handed over as nullopt. Typing appends to the earlier spaces, so the
    // name "   Checkout research  " is trimmed to "Checkout research".
    sheet.categoryField()->setText(QStringLiteral("  "));
    QTest::keyClicks(sheet.nameField(), QStringLiteral("Checkout research  "));
    EXPECT_TRUE(sheet.createButton()->isEnabled());
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].application, QStringLiteral("Shop"));
    EXPECT_EQ(calls[0].name, QStringLiteral("Checkout research"));
    EXPECT_EQ(calls[0].category, std::nullopt);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);

    // A candidate the library knows only in another case is no application: never enabled.
    NewFlowSheet lower(suggestions, QStringLiteral("shop"), [&](auto, auto, auto) { FAIL(); });
    lower.nameField()->setText(QStringLiteral("Anything"));
    EXPECT_FALSE(lower.createButton()->isEnabled());
    EXPECT_TRUE(lower.categoryField()->suggestions().isEmpty());
}

TEST(NewFlowSheet, AFailedCreationShowsTheLineEveryTimeAndKeepsTheDraft)
{
    FlowSummary shop;
    shop.application = QStringLiteral("Shop");
    int attempts = 0;
    NewFlowSheet sheet(CategorySuggestions{{shop}}, QStringLiteral("Shop"), [&](auto, auto, auto) {
        ++attempts;
        throw AppError(QStringLiteral("Enter a flow name."));
    });
    sheet.show();
    sheet.nameField()->setText(QStringLiteral("Sign up"));
    // LogCapture gathers log lines while it lives, so the thrown AppError's text is found in the
    // log while the sheet shows only its fixed failure line.
    LogCapture log;
    QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.errorMessage(), NewFlowSheet::failureLine());
    EXPECT_TRUE(sheet.errorLine()->isVisible());
    EXPECT_EQ(sheet.errorLine()->text(), "Couldn’t create the flow. Check the library folder and try again.");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.draft().name, QStringLiteral("Sign up"));
    EXPECT_TRUE(log.lines.contains(QStringLiteral("New flow creation failed: Enter a flow name.")));

    // The second click calls the callback again and the line stays; Escape closes the sheet
    // without another attempt, so attempts stays at 2.
    QTest::mouseClick(sheet.createButton(), Qt::LeftButton);
    EXPECT_EQ(attempts, 2);
    EXPECT_TRUE(sheet.errorLine()->isVisible());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(attempts, 2);
}

// From the library's New flow button, through the store, into the library.
TEST(NewFlowSheet, CreatesThroughTheStoreAndAFailingStoreIsShown)
{
    ShellFixture f;
    f.lib.addFlow(QStringLiteral("shop/checkout/pay"), QStringLiteral("Pay"), QStringLiteral("Shop"),
                  QStringLiteral("Checkout"));
    // A file where the category folder would go: the store cannot create the flow there.
    f.lib.writeFile(QStringLiteral("shop/blocked"), "not a folder");
    // With Shop selected, the gallery's new-flow entry and so the sheet start with Shop as the
    // application.
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.open();
    RootView& root = window->root();
    ASSERT_NE(root.gallery(), nullptr);

    ASSERT_EQ(root.newFlowEntry().application, QStringLiteral("Shop"));
    QToolButton* button = root.gallery()->newFlowButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    NewFlowSheet* sheet = sheetOver<NewFlowSheet>(*window);
    ASSERT_NE(sheet, nullptr);

    // The category Blocked needs the folder at shop/blocked, where the plain file written above
    // sits, so creation fails and the library keeps its one flow.
    sheet->categoryField()->setText(QStringLiteral("Blocked"));
    sheet->nameField()->setText(QStringLiteral("Refunds"));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->errorMessage(), NewFlowSheet::failureLine());
    EXPECT_EQ(root.library().summaries().size(), 1u);

    // The same sheet is retried: " Returns " is trimmed, and the new folder comes out as
    // shop/returns/refunds, with application, category and name each lowercased as path parts.
    sheet->categoryField()->setText(QStringLiteral(" Returns "));
    QSignalSpy scrolls(&root.gallery()->model(), &GalleryModel::scrollTargetChanged);
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->errorMessage().has_value());
    ASSERT_EQ(root.library().summaries().size(), 2u);
    const QString folder = QStringLiteral("shop/returns/refunds");
    const std::optional<FlowMeta> meta = root.library().meta(folder);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->name, QStringLiteral("Refunds"));
    EXPECT_EQ(meta->categoryL1, QStringLiteral("Returns"));
    EXPECT_TRUE(meta->screens.empty());
    // The library takes the new flow up and scrolls to it: a request, cleared once carried out.
    EXPECT_FALSE(f.settings->pendingScrollFlow().has_value());
    // The spy starts before the click, so both changes of the gallery's scroll target that follow
    // the creation are counted.
    EXPECT_TRUE(eventually([&] { return scrolls.count() == 2; }));
}

TEST(CategorizeAnyFlowSheet, ListsEveryFlowAndPrefillsFromTheChosenOne)
{
    ShellFixture f;
    {
        // An empty library: nothing to choose, nothing to save.
        FlowLibrary empty(*f.settings);
        CategorizeAnyFlowSheet sheet(empty);
        EXPECT_EQ(sheet.flowPicker()->count(), 0);
        EXPECT_TRUE(sheet.applicationField()->text().isEmpty());
        EXPECT_FALSE(sheet.saveButton()->isEnabled());
        sheet.show();
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
    }
    f.lib.addFlow(QStringLiteral("alpha/x/one"), QStringLiteral("One"), QStringLiteral("alpha"), QStringLiteral("X"));
    f.lib.addFlow(QStringLiteral("zeta/y/gamma"), QStringLiteral("Gamma"), QStringLiteral("Zeta"), std::nullopt);
    f.lib.addFlow(QStringLiteral("zeta/settings/beta"), QStringLiteral("beta"), QStringLiteral("Zeta"),
                  QStringLiteral("Settings"));
    f.lib.addFlow(QStringLiteral("loose"), QStringLiteral("Loose"), std::nullopt, std::nullopt);
    FlowLibrary library(*f.settings);
    CategorizeAnyFlowSheet sheet(library);
    // Entries read "application · category · name", with "Sans application" and "Uncategorized"
    // standing for missing parts. Sorting is by code point, so "Sans application…" comes first,
    // then "Zeta…" before "alpha…", and within Zeta "Settings" comes before "Uncategorized". The
    // first entry is selected, and the loose flow leaves both fields empty.
    EXPECT_EQ(pickerTexts(*sheet.flowPicker()),
              (QStringList{"Sans application · Uncategorized · Loose", "Zeta · Settings · beta",
                           "Zeta · Uncategorized · Gamma", "alpha · X · One"}));
    EXPECT_EQ(sheet.folderName(), QStringLiteral("loose"));
    EXPECT_EQ(sheet.applicationField()->text(), QString());
    EXPECT_EQ(sheet.categoryField()->text(), QString());
    EXPECT_EQ(sheet.applicationField()->suggestions(), (QStringList{"Zeta", "alpha"}));

    // Picking another flow replaces whatever was typed with that flow's own application and
    // category.
    sheet.applicationField()->setText(QStringLiteral("typed, then replaced"));
    sheet.flowPicker()->setCurrentIndex(1);
    EXPECT_EQ(sheet.folderName(), QStringLiteral("zeta/settings/beta"));
    EXPECT_EQ(sheet.applicationField()->text(), QStringLiteral("Zeta"));
    EXPECT_EQ(sheet.categoryField()->text(), QStringLiteral("Settings"));
    // Category suggestions follow the Application field as typed.
    EXPECT_EQ(sheet.categoryField()->suggestions(), (QStringList{"Settings"}));
    // Suggestions match the application text exactly, trailing space included, so "Zeta " finds
    // none.
    sheet.applicationField()->setText(QStringLiteral("Zeta "));
    EXPECT_TRUE(sheet.categoryField()->suggestions().isEmpty());
}

TEST(CategorizeAnyFlowSheet, SavesTrimmedValuesAndShowsAFailedSave)
{
    ShellFixture f;
    f.lib.addFlow(QStringLiteral("shop/checkout/pay"), QStringLiteral("Pay"), QStringLiteral("Shop"),
                  QStringLiteral("Checkout"), 2);
    // The plain file at the library root sits where the folder for the application Blocked would
    // go.
    f.lib.writeFile(QStringLiteral("blocked"), "a file where the application folder would go");
    MainWindow* window = f.open();
    RootView& root = window->root();
    window->action(QStringLiteral("categorizeFlow"))->trigger();
    CategorizeAnyFlowSheet* sheet = sheetOver<CategorizeAnyFlowSheet>(*window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->folderName(), QStringLiteral("shop/checkout/pay"));

    // The store can't move the flow there: it says where the flow is and why, the sheet stays,
    // the flow stays.
    sheet->applicationField()->setText(QStringLiteral("Blocked"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->errorMessage().has_value());
    // The message names the flow's current path and the path that could not be created, followed
    // by the reason, here Not a folder.
    EXPECT_EQ(sheet->errorMessage()->toStdString(),
              QStringLiteral("“Pay” is still in “%1”. Couldn’t create “%2”: Not a folder.")
                  .arg(f.lib.path(QStringLiteral("shop/checkout/pay")), f.lib.path(QStringLiteral("blocked")))
                  .toStdString());
    EXPECT_TRUE(sheet->errorLine()->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(root.library().meta(QStringLiteral("shop/checkout/pay")).has_value());

    // Spaces and line breaks around either text are trimmed; a blank category clears it.
    sheet->applicationField()->setText(QStringLiteral("  Store \n"));
    sheet->categoryField()->setText(QStringLiteral(" \n "));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(root.library().summaries().size(), 1u);
    const FlowSummary moved = root.library().summaries().front();
    EXPECT_EQ(moved.application, QStringLiteral("Store"));
    EXPECT_EQ(moved.categoryL1, std::nullopt);
    const std::optional<FlowMeta> meta = root.library().meta(moved.folderName);
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(meta->name, QStringLiteral("Pay"));
    EXPECT_EQ(meta->screens.size(), 2u);
}

// On a disk that fails from one file step on, the sheet tells what the store found: a re-file
// that stands closes it, or says it will be finished; one that didn't happen says why. What
// it says is checked against what a new library on the repaired disk holds.
TEST(CategorizeAnyFlowSheet, SaysWhatTheStoreFoundOnABrokenDisk)
{
    // total is learned on a first run (k = 0) with no failures, counting every file step of a
    // successful re-file; the later runs fail every step from step k on.
    int total = 0;
    int stride = 1;
    bool sawWillFinish = false;
    bool sawFailure = false;
    // k takes 0, then 1, 1 + stride, 1 + 2·stride and so on up to total. stride is odd and about
    // total / 25, so k alternates odd and even. For example, total 60 gives stride 3 and k = 0, 1,
    // 4, 7 … 58.
    for (int k = 0; k == 0 || k <= total; k += k == 0 ? 1 : stride) {
        // Odd k fail with ENOSPC and even k with EIO, so both errors occur across the runs.
        const int err = k % 2 ? ENOSPC : EIO;
        SCOPED_TRACE("from step " + std::to_string(k) + " of " + std::to_string(total));
        TempLibrary lib;
        lib.addFlow(QStringLiteral("shop/checkout/pay"), QStringLiteral("Pay"), QStringLiteral("Shop"),
                    QStringLiteral("Checkout"), 2);
        TestSettings settings(lib.root());
        bool closed = false;
        std::optional<QString> told;
        {
            FlowLibrary library(*settings);
            CategorizeAnyFlowSheet sheet(library);
            sheet.show();
            sheet.categoryField()->setText(QStringLiteral("Elsewhere"));
            std::atomic<int> steps{0};
            // The hook counts every file step; steps before the k-th succeed, and from the k-th on
            // each returns err; with k = 0 none fail.
            FileSteps::setHook([&steps, k, err](FileSteps::Step, const QString&) {
                return ++steps >= k && k > 0 ? err : 0;
            });
            QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
            FileSteps::setHook({});
            closed = !sheet.isVisible();
            told = sheet.errorMessage();
            if (k == 0) {
                total = steps;
                ASSERT_TRUE(closed);
                ASSERT_GT(total, 3);
                stride = std::max(1, total / 25) | 1;
                continue;
            }
        }
        // The sheet and its library are gone by here; a fresh FlowLibrary on the same root reads
        // what actually landed on disk, which the sheet's message is judged against.
        FlowLibrary reopened(*settings);
        ASSERT_EQ(reopened.summaries().size(), 1u);
        // The category changed to Elsewhere, so a re-file that stands puts the flow under
        // shop/elsewhere/. A sheet that stayed open then must say the change will finish, and a
        // closed sheet is also correct.
        const bool refiled = reopened.summaries().front().folderName.startsWith("shop/elsewhere/");
        if (refiled) {
            if (!closed) {
                ASSERT_TRUE(told.has_value());
                EXPECT_EQ(*told, ChangeWillFinishError::fixedText());
                sawWillFinish = true;
            }
        } else {
            // The flow did not move: the sheet must stay open and give the store's reason, which
            // is neither the will-finish text nor the general save failure line.
            EXPECT_FALSE(closed) << "a re-file that didn't happen closed the sheet";
            ASSERT_TRUE(told.has_value());
            EXPECT_NE(*told, ChangeWillFinishError::fixedText());
            EXPECT_NE(*told, CategorizeAnyFlowSheet::saveFailureLine()) << "the reason isn't told";
            sawFailure = true;
        }
        // Stops at the first failing run so one broken step does not repeat the same failures
        // across the remaining runs.
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(sawWillFinish);
    EXPECT_TRUE(sawFailure);
}
