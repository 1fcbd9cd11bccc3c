/*
 * Drives the translation overlay of one screen. setScreen, setLanguage and pixelsChanged start a
 * scan, which takes stored lines from loadLines or else runs recognize in the background.
 * finishScan checks the source language and the service's support, then startServe opens a
 * session. The serve loop translates the wanted line one request at a time, waiting timing_.turn
 * when idle and timing_.backOff after a failure. generation_ drops results of superseded scans and
 * loopId_ drops callbacks of ended loops. New translations set unsaved_, and flush or an idle turn
 * hands the lines with their pixel identity to saveLines.
 */
#include "translation/translation_overlay_model.h"

#include "platform/apertium_catalog.h"
#include "platform/language_tags.h"
#include "platform/translation_service.h"
#include "translation/translation_box_style.h"
#include "translation/translation_languages.h"

#include <QFutureWatcher>
#include <QTimer>

namespace zembra {

namespace Style = TranslationBoxStyle;

TranslationOverlayModel::TranslationOverlayModel(TranslationService& service, Recognize recognize, QObject* parent)
    : TranslationOverlayModel(service, std::move(recognize), Timing{}, parent)
{
}

TranslationOverlayModel::TranslationOverlayModel(TranslationService& service, Recognize recognize, Timing timing,
                                                 QObject* parent)
    : QObject(parent), service_(service), recognize_(std::move(recognize)), timing_(timing)
{
}

TranslationOverlayModel::~TranslationOverlayModel()
{
    // endLoop flushes only while a loop runs; the explicit flush covers unsaved translations when
    // none does.
    endLoop(loopId_);
    flush();
}

void TranslationOverlayModel::setScreen(const QString& path, LoadLines loadLines, SaveLines saveLines)
{
    // Whatever the previous screen gathered goes to that screen's save, before it is replaced.
    flush();
    // On the first call a scan is due even for an unchanged path; later calls with the same path
    // only swap the load and save callbacks.
    const bool keyChanged = !started_ || path != path_;
    path_ = path;
    loadLines_ = std::move(loadLines);
    saveLines_ = std::move(saveLines);
    // Without a language nothing is scanned yet; setLanguage starts the scan once a path is known.
    if (keyChanged && !language_.isEmpty())
        scan();
}

void TranslationOverlayModel::setLanguage(const QString& language)
{
    // Before the first scan, even a repeated language goes on to scan.
    if (started_ && language == language_)
        return;
    language_ = language;
    if (!path_.isEmpty())
        scan();
}

void TranslationOverlayModel::pixelsChanged()
{
    // Clearing unsaved_ first makes the flush inside scan store nothing, so translations of the
    // old pixels are dropped.
    unsaved_ = false;
    if (started_ && !path_.isEmpty() && !language_.isEmpty())
        scan();
}

void TranslationOverlayModel::setFrame(const QRectF& frame)
{
    if (frame == frame_)
        return;
    frame_ = frame;
    follow();
}

void TranslationOverlayModel::setBlurZones(const std::vector<NormRect>& zones)
{
    if (zones == blurZones_)
        return;
    blurZones_ = zones;
    follow();
}

void TranslationOverlayModel::setHoverPoint(const std::optional<QPointF>& point)
{
    if (point == hoverPoint_)
        return;
    hoverPoint_ = point;
    follow();
}

void TranslationOverlayModel::setRevealAll(bool reveal)
{
    if (reveal == revealAll_)
        return;
    revealAll_ = reveal;
    Q_EMIT changed();
}

QRectF TranslationOverlayModel::lineRect(int index) const
{
    // The box is normalised to the frame. With frame (10, 20, 200×100) and box x 0.5, width 0.25,
    // the rect spans x 110 to 160, then grows by 2 on each side horizontally and 5 vertically,
    // giving 108 to 162.
    const NormRect& box = lines_.at(size_t(index)).box;
    const QRectF rect(frame_.x() + box.x * frame_.width(), frame_.y() + box.y * frame_.height(),
                      box.width * frame_.width(), box.height * frame_.height());
    return rect.adjusted(-2, -5, 2, 5);
}

std::optional<int> TranslationOverlayModel::hoveredIndex() const
{
    // An empty frame cannot map the pointer onto any line.
    if (!hoverPoint_ || frame_.width() <= 0 || frame_.height() <= 0 || lines_.empty())
        return std::nullopt;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const QRectF rect = lineRect(int(i));
        // Edges count as inside, as in a closed rectangle.
        const bool inside = hoverPoint_->x() >= rect.left() && hoverPoint_->x() <= rect.right()
            && hoverPoint_->y() >= rect.top() && hoverPoint_->y() <= rect.bottom();
        // Where grown rects overlap, the first line in order wins; lines that Style does not deem
        // pointable against the blur zones are skipped.
        if (inside && Style::isPointable(lines_[i], blurZones_))
            return int(i);
    }
    return std::nullopt;
}

std::optional<int> TranslationOverlayModel::hoverRequest() const
{
    const std::optional<int> index = hoveredIndex();
    if (!index)
        return std::nullopt;
    const auto& translations = lines_[size_t(*index)].translations;
    // A line already translated into the current language is not requested again, so the loop asks
    // only for missing translations.
    if (translations && translations->count(language_))
        return std::nullopt;
    return index;
}

std::optional<QString> TranslationOverlayModel::note() const
{
    // A status message takes precedence; the pointing hint shows only when there are lines and
    // none has a translation into the language yet.
    if (status_)
        return status_;
    if (lines_.empty())
        return std::nullopt;
    for (const TextLine& line : lines_)
        if (line.translations && line.translations->count(language_))
            return std::nullopt;
    return QStringLiteral("Point at text to translate it");
}

std::vector<int> TranslationOverlayModel::revealedZones() const
{
    return revealAll_ ? Style::zones(lines_, blurZones_) : std::vector<int>{};
}

std::optional<QString> TranslationOverlayModel::hoveredTranslation() const
{
    const std::optional<int> index = hoveredIndex();
    return index ? Style::paintable(lines_[size_t(*index)], language_) : std::nullopt;
}

void TranslationOverlayModel::flush()
{
    if (!unsaved_)
        return;
    unsaved_ = false;
    store();
}

void TranslationOverlayModel::store()
{
    // Nothing is saved until lines have come with a pixel identity, which scan resets and
    // finishScan sets.
    if (saveLines_ && pixels_)
        saveLines_(RecognisedText{*pixels_, lines_});
}

void TranslationOverlayModel::follow()
{
    // Recomputed on every pointer, frame, zone or line change, so the loop's next turn picks up
    // the current wish.
    wantedIndex_ = hoverRequest();
    Q_EMIT changed();
}

void TranslationOverlayModel::scan()
{
    // Translations that arrived within the last turn are stored before the lines go.
    flush();
    started_ = true;
    lines_.clear();
    pixels_.reset();
    status_.reset();
    inFlight_.reset();
    unsaved_ = false;
    // Every scan gets a new generation, so a recognition or translation begun for earlier lines
    // sees a mismatch and is dropped.
    const int generation = ++generation_;
    follow();

    std::optional<RecognisedText> candidates = loadLines_ ? loadLines_() : std::nullopt;
    // Stored lines skip recognition; with no recognizer, an absent result goes straight to
    // finishScan, which reports no text.
    if (candidates || !recognize_) {
        finishScan(generation, std::move(candidates));
        return;
    }
    auto* watcher = new QFutureWatcher<std::optional<RecognisedText>>(this);
    // The watcher is a child of the model and deletes itself after delivering; finishScan rejects
    // the result if another scan has started meanwhile.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A cancelled future or one without a result counts as no text recognised.
        finishScan(generation, watcher->future().isValid() && watcher->future().resultCount() > 0
                                   ? watcher->result()
                                   : std::nullopt);
    });
    watcher->setFuture(recognize_(path_));
}

void TranslationOverlayModel::finishScan(int generation, std::optional<RecognisedText> candidates)
{
    // Results of a superseded scan are ignored.
    if (generation != generation_)
        return;
    if (!candidates || candidates->lines.empty()) {
        status_ = QStringLiteral("No text recognized on this screen");
        follow();
        return;
    }
    lines_ = std::move(candidates->lines);
    pixels_ = candidates->identity;
    follow();
    // When every line is already translated into the language or not translatable, no session or
    // loop is started.
    const bool needsTranslation = std::any_of(lines_.begin(), lines_.end(), [this](const TextLine& line) {
        return !(line.translations && line.translations->count(language_)) && Style::isTranslatable(line);
    });
    if (!needsTranslation)
        return;

    const Style::Source source = Style::source(lines_, language_);
    if (source.kind == Style::Source::Kind::matchesTarget) {
        status_ = QStringLiteral("Already in ") + LanguageTags::ownName(language_);
        Q_EMIT changed();
        return;
    }
    std::optional<QString> sourceCode;
    // For the other source kinds sourceCode stays absent, so the session is made without a fixed
    // source language.
    if (source.kind == Style::Source::Kind::language)
        sourceCode = source.code;
    downloadPair_.reset();
    if (sourceCode) {
        const QString minimal = LanguageTags::minimal(*sourceCode);
        // The service is asked with the full source code, while names shown to the user use the
        // minimal one.
        switch (service_.status(*sourceCode, language_)) {
        case TranslationAvailability::unsupported:
            status_ = LanguageTags::ownName(minimal) + QStringLiteral(" can't be translated into ")
                + LanguageTags::ownName(language_) + QStringLiteral(" on this computer");
            Q_EMIT changed();
            return;
        case TranslationAvailability::supported:
            // Supported but not installed: the pair is named for the download status and
            // startServe prepares it first.
            downloadPair_ = TranslationLanguages::pairName(minimal, language_);
            break;
        case TranslationAvailability::installed:
            break;
        }
    }
    // A new configuration, or the same one invalidated: either way a fresh loop and session.
    config_ = Config{sourceCode, language_};
    startServe();
}

void TranslationOverlayModel::startServe()
{
    // Any previous loop is ended (and flushed) before the id moves on, so callbacks of the old
    // session are ignored.
    endLoop(loopId_);
    const int loopId = ++loopId_;
    session_ = service_.makeSession(config_->source, config_->target);
    loopRunning_ = true;
    if (!downloadPair_) {
        beginLoop(loopId);
        return;
    }
    const QString pair = *downloadPair_;
    // The status reads "Downloading X and Y…" until prepare reports back.
    status_ = QStringLiteral("Downloading ") + pair + QChar(0x2026);
    Q_EMIT changed();
    session_->prepare([this, loopId, pair](const std::optional<QString>& failure) {
        // A later startServe or endLoop has moved loopId_, so the outcome of an old preparation is
        // ignored.
        if (loopId != loopId_)
            return;
        if (failure) {
            // No loop and no flush: the next scan tries again.
            status_ = pair + QStringLiteral(" aren't downloaded yet — ") + *failure;
            loopRunning_ = false;
            Q_EMIT changed();
            return;
        }
        downloadPair_.reset();
        status_.reset();
        Q_EMIT changed();
        beginLoop(loopId);
    });
}

void TranslationOverlayModel::beginLoop(int loopId)
{
    loopHead(loopId, generation_);
}

void TranslationOverlayModel::loopHead(int loopId, int generation)
{
    // Callbacks and timers of ended loops stop here, which is how an ended loop's chain of waits
    // dies out.
    if (loopId != loopId_ || !loopRunning_)
        return;
    // A new scan replaced the lines: this loop ends and flushes what it gathered.
    if (generation != generation_) {
        endLoop(loopId);
        return;
    }
    // wantedIndex_ is checked against the current lines before use.
    if (wantedIndex_ && *wantedIndex_ >= 0 && size_t(*wantedIndex_) < lines_.size()) {
        const int index = *wantedIndex_;
        // inFlight_ marks the requested line while its translation runs.
        inFlight_ = index;
        Q_EMIT changed();
        session_->translate(lines_[size_t(index)].text,
                            [this, loopId, generation, index](const TranslationResult& result) {
                                if (loopId != loopId_ || !loopRunning_)
                                    return;
                                if (result.text) {
                                    if (generation != generation_ || size_t(index) >= lines_.size()) {
                                        endLoop(loopId);
                                        return;
                                    }
                                    inFlight_.reset();
                                    status_.reset();
                                    // After storing, follow recomputes wantedIndex_; hoverRequest
                                    // now skips this line, so the next turn idles unless the
                                    // pointer moved.
                                    lines_[size_t(index)].setTranslation(*result.text, language_);
                                    unsaved_ = true;
                                    follow();
                                    loopHead(loopId, generation);
                                    return;
                                }
                                inFlight_.reset();
                                // A cancelled request ends the loop; any other failure shows its
                                // text and retries after the back-off.
                                if (result.cancelled) {
                                    endLoop(loopId);
                                    return;
                                }
                                status_ = QStringLiteral("Translation unavailable — ") + result.failure;
                                Q_EMIT changed();
                                wait(timing_.backOff, loopId, generation);
                            });
        return;
    }
    // Idle turns store the lines, so translations reach the save in batches rather than one call
    // per line.
    if (unsaved_) {
        unsaved_ = false;
        store();
    }
    wait(timing_.turn, loopId, generation);
}

void TranslationOverlayModel::wait(std::chrono::milliseconds delay, int loopId, int generation)
{
    // With the model as context, the timer does not fire once the model is destroyed.
    QTimer::singleShot(delay, this, [this, loopId, generation] { loopHead(loopId, generation); });
}

void TranslationOverlayModel::endLoop(int loopId)
{
    // Stale ids are ignored, so each loop ends at most once.
    if (loopId != loopId_ || !loopRunning_)
        return;
    loopRunning_ = false;
    // Moving the id makes pending callbacks of this loop return without effect.
    ++loopId_;
    if (inFlight_) {
        inFlight_.reset();
        Q_EMIT changed();
    }
    flush();
}

}  // namespace zembra
