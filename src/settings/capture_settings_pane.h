#pragma once

#include <QKeySequence>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QSlider;

namespace zembra {

class AppSettings;

// Global shortcuts, the shutter sound and whether device windows are offered as sources.
class CaptureSettingsPane : public QWidget {
    Q_OBJECT
public:
    // What the pane talks to besides the preferences. A missing action hides its rows.
    struct Services {
        // (id, label) of every sound offered, in order.
        QList<QPair<QString, QString>> soundOptions;
        std::function<void(const QString& name, double volume)> playSound;
        // The named global shortcuts: false when there is no X server to grab keys on.
        bool shortcutsAvailable = false;
        std::function<QKeySequence(const QString& name)> shortcut;
        // Stores and grabs the combination at once; the problem to show beside the recorder,
        // empty when it works.
        std::function<QString(const QString& name, const QKeySequence& keys)> setShortcut;
        // The problem of the name's stored combination as last grabbed; empty when none.
        std::function<QString(const QString& name)> shortcutProblem;
    };

    static inline const QString captureScreen = QStringLiteral("captureScreen");
    static inline const QString toggleVideo = QStringLiteral("toggleVideo");

    static QString shortcutsFooter();
    static QString noDisplayNote();
    static QString deviceWindowsFooter();

    CaptureSettingsPane(AppSettings& settings, Services services, QWidget* parent = nullptr);

    QKeySequenceEdit* recorder(const QString& name) const { return recorders_.at(name); }
    QLabel* problemLine(const QString& name) const { return problems_.at(name); }
    QLabel* shortcutsNote() const { return note_; }
    QCheckBox* soundToggle() const { return soundToggle_; }
    QComboBox* soundPicker() const { return soundPicker_; }
    QSlider* volumeSlider() const { return volume_; }
    QCheckBox* deviceWindowsToggle() const { return deviceWindows_; }

private:
    QWidget* buildRecorder(const QString& name);
    void record(const QString& name, const QKeySequence& keys);
    void showProblem(const QString& name, const QString& problem);
    void refresh();

    AppSettings& settings_;
    Services services_;
    std::map<QString, QKeySequenceEdit*> recorders_;
    std::map<QString, QLabel*> problems_;
    QLabel* note_ = nullptr;
    QCheckBox* soundToggle_ = nullptr;
    QComboBox* soundPicker_ = nullptr;
    QSlider* volume_ = nullptr;
    QCheckBox* deviceWindows_ = nullptr;
};

}  // namespace zembra
