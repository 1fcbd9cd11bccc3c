/*
 * Exercises each settings pane and the window that hosts them against TestSettings rooted in a
 * temporary library, checking both the settings getters and the raw keys written to its QSettings
 * store. Panes receive their outside effects, such as colour and folder pickers, sound playback,
 * global shortcuts and revealing a folder, as injected callbacks, so tests script the answers and
 * record the calls. Tests click or set widget values and read back settings, labels and previews.
 * Several also change a setting directly and check that an open pane follows.
 */
#include "app/settings_window.h"
#include "library/library_harness.h"
#include "redaction/redaction_preview.h"
#include "settings/appearance_settings_pane.h"
#include "settings/capture_settings_pane.h"
#include "settings/redaction_settings_pane.h"
#include "settings/storage_settings_pane.h"
#include "storage/app_settings.h"
#include "support/temp_library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// lib is declared first, so the temporary library exists before settings is built on its root and
// is destroyed after it.
struct SettingsFixture {
    TempLibrary lib;
    TestSettings settings{lib.root()};
};

}  // namespace

TEST(SettingsWindow, OpensOnTheStoredTabAndStoresTheChosenOne)
{
    SettingsFixture f;
    SettingsWindow window(*f.settings, {});
    QSettings& store = f.settings->store();

    // An absent key and the unknown value "general" both open the appearance tab; known names open
    // their own tab.
    const std::vector<std::pair<std::optional<QString>, SettingsTab>> cases = {
        {std::nullopt, SettingsTab::appearance},
        {QStringLiteral("figma"), SettingsTab::figma},
        {QStringLiteral("general"), SettingsTab::appearance},
        {QStringLiteral("redaction"), SettingsTab::redaction},
    };
    // The same window is presented again for each case, so an open window must re-read the key on
    // every present().
    for (const auto& [stored, tab] : cases) {
        SCOPED_TRACE(stored.value_or(QStringLiteral("<absent>")).toStdString());
        if (stored)
            store.setValue(QStringLiteral("settings.selectedTab"), *stored);
        else
            store.remove(QStringLiteral("settings.selectedTab"));
        window.present();  // a window already open follows the written value
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.currentTab(), tab);
        // Each tab page's object name is its tab's raw value, which ties the visible page to the
        // enum.
        EXPECT_EQ(window.tabs()->currentWidget()->objectName(), rawValue(tab));
    }
    // Presenting reads the key but never writes it.
    EXPECT_EQ(store.value(QStringLiteral("settings.selectedTab")).toString(), "redaction");

    // The enum value is used as the tab index, so the tab order has to match the enum order.
    QTest::mouseClick(window.tabs()->tabBar(), Qt::LeftButton, {},
                      window.tabs()->tabBar()->tabRect(int(SettingsTab::storage)).center());
    EXPECT_EQ(window.currentTab(), SettingsTab::storage);
    EXPECT_EQ(store.value(QStringLiteral("settings.selectedTab")).toString(), "storage");
    // The tab widget is sized to the window's content constants.
    EXPECT_EQ(window.tabs()->size(), QSize(SettingsWindow::contentWidth, SettingsWindow::contentHeight));
    EXPECT_EQ(window.tabs()->tabText(4), "Figma");
}

TEST(SettingsWindow, AppearancePaneSetsThemeAndAccent)
{
    SettingsFixture f;
    f.settings->setAppearance(AppAppearance::light);
    AppearanceSettingsPane pane(*f.settings);
    pane.show();
    EXPECT_TRUE(pane.themeButton(AppAppearance::light)->isChecked());
    // The theme is stored under "appearance" as its raw name, and the buttons are exclusive, so
    // light is unchecked.
    QTest::mouseClick(pane.themeButton(AppAppearance::dark), Qt::LeftButton);
    EXPECT_EQ(f.settings->appearance(), AppAppearance::dark);
    EXPECT_EQ(f.settings->store().value(QStringLiteral("appearance")).toString(), "dark");
    EXPECT_FALSE(pane.themeButton(AppAppearance::light)->isChecked());

    QTest::mouseClick(pane.swatch(AppAccent::green), Qt::LeftButton);
    EXPECT_EQ(f.settings->accent(), AppAccent::green);
    // Exactly one swatch is ringed: the one that matches the stored accent.
    for (AppAccent accent : allAppAccents)
        EXPECT_EQ(pane.swatch(accent)->isRinged(), accent == AppAccent::green) << rawValue(accent).toStdString();
    EXPECT_EQ(pane.swatch(AppAccent::orange)->toolTip(), "Orange");
    // A change made elsewhere shows too.
    f.settings->setAccent(AppAccent::purple);
    EXPECT_TRUE(pane.swatch(AppAccent::purple)->isRinged());
    EXPECT_FALSE(pane.swatch(AppAccent::green)->isRinged());
}

TEST(SettingsWindow, RedactionPanePreviewsAndStoresEachPresetOnItsOwn)
{
    SettingsFixture f;
    std::optional<QColor> picked = QColor(255, 0, 0);
    // The picker callback returns picked; an empty optional means the dialog was cancelled.
    RedactionSettingsPane pane(*f.settings, [&](QWidget*, const QColor&) { return picked; });
    pane.resize(600, 400);
    pane.show();
    // column(false) is the light preset and column(true) the dark one, matching the flag passed to
    // render().
    const auto& light = pane.column(false);
    const auto& dark = pane.column(true);
    EXPECT_EQ(light.opacityValue->text(), "35%");
    EXPECT_EQ(light.blurValue->text(), "50");
    EXPECT_EQ(dark.opacityValue->text(), "35%");
    EXPECT_EQ(light.image, RedactionPreview::render(AppSettings::defaultRedactLight(), false));
    EXPECT_EQ(dark.image, RedactionPreview::render(AppSettings::defaultRedactDark(), true));

    // A slider writes its preset at once and the preview follows; the other preset stays.
    const QImage before = dark.image;
    // The opacity slider counts thousandths: 999 stores 0.999, and the label shows 99%, so the
    // percentage is truncated, not rounded.
    dark.opacity->setValue(999);
    EXPECT_DOUBLE_EQ(f.settings->redactDark().opacity, 0.999);
    EXPECT_EQ(dark.opacityValue->text(), "99%");
    EXPECT_NE(dark.image, before);
    EXPECT_EQ(f.settings->redactLight(), AppSettings::defaultRedactLight());
    // Editing the dark preset never writes a light key.
    EXPECT_FALSE(f.settings->store().contains(QStringLiteral("redactLight")));
    dark.blur->setValue(0);
    EXPECT_EQ(f.settings->redactDark().blur, 0);
    EXPECT_EQ(dark.blurValue->text(), "0");

    // The colour well writes red, green and blue only.
    QTest::mouseClick(light.colorWell, Qt::LeftButton);
    const RedactStyle red = f.settings->redactLight();
    EXPECT_EQ(red, (RedactStyle{1, 0, 0, 0.35, 50}));
    EXPECT_EQ(light.opacityValue->text(), "35%");
    picked.reset();  // cancelled
    QTest::mouseClick(light.colorWell, Qt::LeftButton);
    EXPECT_EQ(f.settings->redactLight(), red);

    // A preset changed elsewhere redraws its column.
    f.settings->setRedactLight(RedactStyle{0, 0, 1, 0, 12.7});
    EXPECT_EQ(light.opacityValue->text(), "0%");
    EXPECT_EQ(light.blurValue->text(), "12");
    EXPECT_EQ(light.opacity->value(), 0);
    EXPECT_EQ(light.image, RedactionPreview::render(RedactStyle{0, 0, 1, 0, 12.7}, false));
}

TEST(SettingsWindow, StoragePaneRevealsAndChangesTheLibraryFolder)
{
    SettingsFixture f;
    std::optional<QString> answer;
    QStringList revealed;
    QStringList starts;
    StorageSettingsPane::Actions actions;
    // Records the folder the dialog would start in and returns answer; nullopt stands for cancel.
    actions.chooseFolder = [&](QWidget*, const QString& start) {
        starts << start;
        return answer;
    };
    actions.reveal = [&](const QString& path) { revealed << path; };
    StorageSettingsPane pane(*f.settings, actions);
    pane.resize(560, 300);
    pane.show();
    EXPECT_EQ(StorageSettingsPane::footerText(),
              "Each flow is saved here in its own folder. Changes take effect at once.");
    QTest::mouseClick(pane.revealButton(), Qt::LeftButton);
    EXPECT_EQ(revealed, QStringList{f.lib.root()});

    QTest::mouseClick(pane.changeButton(), Qt::LeftButton);  // cancelled
    // The dialog starts at the current library root.
    EXPECT_EQ(starts, QStringList{f.lib.root()});
    EXPECT_EQ(f.settings->rootFolderPath(), f.lib.root());

    // A long path with two 40-character segments cannot fit in a narrow label, which forces
    // elision.
    const QString chosen = QStringLiteral("/home/someone/") + QString(40, QLatin1Char('x')) +
                           QStringLiteral("/Library of flows/") + QString(40, QLatin1Char('y')) + QStringLiteral("/end");
    answer = chosen;
    QTest::mouseClick(pane.changeButton(), Qt::LeftButton);
    EXPECT_EQ(f.settings->rootFolderPath(), chosen);
    EXPECT_EQ(f.settings->store().value(QStringLiteral("rootFolderPath")).toString(), chosen);
    // One line, its middle elided.
    pane.resize(300, 300);
    QApplication::processEvents();
    const QString shown = pane.pathLabel()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/end"))) << shown.toStdString();
    // U+2026 is the ellipsis that replaces the middle of the path.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

TEST(SettingsWindow, CapturePanePlaysOnlyOnChangeAndRecordsShortcuts)
{
    SettingsFixture f;
    f.settings->setShutterVolume(0.5);
    struct Play {
        QString name;
        double volume;
    };
    std::vector<Play> plays;
    QHash<QString, QKeySequence> stored;
    CaptureSettingsPane::Services services;
    // Each option pairs a stored name with a display text; "Shutter" shows as "Camera shutter".
    services.soundOptions = {{QStringLiteral("Shutter"), QStringLiteral("Camera shutter")},
                             {QStringLiteral("bell"), QStringLiteral("bell")}};
    services.playSound = [&](const QString& name, double volume) { plays.push_back({name, volume}); };
    services.shortcutsAvailable = true;
    services.shortcut = [&](const QString& name) { return stored.value(name); };
    // Returns a problem text for a conflicting combination and an empty string otherwise; only
    // Ctrl+Alt+T is reported as taken.
    services.setShortcut = [&](const QString& name, const QKeySequence& keys) {
        stored[name] = keys;
        return keys == QKeySequence(QStringLiteral("Ctrl+Alt+T")) ? QStringLiteral("Another program uses it.")
                                                                  : QString();
    };
    CaptureSettingsPane pane(*f.settings, services);
    pane.show();
    EXPECT_TRUE(plays.empty());  // showing plays nothing
    // The footer names the clip key that reaches the window on Linux desktops.
    EXPECT_TRUE(CaptureSettingsPane::shortcutsFooter().endsWith(
        "In the window: Space captures, Shift+Space starts video and Space stops it."));
    bool footerShown = false;
    for (const QLabel* label : pane.findChildren<QLabel*>())
        footerShown = footerShown || (label->isVisible() && label->text() == CaptureSettingsPane::shortcutsFooter());
    EXPECT_TRUE(footerShown);
    EXPECT_EQ(pane.soundPicker()->currentText(), "Camera shutter");

    // activated is emitted by hand because setCurrentIndex alone does not emit it; the preview
    // plays at the old volume of 0.5.
    pane.soundPicker()->activated(1);
    pane.soundPicker()->setCurrentIndex(1);
    EXPECT_EQ(f.settings->shutterSoundName(), "bell");
    // Moving the slider to 80 stores 0.8 and plays a second preview.
    pane.volumeSlider()->setValue(80);
    EXPECT_DOUBLE_EQ(f.settings->shutterVolume(), 0.8);
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[0].name, "bell");
    EXPECT_DOUBLE_EQ(plays[0].volume, 0.5);
    EXPECT_EQ(plays[1].name, "bell");
    EXPECT_DOUBLE_EQ(plays[1].volume, 0.8);

    // Off: picker and volume disabled but showing their values; toggling plays nothing.
    pane.soundToggle()->click();
    EXPECT_FALSE(f.settings->shutterSoundEnabled());
    EXPECT_FALSE(pane.soundPicker()->isEnabled());
    EXPECT_FALSE(pane.volumeSlider()->isEnabled());
    EXPECT_EQ(pane.soundPicker()->currentText(), "bell");
    EXPECT_EQ(pane.volumeSlider()->value(), 80);
    EXPECT_EQ(plays.size(), 2u);

    // This toggle writes includeSimulator.
    pane.deviceWindowsToggle()->click();
    EXPECT_TRUE(f.settings->includeSimulator());

    // A recorded combination is stored under its name; a conflict is said beside it.
    QKeySequenceEdit* capture = pane.recorder(CaptureSettingsPane::captureScreen);
    capture->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    // editingFinished is emitted by hand so the pane stores the combination and shows any problem.
    Q_EMIT capture->editingFinished();
    EXPECT_EQ(stored.value(QStringLiteral("captureScreen")), QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    EXPECT_TRUE(pane.problemLine(CaptureSettingsPane::captureScreen)->isVisible());
    EXPECT_EQ(pane.problemLine(CaptureSettingsPane::captureScreen)->text(), "Another program uses it.");
    // A combination with no conflict hides the problem line again.
    capture->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    Q_EMIT capture->editingFinished();
    EXPECT_FALSE(pane.problemLine(CaptureSettingsPane::captureScreen)->isVisible());
    EXPECT_FALSE(pane.shortcutsNote()->isVisible());
    // Only the edited recorder wrote a value; toggleVideo was never stored.
    EXPECT_TRUE(stored.value(QStringLiteral("toggleVideo")).isEmpty());
}

TEST(SettingsWindow, WithoutAnXServerTheShortcutRecordersSaySo)
{
    SettingsFixture f;
    // shortcutsAvailable is left unset, while both shortcut callbacks are given.
    CaptureSettingsPane::Services services;
    services.shortcut = [](const QString&) { return QKeySequence(); };
    services.setShortcut = [](const QString&, const QKeySequence&) { return QString(); };
    CaptureSettingsPane pane(*f.settings, services);
    pane.show();
    // The note is shown and the recorders are disabled.
    EXPECT_TRUE(pane.shortcutsNote()->isVisible());
    EXPECT_FALSE(pane.recorder(CaptureSettingsPane::toggleVideo)->isEnabled());

    // With no shortcut component at all the rows are not there.
    CaptureSettingsPane bare(*f.settings, {});
    // With empty services the note and the recorders are never created.
    EXPECT_EQ(bare.shortcutsNote(), nullptr);
    EXPECT_EQ(bare.findChild<QKeySequenceEdit*>(), nullptr);
}
