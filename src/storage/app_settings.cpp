/*
 * Loads every preference from a QSettings store into fields in the constructor, then serves reads
 * from memory while setters write through to the store. Most setters go through the header's
 * assign template. captureView and pendingScrollFlow never touch the store, selectedApp removes
 * its key for none, and redaction styles are written as compact JSON. The two style setters and
 * the preset setter also emit redactStyleChanged when the selected preset's style changes, so
 * observers of the active style need only that one signal.
 */
#include "storage/app_settings.h"

#include "json/json_encoder.h"
#include "storage/library_location.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace zembra {
namespace {

// Keys equal the property names.
const QString kRootFolderPath = QStringLiteral("rootFolderPath");
const QString kShutterSoundEnabled = QStringLiteral("shutterSoundEnabled");
const QString kShutterSoundName = QStringLiteral("shutterSoundName");
const QString kShutterVolume = QStringLiteral("shutterVolume");
const QString kAppearance = QStringLiteral("appearance");
const QString kAccent = QStringLiteral("accent");
const QString kCaptureView = QStringLiteral("captureView");
const QString kIncludeSimulator = QStringLiteral("includeSimulator");
const QString kSelectedApp = QStringLiteral("selectedApp");
const QString kLastApplication = QStringLiteral("lastApplication");
const QString kLastCategory = QStringLiteral("lastCategory");
const QString kRedactLight = QStringLiteral("redactLight");
const QString kRedactDark = QStringLiteral("redactDark");
const QString kRedactPreset = QStringLiteral("redactPreset");
const QString kThumbnailHeight = QStringLiteral("thumbnailHeight");
const QString kMediaFilter = QStringLiteral("mediaFilter");
const QString kShowTranslation = QStringLiteral("showTranslation");
const QString kTranslationLanguage = QStringLiteral("translationLanguage");

// NaN gives the minimum; any other value, infinities included, is clamped to [150, 300], e.g. 400
// becomes 300 and negative infinity becomes 150.
double clampThumbnailHeight(double v)
{
    if (std::isnan(v))
        return AppSettings::minThumbnailHeight;
    return std::min(std::max(AppSettings::minThumbnailHeight, v), AppSettings::maxThumbnailHeight);
}

}  // namespace

AppSettings::AppSettings(QSettings& store, QObject* parent) : QObject(parent), store_(store)
{
    // A root path stored as a non-string value falls back to the default library folder, just as
    // an absent one does.
    rootFolderPath_ = readString(kRootFolderPath).value_or(defaultLibraryFolder());
    shutterSoundEnabled_ = readBool(kShutterSoundEnabled, true);
    shutterSoundName_ = readString(kShutterSoundName).value_or(QStringLiteral("Shutter"));
    shutterVolume_ = readDouble(kShutterVolume, 1.0);
    // An absent, non-string or unrecognised appearance reads as dark; accent, capture view and
    // media filter follow the same pattern with their own defaults.
    appearance_ = appAppearanceFromRaw(readString(kAppearance).value_or(QString())).value_or(AppAppearance::dark);
    accent_ = appAccentFromRaw(readString(kAccent).value_or(QString())).value_or(AppAccent::blue);
    captureView_ = captureViewFromRaw(readString(kCaptureView).value_or(QString())).value_or(CaptureView::centered);
    includeSimulator_ = readBool(kIncludeSimulator, false);
    selectedApp_ = readString(kSelectedApp);
    lastApplication_ = readString(kLastApplication).value_or(QString());
    lastCategory_ = readString(kLastCategory).value_or(QString());
    redactLight_ = readStyle(kRedactLight, defaultRedactLight());
    redactDark_ = readStyle(kRedactDark, defaultRedactDark());
    // Only a raw value that decodes to dark selects dark; anything else, absent or unknown text
    // included, gives light.
    redactPreset_ = redactPresetFromRaw(readString(kRedactPreset).value_or(QString())) == RedactPreset::dark
                        ? RedactPreset::dark
                        : RedactPreset::light;
    // An absent height gives 220 without clamping. A present one is clamped, so a non-numeric
    // value reads as 0 and becomes 150.
    thumbnailHeight_ = store_.contains(kThumbnailHeight) ? clampThumbnailHeight(readDouble(kThumbnailHeight, 0)) : 220;
    mediaFilter_ = mediaFilterFromRaw(readString(kMediaFilter).value_or(QString())).value_or(MediaFilter::all);
    showTranslation_ = readBool(kShowTranslation, false);
    translationLanguage_ = readString(kTranslationLanguage).value_or(QStringLiteral("en"));
}

std::optional<QString> AppSettings::readString(const QString& key) const
{
    const QVariant v = store_.value(key);
    // Numbers are accepted as text, so a stored 42 reads as "42". A bool is not among these types
    // and reads as none.
    switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return v.toString();
    default:
        return std::nullopt;  // absent, or a list, data or other value that is no string
    }
}

bool AppSettings::readBool(const QString& key, bool absent) const
{
    // A present key is converted whatever type it holds; only a missing key gives `absent`.
    return store_.contains(key) ? store_.value(key).toBool() : absent;
}

double AppSettings::readDouble(const QString& key, double absent) const
{
    return store_.contains(key) ? store_.value(key).toDouble() : absent;  // not a number reads as 0
}

RedactStyle AppSettings::readStyle(const QString& key, const RedactStyle& fallback) const
{
    const QVariant v = store_.value(key);
    // Only a byte array is decoded; a style stored as a string or any other type gives the
    // fallback.
    if (v.metaType() != QMetaType::fromType<QByteArray>())
        return fallback;
    try {
        return decodeJson<RedactStyle>(v.toByteArray());
    } catch (const JsonError&) {
        return fallback;  // never a partly decoded style
    }
}

void AppSettings::writeStyle(const QString& key, const RedactStyle& style)
{
    QByteArray json;
    try {
        json = QJsonDocument(encodeValue(style).toObject()).toJson(QJsonDocument::Compact);
    } catch (const JsonError&) {
        return;  // a style that can't be encoded (NaN) is kept in memory only
    }
    // If encoding threw above, the key keeps its earlier bytes while the field already holds the
    // new style, so memory and store differ until a later write succeeds.
    store_.setValue(key, json);
}

void AppSettings::setRootFolderPath(const QString& value)
{
    assign(rootFolderPath_, value, kRootFolderPath, value, &AppSettings::rootFolderPathChanged);
}

void AppSettings::setShutterSoundEnabled(bool value)
{
    assign(shutterSoundEnabled_, value, kShutterSoundEnabled, value, &AppSettings::shutterSoundEnabledChanged);
}

void AppSettings::setShutterSoundName(const QString& value)
{
    assign(shutterSoundName_, value, kShutterSoundName, value, &AppSettings::shutterSoundNameChanged);
}

void AppSettings::setShutterVolume(double value)
{
    assign(shutterVolume_, value, kShutterVolume, value, &AppSettings::shutterVolumeChanged);
}

void AppSettings::setAppearance(AppAppearance value)
{
    assign(appearance_, value, kAppearance, rawValue(value), &AppSettings::appearanceChanged);
}

void AppSettings::setAccent(AppAccent value)
{
    assign(accent_, value, kAccent, rawValue(value), &AppSettings::accentChanged);
}

// Capture view bypasses assign and never writes the store; an unchanged value emits nothing.
void AppSettings::setCaptureView(CaptureView value)
{
    if (value == captureView_)
        return;
    captureView_ = value;
    Q_EMIT captureViewChanged(value);
}

void AppSettings::setIncludeSimulator(bool value)
{
    assign(includeSimulator_, value, kIncludeSimulator, value, &AppSettings::includeSimulatorChanged);
}

void AppSettings::setSelectedApp(const std::optional<QString>& value)
{
    // The store is updated on every call, writing a present value and removing the key for none.
    // The signal fires only on a change, so none after none removes the key again but emits
    // nothing.
    const bool changed = value != selectedApp_;
    selectedApp_ = value;
    if (value)
        store_.setValue(kSelectedApp, *value);
    else
        store_.remove(kSelectedApp);
    if (changed)
        Q_EMIT selectedAppChanged(value);
}

void AppSettings::setPendingScrollFlow(const std::optional<QString>& value)
{
    // Never touches the store, so a pending scroll target does not survive a restart.
    if (value == pendingScrollFlow_)
        return;
    pendingScrollFlow_ = value;
    Q_EMIT pendingScrollFlowChanged(value);
}

void AppSettings::setLastApplication(const QString& value)
{
    assign(lastApplication_, value, kLastApplication, value, &AppSettings::lastApplicationChanged);
}

void AppSettings::setLastCategory(const QString& value)
{
    assign(lastCategory_, value, kLastCategory, value, &AppSettings::lastCategoryChanged);
}

// Shared by both style setters. It stores the JSON even when the style is unchanged and emits the
// preset's own signal on a change. It also emits redactStyleChanged when that preset is the
// selected one, e.g. changing redactDark while light is selected emits only redactDarkChanged.
void AppSettings::setRedactStyleField(RedactStyle& field, const RedactStyle& value, const char* key,
                                      RedactPreset preset, void (AppSettings::*changedSignal)(const RedactStyle&))
{
    const bool changed = value != field;
    field = value;
    writeStyle(QLatin1String(key), value);
    if (!changed)
        return;
    Q_EMIT(this->*changedSignal)(value);
    if (redactPreset_ == preset)
        Q_EMIT redactStyleChanged(value);
}

void AppSettings::setRedactLight(const RedactStyle& value)
{
    // The literal matches kRedactLight, the key the constructor reads back.
    setRedactStyleField(redactLight_, value, "redactLight", RedactPreset::light, &AppSettings::redactLightChanged);
}

void AppSettings::setRedactDark(const RedactStyle& value)
{
    // The literal matches kRedactDark, the key the constructor reads back.
    setRedactStyleField(redactDark_, value, "redactDark", RedactPreset::dark, &AppSettings::redactDarkChanged);
}

void AppSettings::setRedactPreset(RedactPreset value)
{
    // The active style is captured before the switch so redactStyleChanged fires only when the
    // effective style differs. Switching between presets whose styles are equal emits
    // redactPresetChanged alone.
    const RedactStyle before = redactStyle();
    const bool changed = value != redactPreset_;
    redactPreset_ = value;
    // The raw value is stored even when the preset is unchanged.
    store_.setValue(kRedactPreset, rawValue(value));
    if (!changed)
        return;
    Q_EMIT redactPresetChanged(value);
    if (redactStyle() != before)
        Q_EMIT redactStyleChanged(redactStyle());
}

void AppSettings::setThumbnailHeight(double value)
{
    // Stored unclamped: 400 is written and emitted as 400, and reads as 300 only when the next
    // AppSettings is built from the store.
    assign(thumbnailHeight_, value, kThumbnailHeight, value, &AppSettings::thumbnailHeightChanged);
}

void AppSettings::setMediaFilter(MediaFilter value)
{
    assign(mediaFilter_, value, kMediaFilter, rawValue(value), &AppSettings::mediaFilterChanged);
}

void AppSettings::setShowTranslation(bool value)
{
    assign(showTranslation_, value, kShowTranslation, value, &AppSettings::showTranslationChanged);
}

void AppSettings::setTranslationLanguage(const QString& value)
{
    assign(translationLanguage_, value, kTranslationLanguage, value, &AppSettings::translationLanguageChanged);
}

}  // namespace zembra
