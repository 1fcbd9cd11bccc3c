/*
 * Drives the real main window, through the application shell, over small libraries written on
 * disk, and saves pictures of its sections in light and dark with tourGrab. Each test builds a
 * ShellFixture, which supplies a temporary library, test settings, scripted dialogs and a
 * recognizer that finds no text. The test fills the library, opens the MainWindow and acts on it
 * through Qt events, menu actions or direct model calls. Indexing, card pictures, blurs and video
 * frames are produced in the background, so most checks poll with eventually before asserting or
 * grabbing. Appearance is switched by writing it into the settings, usually followed by
 * processEvents so widgets repaint before the next grab, and tests mostly end back in light. The
 * helpers in the anonymous namespaces read the gallery through its GalleryMain child and open an
 * editor from a band's first card.
 */
#include "app/settings_window.h"
#include "app/shell_fixture.h"
#include "gallery/gallery_model.h"
#include "support/ui_tour.h"
#include "views/common/suggest_field.h"
#include "views/gallery/categorize_any_flow_sheet.h"
#include "views/gallery/new_flow_sheet.h"
#include "views/gallery/band_figma_controls.h"
#include "views/gallery/draggable_figma_chip.h"
#include "views/gallery/figma_link_popover.h"
#include "gallery/screen_drop.h"
#include "views/gallery/drop_ghost.h"
#include "views/gallery/flow_band.h"
#include "views/gallery/publish_toast.h"
#include "gallery/flow_band_figma_states.h"
#include "figma/figma_api.h"
#include "support/figma_test_server.h"
#include "support/figma_test_tree.h"
#include "views/gallery/gallery_main.h"
#include "views/gallery/phone_thumbnail.h"
#include "views/gallery/screen_card.h"
#include "views/gallery/gallery_view.h"
#include "views/gallery/gallery_sidebar.h"
#include "views/gallery/sidebar_list.h"
#include "views/gallery/media_picker.h"
#include "views/gallery/selection_bar.h"
#include "views/common/widget_color_scheme.h"
#include "editor/screen_editor.h"
#include "library/flow_library.h"
#include "views/redaction/editor_title_field.h"
#include "editor/editor_translation.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_filmstrip.h"
#include "views/redaction/editor_translation_controls.h"
#include "views/comments/comment_capsule_input.h"
#include "views/comments/comment_thread_panel.h"
#include "views/redaction/editor_comment_layer.h"
#include "views/redaction/screen_editor_window.h"
#include "views/redaction/editor_transport.h"
#include "platform/clip_player.h"
#include "platform/library_lock.h"
#include "support/test_clips.h"
#include "capture/capture_screen_model.h"
#include "capture/device_manager.h"
#include "support/capture_rig.h"
#include "views/capture/capture_filmstrip.h"
#include "views/capture/capture_preview.h"
#include "views/capture/capture_screen.h"
#include "views/capture/finish_session_sheet.h"
#include "views/capture/live_preview.h"
#include "views/common/suggest_field.h"
#include "views/redaction/translation_language_menu.h"
#include "translation/translation_overlay_model.h"
#include "support/future_wait.h"

#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QBuffer>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QComboBox>
#include <QSlider>
#include <QPushButton>
#include <QTabWidget>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Headings and flow names, in order.
QStringList rowTexts(const GalleryView& gallery)
{
    // GalleryMain is looked up among the gallery's children; when none exists the result is an
    // empty list rather than a failure, so a caller polling inside eventually just keeps waiting.
    const auto* main = gallery.findChild<GalleryMain*>();
    return main ? main->texts() : QStringList();
}

// "<flow>/<file>" of every card on show, with a "*" after a search hit.
QStringList shownCards(const GalleryView& gallery)
{
    // Entries look like "Sign up/01.png", or "Sign up/01.png*" for a search hit; the flow's
    // display name comes first, not its folder path.
    QStringList out;
    const auto* main = gallery.findChild<GalleryMain*>();
    if (!main)
        return out;
    for (const GalleryMain::Item& item : main->items()) {
        // Headings carry no band, and a flow whose band liveBand does not return adds nothing, so
        // the list holds only cards of bands that exist right now.
        const FlowBand* band = item.heading ? nullptr : main->liveBand(item.flow.folderName);
        if (!band)
            continue;
        for (const ScreenCard* card : band->cards())
            out << item.flow.name + QLatin1Char('/') + card->id().filename + (card->isSearchHit() ? "*" : "");
    }
    return out;
}

// Every band on show has its cards, and every card its picture.
bool settled(const GalleryView& gallery)
{
    // Without a GalleryMain the gallery counts as unsettled, so a poll cannot pass on a gallery
    // that has not been built.
    const auto* main = gallery.findChild<GalleryMain*>();
    if (!main)
        return false;
    for (const GalleryMain::Item& item : main->items()) {
        const FlowBand* band = item.heading ? nullptr : main->liveBand(item.flow.folderName);
        if (!band)
            continue;
        // A band still holding placeholders has not yet received its cards.
        if (band->placeholderCount() > 0)
            return false;
        for (const ScreenCard* card : band->cards()) {
            // A card counts as drawn only once its tile has an image and its fade-in has ended, so
            // a grab taken after this shows finished pictures rather than half-faded ones.
            if (card->tile()->image().isNull() || card->tile()->isFading())
                return false;
        }
    }
    // With no live bands the loops add no condition, and the gallery counts as settled.
    return true;
}

// A null widget, such as a findChild that found nothing, reads as not shown; isVisibleTo checks
// that neither the widget nor any ancestor up to `window` is hidden.
bool shows(const QWidget* widget, const QWidget* window) { return widget && widget->isVisibleTo(window); }

// The tour's library, opened on its Shop application.
MainWindow* openShop(ShellFixture& f)
{
    // The library is written before the window opens so its first indexing pass sees it, and Shop
    // is selected beforehand so the window opens on that application instead of switching after.
    buildTourLibrary(f.lib);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    return f.open();
}

}  // namespace

// Opens the real main window on a small library and walks through every section it has today,
// in light and dark, saving a grab of each (ZEMBRA_TOUR_DIR).
// A screen drag of the library entering a band at a point.
static bool hoverDrag(FlowBand& band, const QPoint& at, const QString& payload)
{
    // The drag data lives on the stack; sendEvent delivers synchronously, so the event only
    // borrows it for the length of this call.
    QMimeData data;
    data.setText(payload);
    // Both copy and move are offered, leaving the band free to choose which it accepts.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&band, &enter);
    // The band accepts or ignores the enter event in its own handler, so the return tells whether
    // it would take this payload at that point.
    return enter.isAccepted();
}

TEST(UiTour, EverySectionOfTheMainWindow)
{
    ShellFixture f;
    MainWindow* window = openShop(f);
    RootView& root = window->root();
    // Indexing runs in the background; counts and filters read below are only meaningful after it
    // finishes.
    ASSERT_TRUE(waitForIndexing(root.library()));
    // The tour library yields one media-index entry per tour flow; the counts checked next are
    // built on that index.
    ASSERT_TRUE(eventually([&] { return root.library().mediaIndex().size() == tourFlows().size(); }));

    // The library of the selected application, every category, with its media counts.
    GalleryView* gallery = root.gallery();
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(window->windowTitle(), "Flow library");
    EXPECT_TRUE(shows(gallery->captureButton(), window));
    EXPECT_TRUE(shows(gallery->searchField(), window));
    EXPECT_TRUE(shows(gallery->sidebar(), window));
    // The segment labels carry counts: 6 in all, split as 5 stills and 1 clip, so All equals
    // Images plus Videos here.
    EXPECT_EQ(gallery->mediaPicker()->segment(MediaFilter::all)->text(), "All 6");
    EXPECT_EQ(gallery->mediaPicker()->segment(MediaFilter::images)->text(), "Images 5");
    EXPECT_EQ(gallery->mediaPicker()->segment(MediaFilter::videos)->text(), "Videos 1");
    // Rows come in display order, each category heading followed by its flows.
    EXPECT_EQ(rowTexts(*gallery), (QStringList{"Checkout", "Pay with card", "Onboarding", "Sign up"}));
    const auto* sidebar = gallery->findChild<GallerySidebar*>();
    ASSERT_NE(sidebar, nullptr);
    // The tour library holds three applications, and the chooser opens on the one selected in
    // settings before the window opened.
    EXPECT_EQ(sidebar->appChooser()->count(), 3);
    EXPECT_EQ(sidebar->appChooser()->currentText(), "Shop");
    EXPECT_TRUE(shows(sidebar->sizeSlider(), window));
    ASSERT_NE(sidebar->list()->categoryRow(QStringLiteral("Checkout")), nullptr);
    // Category rows are found by heading text, flow rows by folder path.
    ASSERT_NE(sidebar->list()->flowRow(QStringLiteral("shop/onboarding/sign-up")), nullptr);
    EXPECT_GE(gallery->sidebar()->width(), GalleryView::sidebarMinimumWidth);
    // Each flow is a band of its screens' cards, read and drawn in the background.
    EXPECT_TRUE(eventually([&] { return settled(*gallery); }));
    // Six cards, matching the All count of the media picker.
    EXPECT_EQ(shownCards(*gallery).size(), 6);
    EXPECT_TRUE(shownCards(*gallery).contains(QStringLiteral("Sign up/01.png")));
    tourGrab(*window, QStringLiteral("library"));

    // A band's header with its action bar; a selected card and one under the pointer.
    auto* main = gallery->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    const QString pay = QStringLiteral("shop/checkout/pay-with-card");
    FlowBand* payBand = main->liveBand(pay);
    ASSERT_NE(payBand, nullptr);
    EXPECT_TRUE(shows(payBand->nameField(), window));
    EXPECT_TRUE(shows(payBand->addButton(), window));
    EXPECT_TRUE(shows(payBand->revealButton(), window));
    EXPECT_TRUE(shows(payBand->deleteButton(), window));
    // With every screen of the band on show, Show all stays hidden; the search further down
    // produces the opposite case.
    EXPECT_FALSE(payBand->showAllButton()->isVisibleTo(payBand));
    // Selection is changed through the model; the card at index 1 is expected to reflect it, which
    // holds when the band's cards follow file order 01, 02, 03.
    gallery->model().selection().toggle(ScreenID{pay, QStringLiteral("02.png")});
    ScreenCard* hovered = payBand->cards().at(2);
    // An enter event sent to the card's overlay makes the card behave as if under the pointer,
    // which is what shows its delete button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered->overlay(), &enter);
    EXPECT_TRUE(payBand->cards().at(1)->isSelected());
    EXPECT_TRUE(hovered->deleteButtonShown());
    tourGrab(*window, QStringLiteral("library-selection"));
    // With a second screen selected, the bar over the bottom of the library.
    ASSERT_NE(gallery->selectionBar(), nullptr);
    EXPECT_TRUE(shows(gallery->selectionBar(), window));
    // The count label follows the size of the selection: one screen gives "1 selected", two give
    // "2 selected".
    EXPECT_EQ(gallery->selectionBar()->countLabel()->text(), "1 selected");
    gallery->model().selection().toggle(ScreenID{pay, QStringLiteral("03.png")});
    EXPECT_EQ(gallery->selectionBar()->countLabel()->text(), "2 selected");
    tourGrab(*window, QStringLiteral("library-selection-bar"));
    // Both dragged over the sign-up flow: they leave their row and the ghost opens where they'd land.
    const size_t payCards = payBand->cards().size();
    GallerySelection& selection = gallery->model().selection();
    // setDrag takes the screen the drag starts from and every selected id; the dragged cards leave
    // their band, so three cards drop to one.
    selection.setDrag(ScreenID{pay, QStringLiteral("03.png")}, selection.ids());
    ASSERT_TRUE(eventually([&] { return payBand->cards().size() == payCards - 2; }));
    FlowBand* signUpBand = main->liveBand(QStringLiteral("shop/onboarding/sign-up"));
    ASSERT_NE(signUpBand, nullptr);
    // The point is (10, 40) inside the sign-up band's second card, mapped into band coordinates;
    // the payload names only the anchor screen, yet the ghost counts the whole dragged selection.
    EXPECT_TRUE(hoverDrag(*signUpBand, signUpBand->cards().at(1)->mapTo(signUpBand, QPoint(10, 40)),
                          ScreenDrop::payloadText({pay, QStringLiteral("03.png")})));
    ASSERT_TRUE(signUpBand->ghost() && signUpBand->ghost()->isVisible());
    // countText renders the count with a multiplication sign, so two dragged screens read "×2".
    EXPECT_EQ(DropGhost::countText(signUpBand->ghost()->count()), QStringLiteral("\u00D72"));
    tourGrab(*window, QStringLiteral("library-drag"));
    // The leave event closes the ghost and clearDrag puts the dragged cards back; both are needed
    // before the later sections reuse the same gallery.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(signUpBand, &leave);
    selection.clearDrag();
    ASSERT_TRUE(eventually([&] { return payBand->cards().size() == payCards; }));
    // Toggling 03.png again drops it from the selection, leaving 02.png selected.
    gallery->model().selection().toggle(ScreenID{pay, QStringLiteral("03.png")});

    // Search by the text on a screen, typed with capitals and spaces around it.
    QTest::keyClicks(gallery->searchField(), QStringLiteral("  CRÉER "));
    EXPECT_TRUE(eventually([&] { return rowTexts(*gallery) == QStringList{"Onboarding", "Sign up"}; }));
    EXPECT_TRUE(eventually([&] { return settled(*gallery); }));
    // The single card carries the "*" of a search hit.
    EXPECT_EQ(shownCards(*gallery), (QStringList{"Sign up/01.png*"}));
    const FlowBand* signUp = main->liveBand(QStringLiteral("shop/onboarding/sign-up"));
    ASSERT_NE(signUp, nullptr);
    EXPECT_TRUE(shows(signUp->showAllButton(), window)) << "a band showing part of its screens offers them all";
    // The flow has three screens and only one is shown, so the button offers all 3.
    EXPECT_EQ(signUp->showAllButton()->text(), QStringLiteral("Show all 3"));
    tourGrab(*window, QStringLiteral("library-search"));
    // Clearing the field updates the model's search text asynchronously; waiting keeps the next
    // filter from running against a stale search.
    gallery->searchField()->clear();
    ASSERT_TRUE(eventually([&] { return gallery->model().searchText().isEmpty(); }));

    // Clips only: the checkout flow has none.
    QTest::mouseClick(gallery->mediaPicker()->segment(MediaFilter::videos), Qt::LeftButton);
    EXPECT_EQ(f.settings->mediaFilter(), MediaFilter::videos);
    // Checkout has no clip, so its heading disappears along with its flow.
    EXPECT_EQ(rowTexts(*gallery), (QStringList{"Onboarding", "Sign up"}));
    EXPECT_TRUE(eventually([&] { return settled(*gallery); }));
    for (const QString& card : shownCards(*gallery))
        EXPECT_EQ(card, QStringLiteral("Sign up/03.mov"));
    tourGrab(*window, QStringLiteral("library-videos"));
    // Back to All before switching application, so the next search covers every kind of medium.
    QTest::mouseClick(gallery->mediaPicker()->segment(MediaFilter::all), Qt::LeftButton);

    // Another application, found by its Korean text.
    // (what choosing an item of the chooser's pop-up does)
    QComboBox* chooser = sidebar->appChooser();
    // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
    // test emits it itself; the settings check that follows proves the chooser acted on it.
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Maps")));
    Q_EMIT chooser->activated(chooser->currentIndex());
    EXPECT_EQ(f.settings->selectedApp(), QStringLiteral("Maps"));
    // Setting the text at once, rather than typing it, is enough for the field to start a search;
    // the Korean text matches a screen of the Maps application.
    gallery->searchField()->setText(QStringLiteral("카페"));
    EXPECT_TRUE(eventually([&] { return rowTexts(*gallery) == QStringList{"Search", "Find a café"}; }));
    EXPECT_TRUE(eventually([&] { return settled(*gallery); }));
    EXPECT_EQ(shownCards(*gallery), (QStringList{"Find a café/01.png*"}));
    tourGrab(*window, QStringLiteral("library-search-korean"));

    // The capture section, from the menu.
    window->action(QStringLiteral("showCapture"))->trigger();
    EXPECT_EQ(root.section(), AppSection::capture);
    EXPECT_EQ(window->windowTitle(), "Capture");
    // Leaving the library drops its gallery, so root.gallery() is null until the library section
    // returns and builds a new one.
    EXPECT_EQ(root.gallery(), nullptr);
    const auto* back = root.findChild<QToolButton*>(QStringLiteral("showLibraryButton"));
    EXPECT_TRUE(shows(back, window));
    EXPECT_TRUE(shows(root.findChild<QLabel*>(QStringLiteral("capturePlaceholderText")), window));
    tourGrab(*window, QStringLiteral("capture"));
    window->action(QStringLiteral("showLibrary"))->trigger();
    ASSERT_NE(root.gallery(), nullptr);
    EXPECT_TRUE(root.gallery()->searchField()->text().isEmpty()) << "the library section starts afresh";

    // Settings.
    window->action(QStringLiteral("settings"))->trigger();
    // The settings window belongs to the shell; the menu action makes it visible.
    SettingsWindow* settingsWindow = f.shell->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_TRUE(settingsWindow->isVisible());
    // Five tabs; SettingsTabsAndFlowSheets walks each of them.
    EXPECT_EQ(settingsWindow->tabs()->count(), 5);
    tourGrab(*settingsWindow, QStringLiteral("settings"));
    settingsWindow->close();

    // Dark.
    f.settings->setAppearance(AppAppearance::dark);
    // The appearance change travels through events, so they are processed before the scheme is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(widgetColorScheme(*window), ColorScheme::dark);
    // Cards are drawn again for the dark scheme, so the gallery is awaited once more before
    // grabbing.
    EXPECT_TRUE(eventually([&] { return settled(*root.gallery()); }));
    tourGrab(*window, QStringLiteral("library-dark"));
    // Maps is still the selected application, so the screen selected here is the café flow's
    // first.
    root.gallery()->model().selection().toggle(ScreenID{QStringLiteral("maps/search/find-a-cafe"), QStringLiteral("01.png")});
    tourGrab(*window, QStringLiteral("library-selection-dark"));
    EXPECT_TRUE(shows(root.gallery()->selectionBar(), window));
    {
        // The selected screen dragged within its own flow.
        const ScreenID cafe{QStringLiteral("maps/search/find-a-cafe"), QStringLiteral("01.png")};
        FlowBand* band = root.gallery()->findChild<GalleryMain*>()->liveBand(cafe.folder);
        ASSERT_NE(band, nullptr);
        // The point is taken before the drag starts, because the dragged card then leaves the band
        // and the band may have no card left to map from.
        const QPoint at = band->cards().at(0)->mapTo(band, QPoint(10, 40));
        root.gallery()->model().selection().setDrag(cafe, {cafe});
        // The drag has taken effect once the band is empty or its first card is some other screen.
        ASSERT_TRUE(eventually([&] { return band->cards().empty() || band->cards().at(0)->id() != cafe; }));
        // A drop back onto the flow the screen came from is still accepted.
        EXPECT_TRUE(hoverDrag(*band, at, ScreenDrop::payloadText(cafe)));
        ASSERT_TRUE(band->ghost() && band->ghost()->isVisible());
        tourGrab(*window, QStringLiteral("library-drag-dark"));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(band, &leave);
        // The drag is cleared so the card returns before the section changes.
        root.gallery()->model().selection().clearDrag();
    }
    window->action(QStringLiteral("showCapture"))->trigger();
    tourGrab(*window, QStringLiteral("capture-dark"));
    window->action(QStringLiteral("showLibrary"))->trigger();

    // A library folder that is gone: said so, with a way out.
    f.settings->setRootFolderPath(f.lib.path(QStringLiteral("gone")));
    ASSERT_TRUE(root.folderProblem().has_value());
    const auto* problem = root.findChild<QLabel*>(QStringLiteral("problemText"));
    ASSERT_TRUE(shows(problem, window));
    // The message uses a typographic apostrophe, which the check has to match exactly.
    EXPECT_TRUE(problem->text().contains(QStringLiteral("doesn’t exist")));
    tourGrab(*window, QStringLiteral("library-folder-missing-dark"));
    f.settings->setAppearance(AppAppearance::light);
    tourGrab(*window, QStringLiteral("library-folder-missing"));
    // The scripted dialogs answer the folder question with this folder, so Choose Folder points
    // settings back at the tour library and clears the problem.
    f.dialogs->folder = f.lib.root();
    QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("chooseFolderButton")), Qt::LeftButton);
    EXPECT_FALSE(root.folderProblem().has_value());
    ASSERT_NE(root.gallery(), nullptr);
    // The Maps selection outlives the folder change, so the rebuilt gallery shows the café flow
    // under its Search heading.
    EXPECT_EQ(rowTexts(*root.gallery()), (QStringList{"Search", "Find a café"}));

    // A library another program has open: said so, with who has it since when, and Try Again.
    TempLibrary other;
    // The folder has to exist before a lock can be taken inside it.
    QDir().mkpath(other.root());
    // take returns a result whose lock is moved out here; while the test holds it, the folder
    // counts as open in another program.
    std::optional<LibraryLock> otherProgram = std::move(LibraryLock::take(other.root()).lock);
    ASSERT_TRUE(otherProgram);
    f.settings->setRootFolderPath(other.root());
    // isInUse tells this case apart from the missing folder shown before.
    ASSERT_TRUE(root.folderProblem() && root.folderProblem()->isInUse());
    ASSERT_TRUE(shows(root.findChild<QLabel*>(QStringLiteral("problemHint")), window));
    tourGrab(*window, QStringLiteral("library-in-use"));
    f.settings->setAppearance(AppAppearance::dark);
    tourGrab(*window, QStringLiteral("library-in-use-dark"));
    // The lock is released before Try Again so the retry finds the folder free and opens the
    // gallery.
    otherProgram.reset();
    QTest::mouseClick(root.page()->findChild<QPushButton*>(QStringLiteral("tryAgainButton")), Qt::LeftButton);
    EXPECT_FALSE(root.folderProblem().has_value());
    EXPECT_NE(root.gallery(), nullptr);
}

// The library as a capture leaves it: opened on the saved flow, far down a long list, which
// glides to the top of the visible area under its section's pinned heading (ZEMBRA_TOUR_DIR).
TEST(UiTour, TheLibraryAfterACapture)
{
    // Stays empty until the hooked capture factory runs, which happens once the capture section is
    // built.
    std::function<void(const QString&)> saved;
    ShellFixture f(savingCaptureHooks(saved));
    // 120 flows of 4 screens make 480 cards, enough that flow 101 lies far below the first view
    // and has to be scrolled to.
    const int flows = 120;
    writeShopFlows(f.lib, flows, 4);
    // One picture is drawn and encoded once, then written as every screen, so all 480 files hold
    // the same bytes.
    QImage screen(390, 844, QImage::Format_RGB32);
    screen.fill(QColor(245, 245, 250));
    {
        QPainter p(&screen);
        p.fillRect(0, 0, 390, 120, QColor(80, 160, 240));
        p.fillRect(30, 700, 330, 60, QColor(40, 110, 230));
    }
    QByteArray png;
    QBuffer buffer(&png);
    screen.save(&buffer, "PNG");
    for (int flow = 0; flow < flows; ++flow) {
        for (int s = 1; s <= 4; ++s)
            f.lib.writeFile(shopFlowFolder(flow) + QStringLiteral("/%1.png").arg(s, 2, 10, QLatin1Char('0')), png);
    }
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.open();
    RootView& root = window->root();
    // Switching to capture runs makeCapture, which stores the host's callback in `saved`.
    root.setSection(AppSection::capture);
    ASSERT_TRUE(saved);
    const QString folder = shopFlowFolder(101);
    // Calling the stored callback reports flow 101 as saved, the way a capture screen does; the
    // root view then returns to a library opened on that flow.
    saved(folder);
    ASSERT_NE(root.gallery(), nullptr);
    auto* main = root.gallery()->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    // The first wait proves the glide started, the second that it finished, so the position check
    // sees the final scroll.
    ASSERT_TRUE(eventually([&] { return main->isGliding(); }));
    ASSERT_TRUE(eventually([&] { return !main->isGliding(); }));
    // The band's name shows under the pinned heading.
    const FlowBand* band = main->liveBand(folder);
    ASSERT_NE(band, nullptr);
    // Both positions are in viewport coordinates: the top of the band's name field must sit at or
    // below the bottom of the pinned heading, so the heading does not cover it.
    EXPECT_GE(band->nameField()->mapTo(main->viewport(), QPoint(0, 0)).y(), main->pinnedHeading()->geometry().bottom());
    EXPECT_TRUE(eventually([&] { return settled(*root.gallery()); }));
    tourGrab(*window, QStringLiteral("library-after-capture"));

    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    EXPECT_TRUE(eventually([&] { return settled(*root.gallery()); }));
    tourGrab(*window, QStringLiteral("library-after-capture-dark"));
}

// The screen editor opened from the library on a still with three stored zones, in light and
// dark (ZEMBRA_TOUR_DIR).
TEST(UiTour, TheScreenEditorOnAStillWithThreeZones)
{
    ShellFixture f;
    MainWindow* window = openShop(f);
    RootView& root = window->root();
    ASSERT_TRUE(waitForIndexing(root.library()));
    ASSERT_TRUE(eventually([&] { return root.library().mediaIndex().size() == tourFlows().size(); }));
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    // NormRect fields are fractions of the image as x, y, width, height; on a 390×844 screen the
    // first zone would start near (31, 51) and span about 328×68 pixels.
    const std::vector<RedactShape> zones{
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.08, 0.06, 0.84, 0.08}},
        RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.25, 0.38, 0.5, 0.2}},
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.74, 0.55, 0.1}},
    };
    // The zones are saved to the library before the editor opens, so it loads them as the screen's
    // stored edits.
    ASSERT_TRUE(root.library().saveEdits(folder, QStringLiteral("01.png"), zones, AppSettings::defaultRedactLight(), {}));

    // A double-click on the flow's first card opens that screen.
    auto* main = root.gallery()->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(eventually([&] {
        const FlowBand* band = main->liveBand(folder);
        return band && !band->cards().empty();
    }));
    // The flow's first card is its 01.png, the screen whose edits were just saved.
    ScreenCard* first = main->liveBand(folder)->cards().front();
    EXPECT_EQ(first->id().filename, QStringLiteral("01.png"));
    // A double-click on a card's tile opens the editor window as a child of the main window, where
    // the poll below finds it.
    QTest::mouseDClick(first->tile(), Qt::LeftButton);
    ScreenEditorWindow* editor = nullptr;
    ASSERT_TRUE(eventually([&] {
        editor = window->findChild<ScreenEditorWindow*>();
        return editor && editor->isVisible();
    }));
    EXPECT_EQ(editor->editor().index(), 0);
    EXPECT_EQ(editor->editor().shapes().size(), 3u);
    // The blurred picture is produced in the background; grabbing before it exists would show
    // unblurred zones.
    ASSERT_TRUE(eventually([&] { return !editor->editor().blurred().isNull(); }));
    // Selecting the ellipse puts a selected zone into the grab.
    editor->editor().setSelection({editor->editor().shapes()[1].id});
    QApplication::processEvents();
    tourGrab(*editor, QStringLiteral("editor"));

    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    EXPECT_EQ(widgetColorScheme(*editor), ColorScheme::dark);
    tourGrab(*editor, QStringLiteral("editor-dark"));
    f.settings->setAppearance(AppAppearance::light);
    QApplication::processEvents();

    // A fourth zone, saved with Ctrl+S: the "Saved" mark shows and the library has it.
    ScreenEditor& model = editor->editor();
    // snapshot records the current three zones for undo before they change; the undo further down
    // goes back to them.
    model.snapshot();
    std::vector<RedactShape> four = model.shapes();
    four.push_back(RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.6, 0.5, 0.3, 0.06}});
    model.setShapes(four);
    model.setSelection({four.back().id});
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    // working() stays true while the save is under way.
    ASSERT_TRUE(eventually([&] { return !model.working(); }));
    EXPECT_TRUE(model.savedFlash());
    // The library now holds all four zones for 01.png.
    EXPECT_EQ(root.library().edits(folder, QStringLiteral("01.png")).shapes.size(), 4u);
    QTest::qWait(200);
    tourGrab(*editor, QStringLiteral("editor-saved"));

    // The title being renamed, and the question that guards unsaved changes, light and dark.
    QTest::mouseClick(&editor->titleRow(), Qt::LeftButton);
    ASSERT_TRUE(model.titleEditing());
    QTest::keyClicks(&editor->titleRow().field(), QStringLiteral("Card details"));
    tourGrab(*editor, QStringLiteral("editor-title"));
    // Escape inside the title field only ends renaming; the editor stays open.
    QTest::keyClick(&editor->titleRow().field(), Qt::Key_Escape);
    EXPECT_FALSE(model.titleEditing());
    EXPECT_TRUE(editor->isVisible());
    // Undo brings back the three zones, which differ from the four saved, so the next Escape asks
    // before closing.
    model.undo();
    QTest::keyClick(editor, Qt::Key_Escape);
    // The question is a child message box found by its object name.
    QMessageBox* question = nullptr;
    ASSERT_TRUE(eventually([&] {
        question = editor->findChild<QMessageBox*>(QStringLiteral("editorCloseQuestion"));
        return question && question->isVisible();
    }));
    tourGrab(*question, QStringLiteral("editor-close-question"));
    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    tourGrab(*question, QStringLiteral("editor-close-question-dark"));
    f.settings->setAppearance(AppAppearance::light);

    // Discard closes it; what was saved stays.
    const QPointer<ScreenEditorWindow> gone(editor);
    question->findChild<QPushButton*>(QStringLiteral("Discard changes"))->click();
    EXPECT_TRUE(eventually([&] { return gone.isNull(); }));
    // Discarding drops only the undone state; the four saved zones stay in the library.
    EXPECT_EQ(root.library().edits(folder, QStringLiteral("01.png")).shapes.size(), 4u);
}

// A clip opened from the library plays in the editor: paused mid-way with two zones blurred
// over the picture, one selected, and the transport under it; light and dark (ZEMBRA_TOUR_DIR).
TEST(UiTour, TheScreenEditorOnAClip)
{
    ShellFixture f;
    buildTourLibrary(f.lib);
    const QString folder = QStringLiteral("shop/onboarding/sign-up");
    // A phone-sized clip of 3 s in place of the tour's small one.
    writeClip(f.lib.path(folder + QStringLiteral("/03.mov")), QSize(390, 844), 30, 10, false);
    f.settings->setSelectedApp(QStringLiteral("Shop"));
    MainWindow* window = f.open();
    RootView& root = window->root();
    ASSERT_TRUE(waitForIndexing(root.library()));

    auto* main = root.gallery()->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    ScreenCard* card = nullptr;
    // The clip's card is found by file name rather than by position in the band.
    ASSERT_TRUE(eventually([&] {
        const FlowBand* band = main->liveBand(folder);
        if (!band)
            return false;
        for (ScreenCard* c : band->cards())
            if (c->id().filename == QStringLiteral("03.mov"))
                card = c;
        return card != nullptr;
    }));
    QTest::mouseDClick(card->tile(), Qt::LeftButton);
    ScreenEditorWindow* editor = nullptr;
    ASSERT_TRUE(eventually([&] {
        editor = window->findChild<ScreenEditorWindow*>();
        return editor && editor->isVisible();
    }));
    ScreenEditor& model = editor->editor();
    EXPECT_TRUE(model.videoEditable());
    // The editor creates its player and decodes a first frame before the transport shows a usable
    // clip.
    ASSERT_TRUE(eventually([&] { return model.player() && !model.videoFrame().isNull(); }));
    EXPECT_TRUE(editor->transportRow().isVisible());
    EXPECT_EQ(editor->transport().durationLabel().text(), QStringLiteral("0:03"));

    // Playing moves the picture and the playhead.
    QTest::mouseClick(&editor->transport().playButton(), Qt::LeftButton);
    EXPECT_TRUE(model.isPlaying());
    // A playhead past 0.3 proves playback advanced rather than only switching state.
    ASSERT_TRUE(eventually([&] { return model.playhead() > 0.3; }));
    QTest::mouseClick(&editor->transport().playButton(), Qt::LeftButton);
    EXPECT_FALSE(model.isPlaying());

    // The zones are set on the model without saving, which is why closing later asks first.
    model.setShapes({
        RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.08, 0.1, 0.84, 0.08}},
        RedactShape{QUuid::createUuid(), RedactShape::Kind::ellipse, NormRect{0.2, 0.45, 0.6, 0.18}},
    });
    model.setSelection({model.shapes()[1].id});
    // Moves the playhead to 1.5 s while paused.
    model.scrub(1.5);
    // The composition is rebuilt from the zones; no refresh may be pending before the frame is
    // checked.
    ASSERT_TRUE(eventually([&] { return model.videoComposition() && !model.compositionRefreshPending(); }));
    // The composed frame at the playhead is on the canvas.
    ASSERT_TRUE(eventually([&] {
        // The player must sit at 1.5, have delivered at least one composed frame, and the editor's
        // frame must be the same image as the player's, matched by cache key.
        return model.player()->frameTime() == 1.5 && model.player()->compositionGeneration() > 0 &&
               model.videoFrame().cacheKey() == model.player()->frame().cacheKey();
    }));
    // The test expects 1.5 s to read "0:02", so the label rounds to the nearest second; the actual
    // text is printed on failure.
    EXPECT_TRUE(eventually([&] { return editor->transport().timeLabel().text() == QStringLiteral("0:02"); }))
        << editor->transport().timeLabel().text().toStdString();
    // Made at the picture's size on the screen, which is smaller than the clip here.
    EXPECT_LT(model.imagePixelSize().height(), 844);
    EXPECT_EQ(model.videoFrame().size(), model.imagePixelSize());
    tourGrab(*editor, QStringLiteral("editor-clip"));

    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    EXPECT_EQ(widgetColorScheme(*editor), ColorScheme::dark);
    tourGrab(*editor, QStringLiteral("editor-clip-dark"));
    f.settings->setAppearance(AppAppearance::light);
    QApplication::processEvents();

    // Closing stops the clip; the zones were never saved, so leaving asks first.
    const QPointer<ScreenEditorWindow> gone(editor);
    // The zones were never saved, so Escape brings up the close question instead of closing at
    // once.
    QTest::keyClick(editor, Qt::Key_Escape);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(eventually([&] {
        question = editor->findChild<QMessageBox*>(QStringLiteral("editorCloseQuestion"));
        return question && question->isVisible();
    }));
    question->findChild<QPushButton*>(QStringLiteral("Discard changes"))->click();
    EXPECT_TRUE(eventually([&] { return gone.isNull(); }));
}

// The capture screen from the menu, with a synthetic camera: no source yet, a running source
// with a session of two stills, the finish sheet, and an append session; light and dark.
TEST(UiTour, TheCaptureScreen)
{
    CaptureRig rig;
    // With no cameras the preview shows the no-device message.
    rig.cameras.clear();
    // Frames of 1179×2556 give an aspect of 1179 / 2556 ≈ 0.461, which the later check requires to
    // be under 0.47.
    rig.frameSize = QSize(1179, 2556);
    // The rig is declared before the fixture, so it outlives the capture screens built from its
    // services.
    ShellFixture f(rigCaptureHooks(rig));
    buildTourLibrary(f.lib);
    MainWindow* window = f.open();
    RootView& root = window->root();

    window->action(QStringLiteral("showCapture"))->trigger();
    auto* screen = root.findChild<CaptureScreen*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->preview()->messageTitle(), CapturePreview::noDeviceTitle);
    tourGrab(*window, QStringLiteral("capture-no-source"));
    f.settings->setAppearance(AppAppearance::dark);
    tourGrab(*window, QStringLiteral("capture-no-source-dark"));
    f.settings->setAppearance(AppAppearance::light);

    // A camera arrives; the list is refreshed and its picture runs.
    rig.cameras = {DeviceInfo{QStringLiteral("synthetic:0"), QStringLiteral("iPhone 15 Pro"), false, QString()}};
    // The device list only learns of the new camera when refreshed; capture then starts on it.
    screen->model().devices().refresh();
    ASSERT_TRUE(eventually([&] { return screen->model().capture().isRunning(); }));
    // feed pushes frames into the running capture, which is where the live picture comes from.
    ASSERT_TRUE(rig.feed(screen->model().capture()));
    LivePreview* live = screen->preview()->live();
    ASSERT_TRUE(eventually([&] { return !live->shownFrame().isNull() && screen->model().aspect() < 0.47; }));
    // A session must be started before stills can be captured into it.
    screen->model().startSession();
    screen->model().captureScreen();
    // Each capture is stored asynchronously, so its count is awaited before the next one.
    ASSERT_TRUE(eventually([&] { return screen->model().session().screenCount() == 1; }));
    ASSERT_TRUE(rig.feed(screen->model().capture(), 12));
    screen->model().captureScreen();
    ASSERT_TRUE(eventually([&] { return screen->model().session().screenCount() == 2; }));
    CaptureFilmstrip* strip = screen->filmstrip();
    ASSERT_TRUE(eventually([&] {
        // Every tile must hold a loaded, fully faded-in thumbnail, and there must be exactly two
        // tiles.
        for (CaptureTile* tile : strip->tiles()) {
            if (!tile->findChild<PhoneThumbnail*>() || tile->findChild<PhoneThumbnail*>()->image().isNull() ||
                tile->findChild<PhoneThumbnail*>()->isFading())
                return false;
        }
        return strip->tiles().size() == 2;
    }));
    // A shown frame taller than 400 pixels means the live preview has been laid out at its full
    // size.
    ASSERT_TRUE(eventually([&] { return live->shownFrame().height() > 400; }));
    EXPECT_EQ(strip->headerCount(), "2 screens captured");
    tourGrab(*window, QStringLiteral("capture-session"));
    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    tourGrab(*window, QStringLiteral("capture-session-dark"));

    // A tile opens the staged screens in the editor; a zone saved there goes into the staged file.
    QTest::mouseClick(strip->tiles().at(1), Qt::LeftButton, {}, QPoint(30, 100));
    ScreenEditorWindow* lightbox = screen->lightbox();
    ASSERT_NE(lightbox, nullptr);
    ASSERT_TRUE(eventually([&] { return lightbox->isVisible() && !lightbox->editor().blurred().isNull(); }));
    EXPECT_EQ(lightbox->editor().title(), QStringLiteral("Screen 2"));
    lightbox->editor().setShapes(
        {RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.25, 0.8, 0.12}}});
    QApplication::processEvents();
    // The appearance is still dark from the session grabs, so the dark grab comes first.
    tourGrab(*lightbox, QStringLiteral("capture-lightbox-dark"));
    f.settings->setAppearance(AppAppearance::light);
    QApplication::processEvents();
    tourGrab(*lightbox, QStringLiteral("capture-lightbox"));
    // Saving writes the zone into the staged file of that screen.
    lightbox->editor().save();
    ASSERT_TRUE(eventually([&] { return !lightbox->editor().working(); }));
    EXPECT_FALSE(lightbox->editor().problem().has_value());
    tourGrab(*lightbox, QStringLiteral("capture-lightbox-saved"));
    // Nothing is unsaved after the save, so the lightbox closes without asking and the screen
    // drops its pointer to it.
    lightbox->editor().attemptClose();
    ASSERT_TRUE(eventually([&] { return screen->lightbox() == nullptr; }));
    // Saving the zone replaced the staged still rather than adding one, so the session still holds
    // two screens.
    EXPECT_EQ(screen->model().session().screenCount(), 2);
    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();

    // Stop: the sheet, prefilled from the last save, with the library's suggestions.
    f.settings->setLastApplication(QStringLiteral("Shop"));
    // Stopping ends the session and opens the finish sheet.
    screen->model().stop();
    FinishSessionSheet* sheet = screen->finishSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->applicationField()->text(), "Shop");
    // Category suggestions come from the library, which already has a Checkout category.
    EXPECT_TRUE(sheet->categoryField()->suggestions().contains(QStringLiteral("Checkout")));
    tourGrab(*sheet, QStringLiteral("capture-finish-sheet-dark"));
    f.settings->setAppearance(AppAppearance::light);
    QApplication::processEvents();
    tourGrab(*sheet, QStringLiteral("capture-finish-sheet"));
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Onboarding again"));
    // Saving returns to the library. The flow's folder follows from the sheet: application "Shop"
    // gives "shop", the empty category gives "uncategorized", and "Onboarding again" gives
    // "onboarding-again".
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return root.section() == AppSection::flows; }));
    EXPECT_TRUE(root.library().meta(QStringLiteral("shop/uncategorized/onboarding-again")).has_value());
    EXPECT_EQ(f.settings->selectedApp(), std::optional<QString>(QStringLiteral("Shop")));

    // Adding screens to a flow: the banner names it.
    root.addScreens(FlowSummary{QStringLiteral("x"), QStringLiteral("Shop"), QStringLiteral("Pay with card"),
                                QStringLiteral("shop/checkout/pay-with-card"), QStringLiteral("Checkout"),
                                Date::now(), 1});
    screen = root.findChild<CaptureScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->banner(), nullptr);
    EXPECT_EQ(screen->banner()->text(), "Adding screens to: Pay with card");
    // The new screen starts its own capture, which needs frames fed again before the preview shows
    // a picture.
    ASSERT_TRUE(eventually([&] { return screen->model().capture().isRunning(); }));
    ASSERT_TRUE(rig.feed(screen->model().capture()));
    ASSERT_TRUE(eventually([&] { return !screen->preview()->live()->shownFrame().isNull(); }));
    tourGrab(*window, QStringLiteral("capture-append"));
    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    tourGrab(*window, QStringLiteral("capture-append-dark"));
    f.settings->setAppearance(AppAppearance::light);

    // The source is lost during a session: the pane says so instead of a frozen picture.
    screen->model().startSession();
    // failNow makes the source fail at once with the given message.
    rig.source()->failNow(QStringLiteral("The window is no longer available."));
    ASSERT_TRUE(eventually([&] { return screen->model().sourceStopped().has_value(); }));
    EXPECT_EQ(screen->preview()->messageTitle(), CaptureScreenModel::sourceStoppedTitle);
    tourGrab(*window, QStringLiteral("capture-source-stopped"));
    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    tourGrab(*window, QStringLiteral("capture-source-stopped-dark"));
    f.settings->setAppearance(AppAppearance::light);
}

namespace {

// A phone screen of English lines drawn in the tour's font; each line's box as recognition
// would give it.
std::vector<TextLine> writeEnglishScreen(const QString& path)
{
    // Phone-sized white-grey screen with a blue band along its top.
    QImage image(390, 844, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 250));
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 390, 120), QColor(90, 160, 230));
    const QStringList texts{"Your order", "Two items are waiting for you", "Delivery to your house tomorrow",
                            "Pay with your card"};
    std::vector<TextLine> lines;
    // Baseline of the first line.
    int y = 170;
    for (const QString& text : texts) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // The first line is a 34-pixel heading, the others 20-pixel body text.
        font.setPixelSize(lines.empty() ? 34 : 20);
        p.setFont(font);
        p.setPen(Qt::black);
        // boundingRect is measured around a baseline at the origin; translating it by (24, y) puts
        // the box around the text that drawText lays on baseline (24, y).
        const QRect box = QFontMetrics(font).boundingRect(text).translated(24, y);
        p.drawText(24, y, text);
        // The box is turned into fractions of 390×844, the form recognition results take; no
        // translations are stored yet.
        lines.push_back({text, NormRect{box.x() / 390.0, box.y() / 844.0, box.width() / 390.0, box.height() / 844.0},
                         std::nullopt});
        // Baselines step by 80 after the heading and 56 after each later line: 170, 250, 306, 362.
        y += lines.size() == 1 ? 80 : 56;
    }
    // The painter is ended before saving, so all its drawing is in the image that is written.
    p.end();
    image.save(path, "PNG");
    return lines;
}

// Grabs the widget as it is, then in dark, and goes back to light.
void grabLightAndDark(QWidget& widget, AppSettings& settings, const QString& name)
{
    // Pending layout and repaint events are handled before the first grab.
    QApplication::processEvents();
    tourGrab(widget, name);
    settings.setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    tourGrab(widget, name + QStringLiteral("-dark"));
    // The widget is left in light whatever appearance it started in.
    settings.setAppearance(AppAppearance::light);
    QApplication::processEvents();
}

// Double-clicks the first card of `folder`'s band and waits for the editor window it opens.
ScreenEditorWindow* openFirstScreen(RootView& root, QWidget& window, const QString& folder)
{
    auto* main = root.gallery()->findChild<GalleryMain*>();
    // Gives up with nullptr when there is no GalleryMain or the band never receives cards.
    if (!main || !eventually([&] {
            const FlowBand* band = main->liveBand(folder);
            return band && !band->cards().empty();
        }))
        return nullptr;
    QTest::mouseDClick(main->liveBand(folder)->cards().front()->tile(), Qt::LeftButton);
    ScreenEditorWindow* editor = nullptr;
    // The wait's result is not used; the editor is checked again on return.
    eventually([&] {
        editor = window.findChild<ScreenEditorWindow*>();
        return editor && editor->isVisible();
    });
    return editor && editor->isVisible() ? editor : nullptr;
}

}  // namespace

// Translation switched on from the editor's top bar over an English screen: pointing at a line
// shows its Spanish translation, which is stored with the screen's text (ZEMBRA_TOUR_DIR).
TEST(UiTour, TheScreenEditorTranslatesThePointedLine)
{
    ShellFixture f;
    // French is stored first, so choosing Spanish from the menu is a real change of language.
    f.settings->setTranslationLanguage(QStringLiteral("fr"));
    MainWindow* window = openShop(f);
    RootView& root = window->root();
    ASSERT_TRUE(waitForIndexing(root.library()));
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    // The drawn screen replaces 01.png, and its line boxes are kept for the hover and storage
    // checks.
    const std::vector<TextLine> lines = writeEnglishScreen(f.lib.path(folder + QStringLiteral("/01.png")));
    // The text is stored against the identity of the file just written; the fixture's recognizer
    // finds nothing, so these lines are the only text the screen has.
    ASSERT_TRUE(root.library().saveTextLines({*FileIdentity::of(f.lib.path(folder + QStringLiteral("/01.png"))), lines},
                                             folder, QStringLiteral("01.png")));

    ScreenEditorWindow* editor = openFirstScreen(root, *window, folder);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(eventually([&] { return !editor->editor().image().isNull(); }));

    // The top bar's toggle switches translation on; the menu picks Spanish.
    TranslationLanguageMenu& menu = editor->translation().menu();
    ASSERT_TRUE(menu.isVisible());
    // The toggle turns translation on in the settings.
    QTest::mouseClick(menu.toggleButton(), Qt::LeftButton);
    EXPECT_TRUE(f.settings->showTranslation());
    QAction* spanish = nullptr;
    // Menu actions carry their language code in data; the Spanish one is found by "es".
    for (QAction* action : menu.menu()->actions())
        if (action->data().toString() == QStringLiteral("es"))
            spanish = action;
    ASSERT_NE(spanish, nullptr);
    spanish->trigger();
    EXPECT_EQ(f.settings->translationLanguage(), QStringLiteral("es"));
    // The toggle then shows the chosen language's own name.
    EXPECT_EQ(menu.toggleButton()->text(), QStringLiteral("Español"));
    TranslationOverlayModel* overlay = editor->translation().translation().model();
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(editor->translation().overlay(), nullptr);
    // The overlay covers the canvas exactly.
    EXPECT_EQ(editor->translation().overlay()->geometry(), editor->canvas().rect());
    // The overlay holds one entry per stored line once it has loaded them.
    ASSERT_TRUE(eventually([&] { return overlay->lines().size() == lines.size(); }));
    tourGrab(*editor, QStringLiteral("editor-translation-note"));

    // Pointing at the second line over the canvas.
    const QRectF image = editor->editor().imageRect();
    const NormRect& box = lines[2].box;
    // The centre of the line's box in canvas coordinates: for box x 0.1 and width 0.5 on an image
    // drawn at x 20 and 400 wide, x = 20 + 0.35 × 400 = 160.
    const QPoint point(int(image.x() + (box.x + box.width / 2) * image.width()),
                       int(image.y() + (box.y + box.height / 2) * image.height()));
    // A move with no buttons held is a hover, which sets the editor's hover point.
    QMouseEvent move(QEvent::MouseMove, point, editor->canvas().mapToGlobal(point), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&editor->canvas(), &move);
    ASSERT_EQ(editor->editor().hoverPoint(), QPointF(point));
    EXPECT_EQ(overlay->hoveredIndex(), 2);
    // Translation may take long, so this wait allows up to 60000 ms; on failure the overlay's
    // status is printed.
    ASSERT_TRUE(eventually([&] { return overlay->hoveredTranslation().has_value(); }, 60000))
        << overlay->status().value_or(QString()).toStdString();
    // The hovered line is "Delivery to your house tomorrow", whose Spanish is expected to contain
    // "casa".
    EXPECT_TRUE(overlay->hoveredTranslation()->contains(QStringLiteral("casa")))
        << overlay->hoveredTranslation()->toStdString();
    const QString shown = *overlay->hoveredTranslation();
    ASSERT_TRUE(eventually([&] { return !editor->translation().overlay()->animating(); }));
    tourGrab(*editor, QStringLiteral("editor-translation"));

    // Holding Shift outlines every line that can be pointed at, and asks for nothing.
    const size_t asked = overlay->lines().size();
    QTest::keyPress(editor, Qt::Key_Shift);
    EXPECT_TRUE(overlay->revealAll());
    EXPECT_EQ(overlay->revealedZones().size(), asked);
    ASSERT_TRUE(eventually([&] { return !editor->translation().overlay()->animating(); }));
    tourGrab(*editor, QStringLiteral("editor-translation-shift"));

    f.settings->setAppearance(AppAppearance::dark);
    QApplication::processEvents();
    tourGrab(*editor, QStringLiteral("editor-translation-dark"));
    // Shift is released only after the dark grab, so that grab shows the outlines too.
    QTest::keyRelease(editor, Qt::Key_Shift);
    EXPECT_FALSE(overlay->revealAll());
    f.settings->setAppearance(AppAppearance::light);

    // Closing stores the translation with the screen's text.
    const QPointer<ScreenEditorWindow> gone(editor);
    // Nothing unsaved stops the close; the translation is stored as the window goes.
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return gone.isNull(); }));
    const auto text = root.library().textLines(folder, QStringLiteral("01.png"));
    ASSERT_TRUE(text && text->lines.size() == lines.size());
    const std::vector<TextLine>* stored = &text->lines;
    // Translations are an optional map from language code to text, and the hovered line must have
    // an "es" entry.
    ASSERT_TRUE((*stored)[2].translations && (*stored)[2].translations->count(QStringLiteral("es")));
    EXPECT_EQ((*stored)[2].translations->at(QStringLiteral("es")), shown);
}

// The editor's filmstrip and single keys, opened from the library on a flow of two stills and
// a clip: the arrow keys move through the screens and nudge a selected zone, a letter picks a
// tool, and the strip follows; light and dark (ZEMBRA_TOUR_DIR).
TEST(UiTour, TheScreenEditorFilmstripAndKeys)
{
    ShellFixture f;
    MainWindow* window = openShop(f);
    RootView& root = window->root();
    ASSERT_TRUE(waitForIndexing(root.library()));
    const QString folder = QStringLiteral("shop/onboarding/sign-up");
    // The zone belongs to 02.png, the second screen, so the first screen opens with no zones.
    const RedactShape stored{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.1, 0.3, 0.6, 0.08}};
    ASSERT_TRUE(root.library().saveEdits(folder, QStringLiteral("02.png"), {stored}, AppSettings::defaultRedactLight(), {}));

    ScreenEditorWindow* editor = openFirstScreen(root, *window, folder);
    ASSERT_NE(editor, nullptr);
    ScreenEditor& e = editor->editor();
    EditorFilmstrip& strip = editor->filmstrip();
    EXPECT_TRUE(strip.isVisible());
    // The flow's three screens are its two stills and its clip.
    ASSERT_EQ(strip.count(), 3);
    ASSERT_TRUE(eventually([&] {
        for (int i = 0; i < strip.count(); ++i)
            if (strip.thumbnail(i)->image().isNull())
                return false;
        return true;
    }));

    const auto grabBoth = [&](const QString& name) { grabLightAndDark(*editor, *f.settings, name); };

    // Right with nothing selected: the next screen, ringed in the strip.
    QTest::keyClick(editor, Qt::Key_Right);
    EXPECT_EQ(e.index(), 1);
    ASSERT_TRUE(eventually([&] { return e.loadState() == ScreenEditor::LoadState::loaded; }));
    ASSERT_EQ(e.shapes().size(), 1u);

    // Its zone selected and nudged twice to the right and once down: one step each press.
    e.setSelection({e.shapes()[0].id});
    // With a zone selected, arrows nudge it one image pixel per press: two Rights add 2 / width to
    // x, about 0.0051 for a 390-pixel-wide image.
    QTest::keyClick(editor, Qt::Key_Right);
    QTest::keyClick(editor, Qt::Key_Right);
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(e.index(), 1);
    EXPECT_NEAR(e.shapes()[0].rect.x, 0.1 + 2.0 / e.image().width(), 1e-9);
    EXPECT_NEAR(e.shapes()[0].rect.y, 0.3 + 1.0 / e.image().height(), 1e-9);
    // Each press is its own undo step, three in all.
    EXPECT_EQ(e.undoStack().size(), 3u);
    // "v" takes the select tool; the pointer rests on the clip's thumbnail.
    QTest::keyClick(editor, Qt::Key_V);
    EXPECT_EQ(e.mode(), ScreenEditor::Tool::select);
    // Hover on the clip's thumbnail is produced by an enter event; the leave after the grab ends
    // it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(strip.item(2), &enter);
    grabBoth(QStringLiteral("editor-filmstrip"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip.item(2), &leave);

    // Shift-Right leaves the selection alone and asks about the unsaved nudges; discarding
    // them moves on to the clip.
    QTest::keyClick(editor, Qt::Key_Right, Qt::ShiftModifier);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(eventually([&] {
        question = editor->findChild<QMessageBox*>(QStringLiteral("editorMoveQuestion"));
        return question && question->isVisible();
    }));
    question->findChild<QPushButton*>(QStringLiteral("Discard changes"))->click();
    // After discarding, the editor moves to the clip and loads it.
    ASSERT_TRUE(eventually([&] { return e.index() == 2; }));
    ASSERT_TRUE(eventually([&] { return e.loadState() == ScreenEditor::LoadState::loaded; }));
    grabBoth(QStringLiteral("editor-filmstrip-clip"));

    // A wheel turn over the strip reaches the editor as well.
    QWheelEvent wheel(QPointF(10, 10), strip.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor, &wheel);
    EXPECT_NEAR(e.zoom(), 1.1, 1e-9);

    const QPointer<ScreenEditorWindow> gone(editor);
    // The nudges were discarded, so Escape closes without asking.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return gone.isNull(); }));
}

// Every Settings tab and both flow sheets, light and dark (ZEMBRA_TOUR_DIR).
TEST(UiTour, SettingsTabsAndFlowSheets)
{
    ShellFixture f;
    MainWindow* window = openShop(f);
    RootView& root = window->root();
    ASSERT_NE(root.gallery(), nullptr);

    // The whole walk runs twice, first light, then dark.
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        f.settings->setAppearance(appearance);
        QApplication::processEvents();
        const QString suffix = appearance == AppAppearance::dark ? QStringLiteral("-dark") : QString();

        window->action(QStringLiteral("settings"))->trigger();
        SettingsWindow* settings = f.shell->settingsWindow();
        ASSERT_NE(settings, nullptr);
        // rawValue names each tab in the grab's file name.
        for (SettingsTab tab : allSettingsTabs) {
            settings->setCurrentTab(tab);
            QApplication::processEvents();
            EXPECT_EQ(settings->currentTab(), tab);
            tourGrab(*settings, QStringLiteral("settings-") + rawValue(tab) + suffix);
        }
        settings->close();

        // The new-flow sheet opens with the application taken from the selected one.
        QTest::mouseClick(root.gallery()->newFlowButton(), Qt::LeftButton);
        auto* sheet = window->findChild<NewFlowSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->draft().application, QStringLiteral("Shop"));
        sheet->categoryField()->setText(QStringLiteral("Checkout"));
        sheet->nameField()->setText(QStringLiteral("Gift cards"));
        QApplication::processEvents();
        tourGrab(*sheet, QStringLiteral("new-flow-sheet") + suffix);
        // The sheet is rejected, so no flow is created.
        sheet->reject();
        QApplication::processEvents();

        window->action(QStringLiteral("categorizeFlow"))->trigger();
        auto* categorize = window->findChild<CategorizeAnyFlowSheet*>();
        ASSERT_NE(categorize, nullptr);
        // The picker lists each flow of the tour library.
        EXPECT_EQ(categorize->flowPicker()->count(), int(tourFlows().size()));
        QApplication::processEvents();
        tourGrab(*categorize, QStringLiteral("categorize-sheet") + suffix);
        categorize->reject();
        QApplication::processEvents();
    }
    f.settings->setAppearance(AppAppearance::light);
}

// Comment pins in the editor opened from the library: stored pins, a pulled thread of someone
// else, the hover card, a new pin's capsule and a thread panel, in light and dark
// (ZEMBRA_TOUR_DIR).
TEST(UiTour, TheScreenEditorWithCommentPins)
{
    ShellFixture f;
    MainWindow* window = openShop(f);
    RootView& root = window->root();
    ASSERT_TRUE(waitForIndexing(root.library()));
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    const QString file = QStringLiteral("01.png");

    // A posted pin at 22% across and 30% down.
    const ScreenComment posted = tourPostedPin(0.22, 0.3, QStringLiteral("Blur the card number before sharing"));
    ScreenComment fresh;
    // A second local pin, written two minutes ago, whose text contains markup.
    fresh.id = QStringLiteral("0F7C2A11-93D4-4E0B-8A55-1C2D3E4F5A6B");
    fresh.x = 0.7;
    fresh.y = 0.55;
    fresh.text = QStringLiteral("<b>Total</b> is shown twice");
    fresh.createdAt = Date::fromUnixSeconds(QDateTime::currentSecsSinceEpoch() - 120);
    // Both pins are stored before the editor opens.
    ASSERT_TRUE(root.library().saveComments(folder, file, {posted, fresh}));

    // A thread at the posted pin's position with its text, plus two replies, one from another
    // author.
    FigmaThread own;
    own.rootId = QStringLiteral("101");
    own.x = 0.22;
    own.y = 0.3;
    own.text = posted.text;
    own.authorHandle = QStringLiteral("Ines");
    own.authorId = QStringLiteral("1");
    own.createdAt = posted.createdAt;
    own.replies.push_back(FigmaReply{QStringLiteral("r1"), QStringLiteral("Done in the next build, thanks!"),
                                     QStringLiteral("Marco"), std::nullopt, QStringLiteral("2"),
                                     Date::fromUnixSeconds(QDateTime::currentSecsSinceEpoch() - 3600)});
    own.replies.push_back(FigmaReply{QStringLiteral("r2"), QStringLiteral("Also the expiry date, please."),
                                     QStringLiteral("Ines"), std::nullopt, QStringLiteral("1"),
                                     Date::fromUnixSeconds(QDateTime::currentSecsSinceEpoch() - 600)});
    // A thread from the other author, two days old (86400 × 2 seconds), with markup in its text.
    FigmaThread remote;
    remote.rootId = QStringLiteral("202");
    remote.x = 0.35;
    remote.y = 0.82;
    remote.text = QStringLiteral("Is this button copy final? <img src=x>");
    remote.authorHandle = QStringLiteral("Marco");
    remote.authorId = QStringLiteral("2");
    remote.createdAt = Date::fromUnixSeconds(QDateTime::currentSecsSinceEpoch() - 86400 * 2);
    // Threads are stored per file, with the time of the sync.
    ASSERT_TRUE(root.library().saveFigmaThreads(folder, {{file, {own, remote}}}, Date::now()));

    ScreenEditorWindow* editor = openFirstScreen(root, *window, folder);
    ASSERT_NE(editor, nullptr);
    ScreenEditor& e = editor->editor();
    ASSERT_TRUE(eventually([&] { return e.loadState() == ScreenEditor::LoadState::loaded; }));
    ASSERT_TRUE(e.commentToolAvailable());
    EditorCommentLayer& layer = editor->commentLayer();
    // Two local pins and only one remote pin: the thread matching the posted pin is joined to it,
    // and only the other thread stands alone.
    ASSERT_EQ(layer.localPins().size(), 2u);
    ASSERT_EQ(layer.remotePins().size(), 1u);

    const auto grabBoth = [&](const QString& name) { grabLightAndDark(*editor, *f.settings, name); };

    // Hovering the posted pin shows its thread.
    const QRectF r = e.imageRect();
    // The hover point sits 14 pixels right of and 14 pixels above the posted pin's position in
    // canvas coordinates, which is expected to open its hover card.
    e.setHoverPoint(QPointF(r.left() + posted.x * r.width() + 14, r.top() + posted.y * r.height() - 14));
    ASSERT_NE(layer.card(), nullptr);
    grabBoth(QStringLiteral("editor-pins"));

    // A new pin being written.
    e.setHoverPoint(std::nullopt);
    e.setMode(EditorTool::comment);
    // A tap in comment mode, halfway across and 68% down the picture, opens the capsule for a new
    // pin.
    e.commentTap(QPointF(r.left() + 0.5 * r.width(), r.top() + 0.68 * r.height()), r);
    ASSERT_NE(layer.capsule(), nullptr);
    QTest::keyClicks(&layer.capsule()->field(), QStringLiteral("Crop the status bar"));
    grabBoth(QStringLiteral("editor-pin-capsule"));

    // The thread of the posted pin, replied to: locked.
    e.closeCapsule();
    e.pinTapped(posted.id);
    ASSERT_NE(layer.panel(), nullptr);
    // The posted pin's thread has replies, and the panel shows the lock note for it.
    EXPECT_NE(layer.panel()->lockNoteLabel(), nullptr);
    grabBoth(QStringLiteral("editor-thread-panel"));

    // The first Escape only closes the thread panel; the second closes the editor.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(e.openThreadRootId()) << "Escape closes the panel first";
    const QPointer<ScreenEditorWindow> gone(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(eventually([&] { return gone.isNull(); }));
}

// A band's Figma controls against a local Figma: the link popover, the link menu, the export
// chip and the result notes; then a screen opened from its card, blurred and saved, and its
// thumbnail after (ZEMBRA_TOUR_DIR).
TEST(UiTour, TheFigmaControlsOfABand)
{
    // The local server plays the remote service, and only the token set here is accepted.
    FigmaTestServer server;
    HttpSession session;
    const QString token = QStringLiteral("figd_tour");
    server.setAcceptedToken(token);
    RootHooks hooks;
    std::optional<QString> stored = token;
    // The token hook reads `stored` by reference, so assigning it later changes the token the app
    // uses on its next request.
    hooks.figma.token = [&stored] { return stored; };
    // Each API is built for the given token against the local server's address.
    hooks.figma.makeApi = [&](const QString& t) {
        return std::shared_ptr<const FigmaCommentAPI>(std::make_shared<FigmaAPI>(t, session, server.baseUrl()));
    };
    hooks.figma.clipboardText = [] { return std::optional<QString>(); };
    hooks.figma.applicationActive = [] { return true; };
    ShellFixture f(std::move(hooks));
    MainWindow* window = openShop(f);
    RootView& root = window->root();
    ASSERT_TRUE(waitForIndexing(root.library()));
    const QString folder = QStringLiteral("shop/checkout/pay-with-card");
    // The flow's id goes into the board document, tying the server's file to this flow and its
    // three screens.
    const FlowMeta meta = *root.library().meta(folder);
    server.setFile(QStringLiteral("TourKey1"),
                   sampleBoardDocument(meta.id, {QStringLiteral("01.png"), QStringLiteral("02.png"),
                                                 QStringLiteral("03.png")}));

    auto* main = root.gallery()->findChild<GalleryMain*>();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(eventually([&] {
        const FlowBand* band = main->liveBand(folder);
        return band && band->cards().size() == 3;
    }));
    FlowBand* band = main->liveBand(folder);
    // figmaControls returns a plain widget, cast to reach the controls' own buttons.
    auto* controls = static_cast<BandFigmaControls*>(band->figmaControls());
    ASSERT_NE(controls, nullptr);
    // The flow's Figma state is looked up by folder and used to drive and watch publishing.
    FlowBandFigma& state = *main->figmaStates()->find(folder);
    const auto both = [&](QWidget& widget, const QString& name) {
        tourGrab(widget, name);
        f.settings->setAppearance(AppAppearance::dark);
        QApplication::processEvents();
        tourGrab(widget, name + QStringLiteral("-dark"));
        f.settings->setAppearance(AppAppearance::light);
        QApplication::processEvents();
    };

    // Exported: the chip with its time.
    controls->exportButton()->click();
    ASSERT_TRUE(eventually([&] { return controls->chip()->isVisibleTo(band); }));
    // The chip fades in; its fade is dropped once it is whole.
    ASSERT_TRUE(eventually([&] { return controls->chip()->graphicsEffect() == nullptr; }));
    both(*band, QStringLiteral("band-figma-chip"));

    // The link popover with a text that is no link yet, then a link.
    state.showLinkPrompt();
    FigmaLinkPopover& popover = *controls->popover();
    ASSERT_TRUE(popover.isVisible());
    // A text that is not yet a full file link, for the invalid look of the popover.
    QTest::keyClicks(popover.field(), QStringLiteral("www.figma.com/"));
    both(popover, QStringLiteral("band-link-popover-invalid"));
    popover.field()->clear();
    // A full link whose file key matches the one the server holds.
    QTest::keyClicks(popover.field(), QStringLiteral("https://www.figma.com/design/TourKey1/Pay-with-card"));
    both(popover, QStringLiteral("band-link-popover"));
    popover.linkButton()->click();
    ASSERT_TRUE(controls->linkButton()->isVisibleTo(band));

    // Linked: the menu, then a resync and its note.
    controls->linkMenu()->popup(controls->linkButton()->mapToGlobal(QPoint(0, controls->linkButton()->height())));
    ASSERT_TRUE(eventually([&] { return controls->linkMenu()->isVisible(); }));
    both(*controls->linkMenu(), QStringLiteral("band-link-menu"));
    controls->linkMenu()->hide();
    // The menu's second action starts a resync, shown by the spinner.
    controls->linkMenu()->actions().at(1)->trigger();
    ASSERT_TRUE(controls->spinner()->isVisibleTo(band));
    ASSERT_TRUE(eventually([&] { return !state.publishing(); }));
    ASSERT_TRUE(controls->note()->isVisible());
    // The server's file already holds the three screens, and the note reads "Nothing to publish".
    EXPECT_EQ(controls->note()->text(), QStringLiteral("Nothing to publish"));
    both(*band, QStringLiteral("band-figma-linked"));
    // The server does not accept this token, so the resync ends with a warning note.
    stored = QStringLiteral("figd_revoked");
    state.resync();
    ASSERT_TRUE(eventually([&] { return !state.publishing(); }));
    EXPECT_TRUE(controls->note()->isWarning());
    both(*band, QStringLiteral("band-figma-warning"));
    // The good token is restored for the sync that opening and closing the editor start.
    stored = token;

    // A screen opened from its card, blurred and saved: its thumbnail shows the blur.
    ScreenCard* first = band->cards().front();
    ASSERT_TRUE(eventually([&] { return !first->tile()->image().isNull() && !first->tile()->isLoading(); }));
    // The thumbnail before the blur, kept to tell when it changes.
    const QImage before = first->tile()->image();
    ScreenEditorWindow* editor = openFirstScreen(root, *window, folder);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(eventually([&] { return editor->editor().loadState() == ScreenEditor::LoadState::loaded; }));
    ASSERT_TRUE(eventually([&] { return !state.publishing(); })) << "the quiet sync of opening";
    ScreenEditor& e = editor->editor();
    // snapshot records the state before the zone is added.
    e.snapshot();
    e.setShapes({RedactShape{QUuid::createUuid(), RedactShape::Kind::rect, NormRect{0.05, 0.05, 0.9, 0.3}}});
    tourGrab(*editor, QStringLiteral("band-editor-blurred"));
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(eventually([&] { return !e.working(); }));
    // The save must end without a problem before the editor is closed.
    EXPECT_FALSE(e.problem().has_value());
    const QPointer<ScreenEditorWindow> gone(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    ASSERT_TRUE(eventually([&] { return gone.isNull(); }));
    // The card is looked up again on each poll, and waited on until its tile differs from the
    // earlier picture.
    ASSERT_TRUE(eventually([&] {
        ScreenCard* card = main->liveBand(folder)->cards().front();
        return !card->tile()->isLoading() && card->tile()->image() != before;
    }));
    // The unblurred original is kept beside the blurred screen.
    EXPECT_TRUE(root.library().hasOriginal(folder, QStringLiteral("01.png")));
    ASSERT_TRUE(eventually([&] { return !state.publishing(); })) << "the sync of closing";
    // A short wait before the final grab of the band.
    QTest::qWait(300);
    both(*main->liveBand(folder), QStringLiteral("band-after-blur"));
}
