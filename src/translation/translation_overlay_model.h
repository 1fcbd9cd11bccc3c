#pragma once

#include "models/norm_rect.h"
#include "ocr/recognised_text.h"
#include "ocr/text_line.h"

#include <QFuture>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

class TranslationService;
class TranslationSession;

// The state behind the translation overlay of one still: loads or recognises the screen's lines,
// tells their language, and translates the line under the pointer one request at a time,
// handing the lines back in batches for storage. Main thread only.
class TranslationOverlayModel : public QObject {
    Q_OBJECT
public:
    // Lines travel with the identity of the pixels they were read from, and go back with it.
    using LoadLines = std::function<std::optional<RecognisedText>()>;
    using SaveLines = std::function<void(const RecognisedText&)>;
    using Recognize = std::function<QFuture<std::optional<RecognisedText>>(const QString& path)>;

    struct Timing {
        std::chrono::milliseconds turn{80};
        std::chrono::milliseconds backOff{1000};
    };

    // Source language (absent: told per text) and target of a serve loop.
    struct Config {
        std::optional<QString> source;
        QString target;
        bool operator==(const Config&) const = default;
    };

    TranslationOverlayModel(TranslationService& service, Recognize recognize, QObject* parent = nullptr);
    TranslationOverlayModel(TranslationService& service, Recognize recognize, Timing timing, QObject* parent = nullptr);
    // Ends the loop, handing unsaved translations to the screen's save.
    ~TranslationOverlayModel() override;

    // A new screen or language rescans; pending translations of the previous one are stored first.
    void setScreen(const QString& path, LoadLines loadLines, SaveLines saveLines);
    void setLanguage(const QString& language);
    // The screen file was rewritten: the lines held and translations not yet stored are of
    // the old pixels. They are dropped unstored and the screen is read again.
    void pixelsChanged();
    void setFrame(const QRectF& frame);
    void setBlurZones(const std::vector<NormRect>& zones);
    void setHoverPoint(const std::optional<QPointF>& point);
    void setRevealAll(bool reveal);

    const QString& path() const { return path_; }
    const QString& language() const { return language_; }
    const QRectF& frame() const { return frame_; }
    const std::vector<NormRect>& blurZones() const { return blurZones_; }
    const std::vector<TextLine>& lines() const { return lines_; }
    // The file the lines were read from; absent while there are none.
    const std::optional<FileIdentity>& pixels() const { return pixels_; }
    const std::optional<Config>& config() const { return config_; }
    const std::optional<QString>& status() const { return status_; }
    std::optional<int> inFlight() const { return inFlight_; }
    bool unsaved() const { return unsaved_; }
    std::optional<int> wantedIndex() const { return wantedIndex_; }
    int generation() const { return generation_; }
    bool revealAll() const { return revealAll_; }
    const std::optional<QString>& downloadPair() const { return downloadPair_; }

    // The line's rectangle in the frame's space, grown for pointing and outlining.
    QRectF lineRect(int index) const;
    // The first pointable line under the pointer.
    std::optional<int> hoveredIndex() const;
    // The hovered line when it has no translation into the language yet.
    std::optional<int> hoverRequest() const;
    // The text of the note at the bottom of the image.
    std::optional<QString> note() const;
    // Positions of the lines outlined while Shift is held (none otherwise).
    std::vector<int> revealedZones() const;
    // The translation to show in a bubble for the hovered line.
    std::optional<QString> hoveredTranslation() const;

    // Hands the lines to the screen's save when translations were added since the last one.
    void flush();

Q_SIGNALS:
    void changed();

private:
    void scan();
    void finishScan(int generation, std::optional<RecognisedText> candidates);
    void store();
    void startServe();
    void beginLoop(int loopId);
    void loopHead(int loopId, int generation);
    void endLoop(int loopId);
    void wait(std::chrono::milliseconds delay, int loopId, int generation);
    void follow();

    TranslationService& service_;
    Recognize recognize_;
    Timing timing_;

    QString path_;
    QString language_;
    LoadLines loadLines_;
    SaveLines saveLines_;
    QRectF frame_;
    std::vector<NormRect> blurZones_;
    std::optional<QPointF> hoverPoint_;

    std::vector<TextLine> lines_;
    std::optional<FileIdentity> pixels_;
    std::optional<Config> config_;
    std::optional<QString> status_;
    std::optional<int> inFlight_;
    bool unsaved_ = false;
    std::optional<int> wantedIndex_;
    int generation_ = 0;
    bool revealAll_ = false;
    std::optional<QString> downloadPair_;

    bool started_ = false;
    int loopId_ = 0;  // moves on whenever a loop is cancelled
    bool loopRunning_ = false;
    std::unique_ptr<TranslationSession> session_;
};

}  // namespace zembra
