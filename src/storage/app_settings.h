/*
 * Declares AppSettings, a QObject whose property list gives each preference a getter, a setter and
 * a change signal, all backed by a QSettings reference held for the object's life. redactStyle is
 * the one property without a setter: it follows redactPreset and the two preset styles. Reading is
 * split across readString, readBool, readDouble and readStyle, and writing across assign,
 * writeStyle and setRedactStyleField. Most field initialisers match the defaults the constructor
 * falls back to when a key is absent.
 */
#pragma once

#include "design/app_accent.h"
#include "design/app_appearance.h"
#include "design/capture_view.h"
#include "models/media_filter.h"
#include "redaction/redact_preset.h"
#include "redaction/redact_style.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <optional>

namespace zembra {

// Every user preference and remembered choice, each kept under a settings key equal to its
// property name. Reading never writes: absent keys stay absent and out-of-range values are
// read clamped but left as stored. Assigning writes the key at once, even an unchanged value;
// the change signal fires only when the value differs.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString rootFolderPath READ rootFolderPath WRITE setRootFolderPath NOTIFY rootFolderPathChanged)
    Q_PROPERTY(bool shutterSoundEnabled READ shutterSoundEnabled WRITE setShutterSoundEnabled NOTIFY
                   shutterSoundEnabledChanged)
    Q_PROPERTY(QString shutterSoundName READ shutterSoundName WRITE setShutterSoundName NOTIFY shutterSoundNameChanged)
    Q_PROPERTY(double shutterVolume READ shutterVolume WRITE setShutterVolume NOTIFY shutterVolumeChanged)
    Q_PROPERTY(zembra::AppAppearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(zembra::AppAccent accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(zembra::CaptureView captureView READ captureView WRITE setCaptureView NOTIFY captureViewChanged)
    Q_PROPERTY(bool includeSimulator READ includeSimulator WRITE setIncludeSimulator NOTIFY includeSimulatorChanged)
    Q_PROPERTY(std::optional<QString> selectedApp READ selectedApp WRITE setSelectedApp NOTIFY selectedAppChanged)
    Q_PROPERTY(std::optional<QString> pendingScrollFlow READ pendingScrollFlow WRITE setPendingScrollFlow NOTIFY
                   pendingScrollFlowChanged)
    Q_PROPERTY(QString lastApplication READ lastApplication WRITE setLastApplication NOTIFY lastApplicationChanged)
    Q_PROPERTY(QString lastCategory READ lastCategory WRITE setLastCategory NOTIFY lastCategoryChanged)
    Q_PROPERTY(zembra::RedactStyle redactLight READ redactLight WRITE setRedactLight NOTIFY redactLightChanged)
    Q_PROPERTY(zembra::RedactStyle redactDark READ redactDark WRITE setRedactDark NOTIFY redactDarkChanged)
    Q_PROPERTY(zembra::RedactPreset redactPreset READ redactPreset WRITE setRedactPreset NOTIFY redactPresetChanged)
    Q_PROPERTY(zembra::RedactStyle redactStyle READ redactStyle NOTIFY redactStyleChanged)
    Q_PROPERTY(double thumbnailHeight READ thumbnailHeight WRITE setThumbnailHeight NOTIFY thumbnailHeightChanged)
    Q_PROPERTY(zembra::MediaFilter mediaFilter READ mediaFilter WRITE setMediaFilter NOTIFY mediaFilterChanged)
    Q_PROPERTY(bool showTranslation READ showTranslation WRITE setShowTranslation NOTIFY showTranslationChanged)
    Q_PROPERTY(QString translationLanguage READ translationLanguage WRITE setTranslationLanguage NOTIFY
                   translationLanguageChanged)

public:
    // Loaded heights are clamped to this range; setThumbnailHeight itself accepts any value.
    static constexpr double minThumbnailHeight = 150;
    static constexpr double maxThumbnailHeight = 300;

    // Reads every key of `store`, which must outlive this object; writes nothing.
    explicit AppSettings(QSettings& store, QObject* parent = nullptr);

    // These are used both as field initialisers and as the fallback when a stored style is absent,
    // not a byte array, or fails to decode.
    static RedactStyle defaultRedactLight() { return RedactStyle{1, 1, 1, 0.35, 50}; }
    static RedactStyle defaultRedactDark() { return RedactStyle{0, 0, 0, 0.35, 50}; }

    // Returns the same store that every persisted property writes to.
    QSettings& store() const { return store_; }

    QString rootFolderPath() const { return rootFolderPath_; }
    // Assigning this emits rootFolderPathChanged on a change, and the storage pane refreshes its
    // path line from that signal.
    void setRootFolderPath(const QString& value);
    bool shutterSoundEnabled() const { return shutterSoundEnabled_; }
    void setShutterSoundEnabled(bool value);
    QString shutterSoundName() const { return shutterSoundName_; }
    void setShutterSoundName(const QString& value);
    double shutterVolume() const { return shutterVolume_; }
    void setShutterVolume(double value);
    AppAppearance appearance() const { return appearance_; }
    void setAppearance(AppAppearance value);
    AppAccent accent() const { return accent_; }
    void setAccent(AppAccent value);
    // Read at start, kept in memory, never written back.
    CaptureView captureView() const { return captureView_; }
    void setCaptureView(CaptureView value);
    bool includeSimulator() const { return includeSimulator_; }
    void setIncludeSimulator(bool value);
    // None removes the key.
    std::optional<QString> selectedApp() const { return selectedApp_; }
    void setSelectedApp(const std::optional<QString>& value);
    // Memory only: the folder of a flow the gallery scrolls to once it is shown.
    std::optional<QString> pendingScrollFlow() const { return pendingScrollFlow_; }
    void setPendingScrollFlow(const std::optional<QString>& value);
    QString lastApplication() const { return lastApplication_; }
    void setLastApplication(const QString& value);
    QString lastCategory() const { return lastCategory_; }
    void setLastCategory(const QString& value);
    RedactStyle redactLight() const { return redactLight_; }
    // Stored as compact JSON; also emits redactStyleChanged when light is the selected preset.
    void setRedactLight(const RedactStyle& value);
    RedactStyle redactDark() const { return redactDark_; }
    // Stored as compact JSON; also emits redactStyleChanged when dark is the selected preset.
    void setRedactDark(const RedactStyle& value);
    RedactPreset redactPreset() const { return redactPreset_; }
    // Also emits redactStyleChanged when the switch changes the effective style.
    void setRedactPreset(RedactPreset value);
    // The style of the selected preset.
    RedactStyle redactStyle() const { return redactPreset_ == RedactPreset::light ? redactLight_ : redactDark_; }
    // Clamped when loaded, but after a setThumbnailHeight call it returns exactly the value set,
    // unclamped.
    double thumbnailHeight() const { return thumbnailHeight_; }
    // Stored as given; only reading clamps.
    void setThumbnailHeight(double value);
    MediaFilter mediaFilter() const { return mediaFilter_; }
    void setMediaFilter(MediaFilter value);
    bool showTranslation() const { return showTranslation_; }
    void setShowTranslation(bool value);
    QString translationLanguage() const { return translationLanguage_; }
    void setTranslationLanguage(const QString& value);

Q_SIGNALS:
    // Each signal carries the new value and fires after the field is updated, so a slot that reads
    // the getter sees the same value. The constructor emits none of them.
    void rootFolderPathChanged(const QString& value);
    void shutterSoundEnabledChanged(bool value);
    void shutterSoundNameChanged(const QString& value);
    void shutterVolumeChanged(double value);
    void appearanceChanged(zembra::AppAppearance value);
    void accentChanged(zembra::AppAccent value);
    void captureViewChanged(zembra::CaptureView value);
    void includeSimulatorChanged(bool value);
    void selectedAppChanged(const std::optional<QString>& value);
    void pendingScrollFlowChanged(const std::optional<QString>& value);
    void lastApplicationChanged(const QString& value);
    void lastCategoryChanged(const QString& value);
    void redactLightChanged(const zembra::RedactStyle& value);
    void redactDarkChanged(const zembra::RedactStyle& value);
    void redactPresetChanged(zembra::RedactPreset value);
    // Emitted by setRedactLight, setRedactDark and setRedactPreset whenever the selected preset's
    // effective style changes.
    void redactStyleChanged(const zembra::RedactStyle& value);
    void thumbnailHeightChanged(double value);
    void mediaFilterChanged(zembra::MediaFilter value);
    void showTranslationChanged(bool value);
    void translationLanguageChanged(const QString& value);

private:
    // Stores `stored` under `key` on every assignment; tells observers only of a change.
    template <class T, class Signal>
    void assign(T& field, const T& value, const QString& key, const QVariant& stored, Signal signal)
    {
        // Compared with T's operator!= before assignment. For a double, NaN compares unequal to
        // everything, so setting NaN emits on every call.
        const bool changed = value != field;
        field = value;
        // The stored variant may differ from T: enums are written as rawValue strings, which the
        // constructor decodes with the matching FromRaw function.
        store_.setValue(key, stored);
        if (changed)
            Q_EMIT(this->*signal)(value);
    }

    // Accepts strings and numbers and gives none for anything else, so each caller applies its own
    // default.
    std::optional<QString> readString(const QString& key) const;
    bool readBool(const QString& key, bool absent) const;
    double readDouble(const QString& key, double absent) const;
    RedactStyle readStyle(const QString& key, const RedactStyle& fallback) const;
    void writeStyle(const QString& key, const RedactStyle& style);
    // Takes the field by reference and the signal as a member pointer so one body serves both the
    // light and the dark preset.
    void setRedactStyleField(RedactStyle& field, const RedactStyle& value, const char* key, RedactPreset preset,
                             void (AppSettings::*changedSignal)(const RedactStyle&));

    // Shared by every setter. Nothing in this class calls sync, so writes reach disk whenever
    // QSettings itself flushes them.
    QSettings& store_;
    QString rootFolderPath_;
    // These initialisers are overwritten in the constructor, which applies the same values when a
    // key is absent.
    bool shutterSoundEnabled_ = true;
    QString shutterSoundName_;
    double shutterVolume_ = 1.0;
    AppAppearance appearance_ = AppAppearance::dark;
    AppAccent accent_ = AppAccent::blue;
    CaptureView captureView_ = CaptureView::centered;
    bool includeSimulator_ = false;
    std::optional<QString> selectedApp_;
    // Has no settings key at all; it exists only in memory.
    std::optional<QString> pendingScrollFlow_;
    QString lastApplication_;
    QString lastCategory_;
    RedactStyle redactLight_ = defaultRedactLight();
    RedactStyle redactDark_ = defaultRedactDark();
    // Light is also what the constructor gives when the stored preset is absent or unknown.
    RedactPreset redactPreset_ = RedactPreset::light;
    double thumbnailHeight_ = 220;
    MediaFilter mediaFilter_ = MediaFilter::all;
    bool showTranslation_ = false;
    // Starts empty, but the constructor sets it to "en" when the key is absent; rootFolderPath_
    // likewise gets the default library folder.
    QString translationLanguage_;
};

}  // namespace zembra
