#pragma once

#include "platform/presentation_clock.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAudioSink;
class QBuffer;

namespace zembra {

// Plays one QuickTime clip (or its sound alone, when it has no picture track). A decode thread of its own opens the file, shows each frame at
// its time on a presentation clock that runs from play to pause, and seeks exactly: back to
// the key frame, then decoding forward to the frame shown at the time asked for. Frames are
// turned as the track's display matrix says and pass the composition before they are shown.
// The clip's sound goes to the default audio output when there is one (silent otherwise), and
// then the clock follows what the output has played.
// Main thread only; the composition alone runs on the decode thread.
class ClipPlayer final : public QObject {
    Q_OBJECT
public:
    // Applied to every frame as shown, which is `scale` times the clip's size (see
    // setDisplaySize); a null answer shows the frame unchanged.
    using Composition = std::function<QImage(QImage frame, double scale)>;
    struct Info {
        QSize size;  // as shown, after the display turn; empty for a clip of sound alone
        double duration = 0;
        bool hasAudio = false;
        bool hasPicture = true;  // false: sound alone, no frame is ever shown
    };

    explicit ClipPlayer(const QString& path, QObject* parent = nullptr);
    ~ClipPlayer() override;

    const QString& path() const { return path_; }
    // Known once opened() was sent.
    const std::optional<Info>& info() const { return info_; }
    bool isPlaying() const { return playing_; }
    // The presentation clock in seconds: moving while playing, else where a seek or pause left it.
    double currentTime() const;
    // The frame shown (composed) and its time; null until the first one is decoded.
    const QImage& frame() const { return frame_; }
    double frameTime() const { return frameTime_; }
    // How many compositions were installed; frames composed under an older one are dropped.
    quint64 compositionGeneration() const { return compositionGeneration_; }

    void play();
    void pause();
    // Shows the frame at `seconds` (limited to the clip); playing goes on from there.
    void seek(double seconds);
    // Frames are composed through it from now on; a paused frame is composed again at once.
    void setComposition(std::shared_ptr<const Composition> composition);
    // The pixels the frames are shown in: frames are shrunk to it (never enlarged) before they
    // are composed, so no work is spent on pixels the screen can't show. Empty: the clip's size.
    // A paused frame is made again at once at the new size.
    void setDisplaySize(QSize pixels);
    // How often timeObserved() is sent while playing.
    void setObserverInterval(std::chrono::milliseconds interval);
    // Test hook: a sound output in place of the audio device's, started anew (its position
    // from 0) at every play and seek; the clock follows it as it would the device.
    void setSoundOutput(std::function<PresentationClock::SoundPosition()> output);

Q_SIGNALS:
    void opened();
    // The file can't be played; `missing` when it isn't there.
    void failed(bool missing);
    void frameShown();
    // The periodic time observer: while playing, after each seek and when playback stops.
    void timeObserved(double seconds);

private:
    struct Shared;
    static void decodeLoop(const std::shared_ptr<Shared>& s, const QString& path);
    // The clip's sound, decoded whole off the decode thread, reaches takeAudio.
    static void decodeSound(const std::shared_ptr<Shared>& s, const QString& path);
    void takeInfo(Info info);
    void takeFrame(QImage image, double time, quint64 seekSerial, quint64 composition);
    void takeAudio(QByteArray pcm);
    void observe();
    void startAudio();
    void stopAudio();
    // Draws the clock to the sound output's position while the sound plays.
    void followSound();
    void setPlaying(bool on);

    QString path_;
    std::shared_ptr<Shared> shared_;
    std::optional<Info> info_;
    bool playing_ = false;
    double position_ = 0;  // the clock while paused, where it started while playing
    PresentationClock clock_;
    quint64 seekSerial_ = 0;
    quint64 compositionGeneration_ = 0;
    QImage frame_;
    double frameTime_ = 0;
    QTimer observer_;
    QTimer soundSync_;
    QByteArray pcm_;
    std::unique_ptr<QBuffer> audioBuffer_;
    std::unique_ptr<QAudioSink> audio_;
    std::function<PresentationClock::SoundPosition()> soundOutput_;
};

}  // namespace zembra
