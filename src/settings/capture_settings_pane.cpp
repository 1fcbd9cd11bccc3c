/*
 * Builds a settings page with up to three sections: recorders for the named global shortcuts, the
 * shutter sound with its picker and volume, and whether device windows are offered as capture
 * sources. User edits are written straight into AppSettings. AppSettings' change signals then call
 * refresh, which reloads the sound and source controls with their signals blocked, so a reload
 * never writes back or replays a sound. Shortcut edits go through the Services callbacks instead.
 * The problem text each call returns is shown under that shortcut's recorder, with recorders_ and
 * problems_ keyed by the shortcut name.
 */
#include "settings/capture_settings_pane.h"

#include "capture/capture_keys.h"
#include "capture/capture_wording.h"
#include "settings/settings_section.h"
#include "storage/app_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

namespace zembra {
namespace {

// Slider positions over the volume range 0…1: position 35 stores 0.35, and a stored 0.347 shows as
// lround(34.7) = 35.
constexpr int volumeSteps = 100;

// A small speaker, with sound waves when `loud`, in the secondary text colour.
class Speaker : public QWidget {
public:
    // The loud speaker is 6 pixels wider to leave room for its arcs, whose outer edge reaches x =
    // 15.5.
    Speaker(bool loud, QWidget* parent) : QWidget(parent), loud_(loud) { setFixedSize(loud ? 18 : 12, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::PlaceholderText);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // A box from x 1 to 4 and y 5 to 9, flaring into a cone whose mouth spans y 2 to 12 at x
        // 8.
        const QPolygonF body{{1, 5}, {4, 5}, {8, 2}, {8, 12}, {4, 9}, {1, 9}};
        p.drawPolygon(body);
        if (!loud_)
            return;
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        for (int i = 1; i <= 3; ++i) {
            const qreal r = 2.5 * i;
            // Three arcs of radius 2.5, 5 and 7.5 centred on the cone's mouth at (8, 7); angles
            // are in sixteenths of a degree, so each sweeps from -50° to +50° on the right-hand
            // side.
            p.drawArc(QRectF(8 - r, 7 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
        }
    }

private:
    bool loud_;
};

}  // namespace

QString CaptureSettingsPane::shortcutsFooter()
{
    return QStringLiteral("Shortcuts work even when Zembra is in the background (unset by default to avoid conflicts). "
                          "In the window: ") +
           CaptureKeys::inWindowSentence();
}

QString CaptureSettingsPane::noDisplayNote()
{
    return QStringLiteral("Global shortcuts need an X server (an X11 session or XWayland); none is available, so they "
                          "do nothing here.");
}

QString CaptureSettingsPane::deviceWindowsFooter()
{
    return QStringLiteral(
        "Also offer the windows of emulators and mirroring receivers (emulator, scrcpy, uxplay) as sources, alongside "
        "cameras and capture cards. Only X11 and XWayland windows can be captured. Leave off if you only capture a "
        "device.");
}

CaptureSettingsPane::CaptureSettingsPane(AppSettings& settings, Services services, QWidget* parent)
    : QWidget(parent), settings_(settings), services_(std::move(services))
{
    auto* pane = new QVBoxLayout(this);

    // The shortcut section is built only when both callbacks exist. Otherwise note_ stays null and
    // recorders_ and problems_ stay empty, so recorder() and problemLine() throw std::out_of_range
    // for every name.
    if (services_.setShortcut && services_.shortcut) {
        QFormLayout* shortcuts = addSettingsSection(*pane, this, shortcutsFooter());
        shortcuts->addRow(QStringLiteral("Global shortcut"), buildRecorder(captureScreen));
        shortcuts->addRow(QStringLiteral("Video shortcut"), buildRecorder(toggleVideo));
        note_ = new QLabel(noDisplayNote(), this);
        note_->setObjectName(QStringLiteral("noDisplayNote"));
        note_->setWordWrap(true);
        // The note appears only when no X server is available, the same case in which
        // buildRecorder disables the recorders and Clear buttons.
        note_->setVisible(!services_.shortcutsAvailable);
        shortcuts->addRow(note_);
    }

    QFormLayout* sound = addSettingsSection(*pane, this);
    soundToggle_ = new QCheckBox(this);
    soundToggle_->setObjectName(QStringLiteral("shutterSoundToggle"));
    // Writes the preference only; enabling or disabling the picker and slider waits for refresh,
    // reached through the shutterSoundEnabledChanged connection below.
    connect(soundToggle_, &QCheckBox::toggled, this, [this](bool on) { settings_.setShutterSoundEnabled(on); });
    sound->addRow(QStringLiteral("Shutter sound"), soundToggle_);

    soundPicker_ = new QComboBox(this);
    soundPicker_->setObjectName(QStringLiteral("soundPicker"));
    for (const auto& [id, label] : services_.soundOptions)
        soundPicker_->addItem(label, id);
    // activated fires only on a user's choice, so refresh's setCurrentIndex cannot trigger a
    // preview; the chosen sound is played at the stored volume.
    connect(soundPicker_, &QComboBox::activated, this, [this](int index) {
        const QString name = soundPicker_->itemData(index).toString();
        settings_.setShutterSoundName(name);
        if (services_.playSound)
            services_.playSound(name, settings_.shutterVolume());
    });
    sound->addRow(QStringLiteral("Sound"), soundPicker_);

    auto* volumeRow = new QWidget(this);
    auto* volumeLayout = new QHBoxLayout(volumeRow);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->setSpacing(8);
    volumeLayout->addWidget(new Speaker(false, volumeRow));
    volume_ = new QSlider(Qt::Horizontal, volumeRow);
    volume_->setObjectName(QStringLiteral("volumeSlider"));
    volume_->setRange(0, volumeSteps);
    volume_->setFixedWidth(140);
    // Fires at each step of a drag, storing and previewing the sound at every position; position
    // 50 gives 0.5.
    connect(volume_, &QSlider::valueChanged, this, [this](int position) {
        const double volume = double(position) / volumeSteps;
        settings_.setShutterVolume(volume);
        if (services_.playSound)
            services_.playSound(settings_.shutterSoundName(), volume);
    });
    volumeLayout->addWidget(volume_);
    volumeLayout->addWidget(new Speaker(true, volumeRow));
    volumeLayout->addStretch(1);
    sound->addRow(QStringLiteral("Volume"), volumeRow);

    QFormLayout* sources = addSettingsSection(*pane, this, deviceWindowsFooter());
    deviceWindows_ = new QCheckBox(this);
    deviceWindows_->setObjectName(QStringLiteral("includeDeviceWindowsToggle"));
    // Stored under its old key, so a choice made before keeps working.
    connect(deviceWindows_, &QCheckBox::toggled, this, [this](bool on) { settings_.setIncludeSimulator(on); });
    sources->addRow(CaptureWording::includeDeviceWindows, deviceWindows_);
    pane->addStretch(1);

    // A change to any of these four settings, from this pane or elsewhere, reloads all the sound
    // and source controls.
    connect(&settings_, &AppSettings::shutterSoundEnabledChanged, this, &CaptureSettingsPane::refresh);
    connect(&settings_, &AppSettings::shutterSoundNameChanged, this, &CaptureSettingsPane::refresh);
    connect(&settings_, &AppSettings::shutterVolumeChanged, this, &CaptureSettingsPane::refresh);
    connect(&settings_, &AppSettings::includeSimulatorChanged, this, &CaptureSettingsPane::refresh);
    // Fills the controls from the stored values; until then they show their widget defaults.
    refresh();
}

// Returns a box holding the key recorder, its Clear button and a problem line beneath them, and
// registers the recorder and problem line in the maps under `name`, which also prefixes their
// object names. Needs services_.shortcut to be set, as the constructor checks.
QWidget* CaptureSettingsPane::buildRecorder(const QString& name)
{
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* recorder = new QKeySequenceEdit(services_.shortcut(name), box);
    recorder->setObjectName(name + QStringLiteral("Recorder"));
    recorder->setEnabled(services_.shortcutsAvailable);
    row->addWidget(recorder, 1);
    auto* clear = new QPushButton(QStringLiteral("Clear"), box);
    clear->setObjectName(name + QStringLiteral("Clear"));
    clear->setEnabled(services_.shortcutsAvailable);
    row->addWidget(clear);
    column->addLayout(row);
    auto* problem = new QLabel(box);
    problem->setObjectName(name + QStringLiteral("Problem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->setForegroundRole(QPalette::BrightText);  // the theme's failure colour, light or dark
    column->addWidget(problem);
    recorders_[name] = recorder;
    problems_[name] = problem;

    // The combination is handed to setShortcut once recording finishes, not at every key press.
    connect(recorder, &QKeySequenceEdit::editingFinished, this, [this, name, recorder] {
        record(name, recorder->keySequence());
    });
    // Clear empties the editor and records an empty QKeySequence, which is the combination passed
    // to setShortcut to unset the shortcut.
    connect(clear, &QPushButton::clicked, this, [this, name, recorder] {
        recorder->clear();
        record(name, QKeySequence());
    });
    // Shows the problem last reported for the stored combination; without a shortcutProblem
    // callback, the empty text hides the line.
    showProblem(name, services_.shortcutProblem ? services_.shortcutProblem(name) : QString());
    return box;
}

void CaptureSettingsPane::record(const QString& name, const QKeySequence& keys)
{
    // services_.setShortcut is non-null here because the recorders exist only when it is set.
    showProblem(name, services_.setShortcut(name, keys));
}

void CaptureSettingsPane::showProblem(const QString& name, const QString& problem)
{
    // at() throws for a name that buildRecorder never registered.
    QLabel* line = problems_.at(name);
    line->setText(problem);
    line->setVisible(!problem.isEmpty());
}

void CaptureSettingsPane::refresh()
{
    const bool enabled = settings_.shutterSoundEnabled();
    {
        // Each blocker lives only in its own scope, so the control is set without its handler
        // writing the value back or playing a sound.
        const QSignalBlocker quiet(soundToggle_);
        soundToggle_->setChecked(enabled);
    }
    {
        const QSignalBlocker quiet(soundPicker_);
        // findData gives -1 when the stored name is not among soundOptions, which leaves the
        // picker with no current item.
        soundPicker_->setCurrentIndex(soundPicker_->findData(settings_.shutterSoundName()));
    }
    {
        const QSignalBlocker quiet(volume_);
        // Out-of-range stored volumes are clamped first: 1.2 shows as 100, and 0.347 as
        // lround(34.7) = 35.
        volume_->setValue(int(std::lround(std::clamp(settings_.shutterVolume(), 0.0, 1.0) * volumeSteps)));
    }
    {
        const QSignalBlocker quiet(deviceWindows_);
        deviceWindows_->setChecked(settings_.includeSimulator());
    }
    // The picker and volume are usable only while the shutter sound is on.
    soundPicker_->setEnabled(enabled);
    volume_->setEnabled(enabled);
}

}  // namespace zembra
