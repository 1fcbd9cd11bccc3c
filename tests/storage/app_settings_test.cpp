/*
 * Checks AppSettings against an INI QSettings file in a temporary folder: the defaults for a fresh
 * user, how each stored value is read back, and what setters write and signal. It also checks
 * which values stay in memory only. Each test builds its AppSettings with launch(), and relaunch()
 * drops it, syncs the file and reopens both as a new start would. A check after relaunch therefore
 * sees only what reached the file. Reading never writes: clamped or rejected values stay in the
 * file as stored.
 */
#include "storage/app_settings.h"
#include "storage/library_location.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace zembra;

namespace {

// A settings file of its own per test, never the user's.
class AppSettingsTest : public ::testing::Test {
protected:
    QString path() const { return dir.path() + QStringLiteral("/settings.conf"); }

    // Reopens the file as a fresh launch would.
    void relaunch()
    {
        // The AppSettings is destroyed before its store is replaced. The old store is synced so
        // the new QSettings, opened on the same path, reads everything written so far.
        settings.reset();
        store->sync();
        store = std::make_unique<QSettings>(path(), QSettings::IniFormat);
        settings = std::make_unique<AppSettings>(*store);
    }

    // Builds AppSettings on the current store without relaunching, so the first launch reads
    // whatever a test put in the store beforehand.
    AppSettings& launch()
    {
        settings = std::make_unique<AppSettings>(*store);
        return *settings;
    }

    // Declared before store, whose initializer calls path(): members are built in declaration
    // order, so the folder exists first and is destroyed last.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store = std::make_unique<QSettings>(path(), QSettings::IniFormat);
    std::unique_ptr<AppSettings> settings;
};

}  // namespace

TEST_F(AppSettingsTest, FreshUserGetsDefaultsAndNothingIsWritten)
{
    const AppSettings& s = launch();
    EXPECT_EQ(s.rootFolderPath(), defaultLibraryFolder());
    EXPECT_TRUE(s.rootFolderPath().endsWith(QStringLiteral("/Zembra")));
    EXPECT_TRUE(s.shutterSoundEnabled());
    EXPECT_EQ(s.shutterSoundName(), QStringLiteral("Shutter"));
    EXPECT_EQ(s.shutterVolume(), 1.0);
    EXPECT_EQ(s.appearance(), AppAppearance::dark);
    EXPECT_EQ(s.accent(), AppAccent::blue);
    EXPECT_EQ(s.captureView(), CaptureView::centered);
    EXPECT_FALSE(s.includeSimulator());
    EXPECT_EQ(s.selectedApp(), std::nullopt);
    EXPECT_EQ(s.pendingScrollFlow(), std::nullopt);
    EXPECT_EQ(s.lastApplication(), QString());
    EXPECT_EQ(s.lastCategory(), QString());
    EXPECT_EQ(s.redactLight(), (RedactStyle{1, 1, 1, 0.35, 50}));
    EXPECT_EQ(s.redactDark(), (RedactStyle{0, 0, 0, 0.35, 50}));
    EXPECT_EQ(s.redactPreset(), RedactPreset::light);
    EXPECT_EQ(s.redactStyle(), (RedactStyle{1, 1, 1, 0.35, 50}));
    EXPECT_EQ(s.thumbnailHeight(), 220);
    EXPECT_EQ(s.mediaFilter(), MediaFilter::all);
    EXPECT_FALSE(s.showTranslation());
    EXPECT_EQ(s.translationLanguage(), QStringLiteral("en"));

    // Reading the defaults leaves no key behind, so not even an empty file appears after sync.
    EXPECT_TRUE(store->allKeys().isEmpty());
    store->sync();
    EXPECT_FALSE(QFile::exists(path()));
}

// One stored key per row, with the getter's answer after a relaunch. Enum words match only in
// exact lowercase, and anything else gives the default. thumbnailHeight is clamped to 150 through
// 300 when read: 400 gives 300, 100 gives 150 and 180.5 stays, while anything non-numeric, "nan"
// included, gives 150. shutterVolume is not clamped, so 2.5 stays, and a non-number gives 0.
TEST_F(AppSettingsTest, StoredValuesAreReadByTheirRules)
{
    // Text converts loosely for some keys: an empty string reads false, "true" reads true and 42
    // reads as "42". An empty selectedApp reads as an empty string rather than nullopt, and a list
    // where a path is expected gives the default folder.
    const struct {
        const char* key;
        QVariant stored;
        std::function<bool(const AppSettings&)> check;
    } cases[] = {
        {"appearance", "Light", [](auto& s) { return s.appearance() == AppAppearance::dark; }},
        {"appearance", "", [](auto& s) { return s.appearance() == AppAppearance::dark; }},
        {"appearance", "system", [](auto& s) { return s.appearance() == AppAppearance::system; }},
        {"appearance", "light", [](auto& s) { return s.appearance() == AppAppearance::light; }},
        {"accent", "orange", [](auto& s) { return s.accent() == AppAccent::orange; }},
        {"accent", "red", [](auto& s) { return s.accent() == AppAccent::blue; }},
        {"captureView", "panel", [](auto& s) { return s.captureView() == CaptureView::panel; }},
        {"captureView", "Panel", [](auto& s) { return s.captureView() == CaptureView::centered; }},
        {"redactPreset", "dark", [](auto& s) { return s.redactPreset() == RedactPreset::dark; }},
        {"redactPreset", "Dark", [](auto& s) { return s.redactPreset() == RedactPreset::light; }},
        {"mediaFilter", "videos", [](auto& s) { return s.mediaFilter() == MediaFilter::videos; }},
        {"mediaFilter", "Images", [](auto& s) { return s.mediaFilter() == MediaFilter::all; }},
        {"thumbnailHeight", 400, [](auto& s) { return s.thumbnailHeight() == 300; }},
        {"thumbnailHeight", 100, [](auto& s) { return s.thumbnailHeight() == 150; }},
        {"thumbnailHeight", 180.5, [](auto& s) { return s.thumbnailHeight() == 180.5; }},
        {"thumbnailHeight", "tall", [](auto& s) { return s.thumbnailHeight() == 150; }},
        {"thumbnailHeight", "nan", [](auto& s) { return s.thumbnailHeight() == 150; }},
        {"shutterVolume", 2.5, [](auto& s) { return s.shutterVolume() == 2.5; }},
        {"shutterVolume", "loud", [](auto& s) { return s.shutterVolume() == 0; }},
        {"shutterSoundEnabled", false, [](auto& s) { return !s.shutterSoundEnabled(); }},
        {"shutterSoundEnabled", "", [](auto& s) { return !s.shutterSoundEnabled(); }},
        {"includeSimulator", true, [](auto& s) { return s.includeSimulator(); }},
        {"showTranslation", "true", [](auto& s) { return s.showTranslation(); }},
        {"translationLanguage", "fr", [](auto& s) { return s.translationLanguage() == "fr"; }},
        {"selectedApp", "", [](auto& s) { return s.selectedApp() == QString(); }},
        {"rootFolderPath", QStringList{"a", "b"},
         [](auto& s) { return s.rootFolderPath() == defaultLibraryFolder(); }},  // no string
        {"lastCategory", 42, [](auto& s) { return s.lastCategory() == "42"; }},
    };
    // The store is cleared before each row so that only this row's key exists when the settings
    // are reopened.
    for (const auto& c : cases) {
        store->clear();
        store->setValue(QLatin1String(c.key), c.stored);
        relaunch();
        EXPECT_TRUE(c.check(*settings)) << c.key << " = " << c.stored.toString().toStdString();
        // Reading never rewrites what it clamped or rejected.
        EXPECT_EQ(store->allKeys(), QStringList{QLatin1String(c.key)});
        EXPECT_EQ(store->value(QLatin1String(c.key)).toString(), c.stored.toString()) << c.key;
    }
}

// A redaction style is stored as JSON in a QByteArray, with red, green, blue, opacity and blur. A
// missing field, text that isn't JSON, a field of the wrong type, or valid JSON stored as a
// QString each give back the whole default. The other preset keeps its default, and an extra field
// is ignored.
TEST_F(AppSettingsTest, UndecodableRedactPresetFallsBackInFull)
{
    const struct {
        const char* key;
        QVariant stored;
        RedactStyle expectedLight;
        RedactStyle expectedDark;
    } cases[] = {
        // A missing field: the whole default, never a partly decoded style.
        {"redactDark", QByteArray(R"({"red":0.5,"green":0.5,"blue":0.5,"opacity":0.9})"),
         AppSettings::defaultRedactLight(), AppSettings::defaultRedactDark()},
        {"redactLight", QByteArray("not json"), AppSettings::defaultRedactLight(), AppSettings::defaultRedactDark()},
        {"redactLight", QByteArray(R"({"red":"1","green":1,"blue":1,"opacity":1,"blur":3})"),
         AppSettings::defaultRedactLight(), AppSettings::defaultRedactDark()},
        // JSON as text is not data.
        {"redactLight", QStringLiteral(R"({"red":0.2,"green":0.2,"blue":0.2,"opacity":1,"blur":3})"),
         AppSettings::defaultRedactLight(), AppSettings::defaultRedactDark()},
        {"redactLight", QByteArray(R"({"red":0.2,"green":0.3,"blue":0.4,"opacity":1,"blur":3,"extra":true})"),
         RedactStyle{0.2, 0.3, 0.4, 1, 3}, AppSettings::defaultRedactDark()},
    };
    for (const auto& c : cases) {
        store->clear();
        store->setValue(QLatin1String(c.key), c.stored);
        relaunch();
        EXPECT_EQ(settings->redactLight(), c.expectedLight) << c.key;
        EXPECT_EQ(settings->redactDark(), c.expectedDark) << c.key;
    }
}

// Each setter persists: after a relaunch every getter returns what was assigned. This includes a
// path full of characters that INI files treat specially, and non-ASCII text.
TEST_F(AppSettingsTest, EveryAssignedValueSurvivesARelaunch)
{
    AppSettings& s = launch();
    const QString awkward = QStringLiteral("@Lib, \"one\"; #two = \\ %1 é 写真").arg(QChar(0x1F680));
    s.setRootFolderPath(awkward);
    s.setShutterSoundEnabled(false);
    s.setShutterSoundName(QStringLiteral("Glass"));
    s.setShutterVolume(0.25);
    s.setAppearance(AppAppearance::system);
    s.setAccent(AppAccent::purple);
    s.setIncludeSimulator(true);
    s.setSelectedApp(QStringLiteral("Maps, Pro"));
    s.setLastApplication(QStringLiteral("Maps"));
    s.setLastCategory(QStringLiteral("Check-out"));
    s.setRedactLight(RedactStyle{0.1, 0.2, 0.3, 0.4, 12.5});
    s.setRedactDark(RedactStyle{0.9, 0.8, 0.7, 0.6, 0});
    s.setRedactPreset(RedactPreset::dark);
    s.setThumbnailHeight(280);
    s.setMediaFilter(MediaFilter::images);
    s.setShowTranslation(true);
    s.setTranslationLanguage(QStringLiteral("es"));

    relaunch();
    const AppSettings& r = *settings;
    EXPECT_EQ(r.rootFolderPath(), awkward);
    EXPECT_FALSE(r.shutterSoundEnabled());
    EXPECT_EQ(r.shutterSoundName(), QStringLiteral("Glass"));
    EXPECT_EQ(r.shutterVolume(), 0.25);
    EXPECT_EQ(r.appearance(), AppAppearance::system);
    EXPECT_EQ(r.accent(), AppAccent::purple);
    EXPECT_TRUE(r.includeSimulator());
    EXPECT_EQ(r.selectedApp(), QStringLiteral("Maps, Pro"));
    EXPECT_EQ(r.lastApplication(), QStringLiteral("Maps"));
    EXPECT_EQ(r.lastCategory(), QStringLiteral("Check-out"));
    EXPECT_EQ(r.redactLight(), (RedactStyle{0.1, 0.2, 0.3, 0.4, 12.5}));
    EXPECT_EQ(r.redactDark(), (RedactStyle{0.9, 0.8, 0.7, 0.6, 0}));
    EXPECT_EQ(r.redactPreset(), RedactPreset::dark);
    EXPECT_EQ(r.thumbnailHeight(), 280);
    EXPECT_EQ(r.mediaFilter(), MediaFilter::images);
    EXPECT_TRUE(r.showTranslation());
    EXPECT_EQ(r.translationLanguage(), QStringLiteral("es"));
    // Presets are kept as data holding the style's JSON.
    EXPECT_EQ(store->value("redactDark").metaType(), QMetaType::fromType<QByteArray>());
}

// Setters write the key every time but emit their change signal only when the value differs, and
// the signal carries the new value.
TEST_F(AppSettingsTest, AssigningWritesEvenAnUnchangedValueButSignalsOnlyChanges)
{
    AppSettings& s = launch();
    QSignalSpy spy(&s, &AppSettings::mediaFilterChanged);
    s.setMediaFilter(MediaFilter::all);  // the default, yet the key is written
    EXPECT_EQ(store->value("mediaFilter").toString(), QStringLiteral("all"));
    EXPECT_EQ(spy.count(), 0);
    s.setMediaFilter(MediaFilter::videos);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<MediaFilter>(), MediaFilter::videos);
}

// The setter stores and returns the value as given, and the clamp applies only to what is read
// from the file. So 120 read back at once is 120 but becomes 150 after a relaunch, and a stored
// 400 reads as 300 while the file keeps 400.
TEST_F(AppSettingsTest, ThumbnailHeightIsStoredAsGivenAndClampedOnlyOnReading)
{
    store->setValue("thumbnailHeight", 400);
    AppSettings& s = launch();
    EXPECT_EQ(s.thumbnailHeight(), 300);
    EXPECT_EQ(store->value("thumbnailHeight").toInt(), 400);
    s.setThumbnailHeight(120);
    EXPECT_EQ(s.thumbnailHeight(), 120);
    EXPECT_EQ(store->value("thumbnailHeight").toDouble(), 120);
    relaunch();
    EXPECT_EQ(settings->thumbnailHeight(), 150);
}

// Assigning nullopt removes the key rather than storing an empty value, so the next launch reads
// nullopt again.
TEST_F(AppSettingsTest, ClearingSelectedAppRemovesTheKey)
{
    AppSettings& s = launch();
    s.setSelectedApp(QStringLiteral("Maps"));
    EXPECT_TRUE(store->contains("selectedApp"));
    s.setSelectedApp(std::nullopt);
    EXPECT_FALSE(store->contains("selectedApp"));
    relaunch();
    EXPECT_EQ(settings->selectedApp(), std::nullopt);
}

// captureView is read from the store at launch, yet setting it only changes memory and signals,
// and pendingScrollFlow never touches the store. After a relaunch the stored "panel" comes back
// and the pending flow is gone.
TEST_F(AppSettingsTest, MemoryOnlyPropertiesAreNeverStored)
{
    store->setValue("captureView", "panel");
    AppSettings& s = launch();
    EXPECT_EQ(s.captureView(), CaptureView::panel);
    QSignalSpy spy(&s, &AppSettings::captureViewChanged);
    s.setCaptureView(CaptureView::centered);
    EXPECT_EQ(s.captureView(), CaptureView::centered);
    EXPECT_EQ(spy.count(), 1);
    s.setPendingScrollFlow(QStringLiteral("maps/checkout/pay"));
    EXPECT_EQ(s.pendingScrollFlow(), QStringLiteral("maps/checkout/pay"));
    EXPECT_EQ(store->allKeys(), QStringList{"captureView"});
    EXPECT_EQ(store->value("captureView").toString(), QStringLiteral("panel"));
    relaunch();
    EXPECT_EQ(settings->pendingScrollFlow(), std::nullopt);
    EXPECT_EQ(settings->captureView(), CaptureView::panel);
}

// redactStyle is the style of the current preset. Two signals come: one when switching to dark
// turns the light default into the dark one, and one when the dark style is edited. Editing light
// while dark is selected emits no redactStyleChanged.
TEST_F(AppSettingsTest, RedactStyleFollowsThePresetAndItsStyle)
{
    AppSettings& s = launch();
    QSignalSpy spy(&s, &AppSettings::redactStyleChanged);
    s.setRedactPreset(RedactPreset::dark);
    EXPECT_EQ(s.redactStyle(), AppSettings::defaultRedactDark());
    const RedactStyle grey{0.5, 0.5, 0.5, 0.8, 20};
    s.setRedactDark(grey);
    EXPECT_EQ(s.redactStyle(), grey);
    s.setRedactLight(RedactStyle{1, 0, 0, 1, 1});  // not the current preset: no change of style
    EXPECT_EQ(s.redactStyle(), grey);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<RedactStyle>(), grey);
}

// A style with a NaN component is kept in memory, but the stored bytes stay those of the last
// style that could be written.
TEST_F(AppSettingsTest, StyleThatCannotBeEncodedStaysInMemoryOnly)
{
    AppSettings& s = launch();
    const RedactStyle good{0.5, 0.5, 0.5, 0.5, 5};
    s.setRedactLight(good);
    const QByteArray stored = store->value("redactLight").toByteArray();
    const RedactStyle bad{std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 1};
    s.setRedactLight(bad);
    EXPECT_TRUE(std::isnan(s.redactLight().red));
    EXPECT_EQ(store->value("redactLight").toByteArray(), stored);
}
