// Saving, reverting, moving between screens and closing.
#include "editor/screen_editor.h"

#include "editor/edit_signature.h"
#include "redaction/still_edit_error.h"
#include "redaction/still_edits.h"
#include "storage/app_settings.h"
#include "storage/thumbnail_cache.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>

namespace zembra {

namespace {

QString couldntSave(const QString& reason)
{
    return QStringLiteral("Couldn't save: ") + reason;
}

// Calls `done` on the main thread with the future's answer: its value, or false and the
// text of the error it holds (empty when it holds none).
void whenFinished(QObject* context, QFuture<bool> future, std::function<void(bool ok, QString reason)> done)
{
    // The watcher is owned by context, so it goes away with it, and it deletes itself once it has
    // reported.
    auto* watcher = new QFutureWatcher<bool>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        QFuture<bool> f = watcher->future();
        bool ok = false;
        QString reason;
        try {
            // Rethrows the error the future holds.
            f.waitForFinished();
            // A future that finished without a result, such as a cancelled one, counts as false
            // with an empty reason.
            ok = f.resultCount() > 0 && f.result();
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        done(ok, reason);
    });
    watcher->setFuture(future);
}

}  // namespace

// Allowed whenever anything is drawn, even if already saved, or when removals are still unsaved.
bool ScreenEditor::saveEnabled() const
{
    return !working_ && (!shapes_.empty() || !patches_.empty() || hasUnsavedChanges());
}

// Clips go to saveVideo, which does its own busy check. `then` runs only once a save succeeds or
// nothing needs saving.
void ScreenEditor::save(std::function<void()> then)
{
    if (isClip()) {
        saveVideo(std::move(then));
        return;
    }
    if (working_)
        return;
    const auto done = [then] {
        if (then)
            then();
    };
    // Nothing drawn: only a store that still holds removed zones has anything to do.
    if (shapes_.empty() && patches_.empty() && !(host_.persist && hasUnsavedChanges())) {
        done();
        return;
    }
    const QString target = imageURL();
    const RedactStyle style = settings_.redactStyle();

    if (host_.persist) {
        std::vector<PatchDraft> drafts;
        for (const EditorPatch& p : patches_)
            drafts.push_back(p.toDraft());
        // Taken before storing, so edits made during the save still differ from the new baseline
        // and stay unsaved.
        const QString signature = editSignature();
        QFuture<bool> stored;
        try {
            // A host that throws at once sets no working state and never calls `then`.
            stored = host_.persist(index_, shapes_, style, drafts);
        } catch (const std::exception& e) {
            setProblem(couldntSave(QString::fromUtf8(e.what())));
            return;
        }
        setWorking(true);
        whenFinished(this, stored, [this, signature, target, done](bool ok, QString reason) {
            setWorking(false);
            // A failed store does not call `then`, so a close or move waiting on the save does not
            // happen.
            if (!ok) {
                // The edits and the baseline stay: what is stored did not change.
                setProblem(couldntSave(reason.isEmpty() ? StillEditError::describe(StillEditError::Kind::writeFailed)
                                                        : reason));
                return;
            }
            baselineSig_ = signature;
            Q_EMIT baselineChanged();
            bumpThumbnailReload(target);
            flashSaved();
            done();
        });
        return;
    }

    // No store: the edits go into the file itself, which is its only copy.
    std::vector<StillEdits::Patch> drawn;
    for (const EditorPatch& p : patches_)
        drawn.push_back({p.image, p.rect});
    setWorking(true);
    const QPointer<ScreenEditor> self(this);
    run([self, target, drawn, shapes = shapes_, style, done] {
        QImage picture;
        QString reason;
        try {
            picture = StillEdits::renderInPlace(target, drawn, shapes, style);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, target, picture = std::move(picture), reason, done] {
                if (!self)
                    return;
                // A null picture means the render failed. If it failed without throwing, the
                // reason is empty.
                if (picture.isNull()) {
                    self->setWorking(false);
                    self->setProblem(couldntSave(reason));
                    return;
                }
                self->takeRendered(target, picture);
                done();
            },
            Qt::QueuedConnection);
    });
}

// The edits are now part of the file, so they are reset. The shown images are replaced only when
// the editor is showing that file. setWorking(false) comes last, since it can start a deferred
// change check.
void ScreenEditor::takeRendered(const QString& target, QImage picture)
{
    ThumbnailCache::shared().remove(target);
    bumpThumbnailReload(target);
    resetEdits();
    if (sourceURL() == target) {
        setImages(std::move(picture), {});
        reloadBlurred();
    }
    flashSaved();
    setWorking(false);
}

void ScreenEditor::saveVideo(std::function<void()> then)
{
    if (working_)
        return;
    // With no host encoder, or nothing to save, `then` runs at once.
    if (!host_.persistVideo || (shapes_.empty() && !hasUnsavedChanges())) {
        if (then)
            then();
        return;
    }
    const QString signature = editSignature();
    const QString target = imageURL();
    QFuture<bool> encoded;
    try {
        encoded = host_.persistVideo(index_, shapes_, settings_.redactStyle());
    } catch (const std::exception& e) {
        // Refused at once, for a reason the host gives: that is the one message.
        setProblem(couldntSave(QString::fromUtf8(e.what())));
        return;
    }
    setWorking(true);
    videoSave_ = encoded;
    videoSaveStopped_ = false;
    setVideoSaveProgress(0.0);
    auto* progress = new QFutureWatcher<bool>(this);
    // A second watcher reports progress, only while videoSaveProgress_ is set. With a range of
    // 0..200 and a value of 50, it reports 0.25.
    connect(progress, &QFutureWatcherBase::progressValueChanged, this, [this, progress](int value) {
        const int span = progress->progressMaximum() - progress->progressMinimum();
        if (videoSaveProgress_ && span > 0)
            setVideoSaveProgress(double(value - progress->progressMinimum()) / span);
    });
    connect(progress, &QFutureWatcherBase::finished, progress, &QObject::deleteLater);
    progress->setFuture(encoded);
    whenFinished(this, encoded, [this, signature, target, then](bool ok, QString reason) {
        setVideoSaveProgress(std::nullopt);
        videoSave_ = {};
        setWorking(false);
        if (!ok && videoSaveStopped_) {
            // A save the user stopped leaves the clip as it was; that is no failure to report.
            // A stop that came once the clip was replaced leaves the zones stored: the editor
            // then says what the disk holds.
            if (!(host_.loadEdits && EditSignature::of(host_.loadEdits(index_).shapes, {}) == signature)) {
                flashNotSaved();
                return;
            }
            ok = true;
        }
        if (!ok) {
            // One message: why, when the host knows; otherwise the alert that the clip on disk
            // is unchanged.
            if (!reason.isEmpty())
                setProblem(couldntSave(reason));
            else
                setDialogs(pendingIndex_, showCloseConfirm_, showRevertConfirm_, true);
            return;
        }
        // Zones changed while the clip was encoded still count as unsaved.
        baselineSig_ = signature;
        Q_EMIT baselineChanged();
        bumpThumbnailReload(target);
        flashSaved();
        if (then)
            then();
    });
}

// With no host revert, ok stays true and the screen is simply reloaded.
void ScreenEditor::revertCurrent()
{
    if (working_)
        return;
    bool ok = true;
    QString reason;
    if (host_.revert) {
        try {
            ok = host_.revert(index_);
        } catch (const std::exception& e) {
            ok = false;
            reason = QString::fromUtf8(e.what());
        }
    }
    bumpThumbnailReload(imageURL());
    // Either way the screen is shown as the host now serves it.
    loadCurrent();
    if (!ok)
        setProblem(QStringLiteral("Couldn't revert: ") +
                   (reason.isEmpty() ? QStringLiteral("the original couldn't be put back.") : reason));
}

// Ignored for an out-of-range or current index, while busy, or while any dialog or offer is up.
// With unsaved changes, it asks first and remembers the target.
void ScreenEditor::go(int target)
{
    endTitleEditing();
    if (target < 0 || target >= imageURLs_.size() || target == index_ || working_ || pendingIndex_ ||
        showCloseConfirm_ || showRevertConfirm_ || videoSaveFailed_ || showReloadOffer_)
        return;
    if (!hasUnsavedChanges())
        setIndex(target);
    else
        setDialogs(target, false, false, false);
}

void ScreenEditor::attemptClose()
{
    endTitleEditing();
    if (working_)
        return;
    if (!hasUnsavedChanges()) {
        if (host_.onClose)
            host_.onClose();
        return;
    }
    setDialogs(pendingIndex_, true, showRevertConfirm_, videoSaveFailed_);
}

// Closes without checking for unsaved changes.
void ScreenEditor::closeDiscarding()
{
    endTitleEditing();
    if (host_.onClose)
        host_.onClose();
}

void ScreenEditor::requestRevert()
{
    if (working_ || !host_.revert)
        return;
    setDialogs(pendingIndex_, showCloseConfirm_, true, videoSaveFailed_);
}

void ScreenEditor::answerRevert(bool revert)
{
    if (!showRevertConfirm_)
        return;
    // The dialog is hidden before reverting, so revertCurrent runs with it closed.
    setDialogs(pendingIndex_, showCloseConfirm_, false, videoSaveFailed_);
    if (revert)
        revertCurrent();
}

void ScreenEditor::answerClose(UnsavedAnswer answer)
{
    if (!showCloseConfirm_)
        return;
    setDialogs(pendingIndex_, false, showRevertConfirm_, videoSaveFailed_);
    const auto close = [this] {
        if (host_.onClose)
            host_.onClose();
    };
    switch (answer) {
    case UnsavedAnswer::save:
        // close runs only if the save succeeds; after a failure the editor stays open.
        save(close);
        break;
    case UnsavedAnswer::discard:
        close();
        break;
    case UnsavedAnswer::cancel:
        break;
    }
}

void ScreenEditor::answerMove(UnsavedAnswer answer)
{
    if (!pendingIndex_)
        return;
    const int target = *pendingIndex_;
    setDialogs(std::nullopt, showCloseConfirm_, showRevertConfirm_, videoSaveFailed_);
    switch (answer) {
    case UnsavedAnswer::save:
        // The move happens only after a successful save.
        save([this, target] { setIndex(target); });
        break;
    case UnsavedAnswer::discard:
        setIndex(target);
        break;
    case UnsavedAnswer::cancel:
        break;
    }
}

// During a save this only sets a flag, and setWorking(false) runs the check later. With unsaved
// changes it offers a reload instead of replacing them.
void ScreenEditor::currentChangedElsewhere()
{
    if (working_) {
        changedElsewhere_ = true;
        return;
    }
    changedElsewhere_ = false;
    bumpThumbnailReload(imageURL());
    if (hasUnsavedChanges()) {
        setReloadOffer(true);
        return;
    }
    // The picture, zones, patches and pins as the disk has them now; Original and Revert follow.
    setReloadOffer(false);
    loadCurrent();
}

void ScreenEditor::answerReload(bool reload)
{
    if (!showReloadOffer_)
        return;
    setReloadOffer(false);
    // A reload answered during a save is dropped.
    if (reload && !working_)
        loadCurrent();
}

void ScreenEditor::setReloadOffer(bool shown)
{
    if (shown == showReloadOffer_)
        return;
    showReloadOffer_ = shown;
    Q_EMIT dialogsChanged();
}

void ScreenEditor::dismissVideoSaveFailed()
{
    setDialogs(pendingIndex_, showCloseConfirm_, showRevertConfirm_, false);
}

void ScreenEditor::dismissProblem()
{
    setProblem(std::nullopt);
}

void ScreenEditor::bumpThumbnailReload(const QString& url)
{
    // The nonce rises for repeats of one URL and restarts at 1 for another: A gives 1, A gives 2,
    // B gives 1, A gives 1.
    const int nonce = reloadedThumbnail_ && reloadedThumbnail_->first == url ? reloadedThumbnail_->second + 1 : 1;
    reloadedThumbnail_ = std::make_pair(url, nonce);
    Q_EMIT thumbnailReloadRequested(url, nonce);
}

void ScreenEditor::flashSaved()
{
    // A later save keeps the mark up for the whole time again.
    savedFlashTimer_.start();
    if (std::exchange(notSavedFlash_, false))
        Q_EMIT notSavedFlashChanged(false);
    if (!savedFlash_) {
        savedFlash_ = true;
        Q_EMIT savedFlashChanged(true);
    }
}

// The not-saved mark uses the same timer and clears the saved mark.
void ScreenEditor::flashNotSaved()
{
    savedFlashTimer_.start();
    if (std::exchange(savedFlash_, false))
        Q_EMIT savedFlashChanged(false);
    if (!notSavedFlash_) {
        notSavedFlash_ = true;
        Q_EMIT notSavedFlashChanged(true);
    }
}

void ScreenEditor::setDelays(std::chrono::milliseconds savedFlash, std::chrono::milliseconds titleDelay)
{
    savedFlashTimer_.setInterval(savedFlash);
    titleTimer_.setInterval(titleDelay);
}

void ScreenEditor::setWorking(bool on)
{
    if (on == working_)
        return;
    working_ = on;
    Q_EMIT workingChanged(on);
    // Once the save's own outcome is in: whether it is saved, or its changes still unsaved.
    if (!on && changedElsewhere_)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!working_ && changedElsewhere_)
                    currentChangedElsewhere();
            },
            Qt::QueuedConnection);
}

void ScreenEditor::setProblem(std::optional<QString> text)
{
    if (text == problem_)
        return;
    problem_ = std::move(text);
    Q_EMIT problemChanged();
}

// All four dialog states are set together, with one signal and only on change.
void ScreenEditor::setDialogs(std::optional<int> pendingIndex, bool close, bool revert, bool videoFailed)
{
    if (pendingIndex == pendingIndex_ && close == showCloseConfirm_ && revert == showRevertConfirm_ &&
        videoFailed == videoSaveFailed_)
        return;
    pendingIndex_ = pendingIndex;
    showCloseConfirm_ = close;
    showRevertConfirm_ = revert;
    videoSaveFailed_ = videoFailed;
    Q_EMIT dialogsChanged();
}

}  // namespace zembra
