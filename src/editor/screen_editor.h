#pragma once

#include "editor/drag_mode.h"
#include "editor/editor_clipboard.h"
#include "editor/edit_state.h"
#include "editor/editor_geometry.h"
#include "editor/editor_handle.h"
#include "editor/editor_patch.h"
#include "editor/editor_task_runner.h"
#include "editor/editor_tool.h"
#include "editor/screen_editor_host.h"
#include "figma/figma_account.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

class AppSettings;
class ClipPlayer;
class DragEngine;
class VideoComposition;

// The editor of one screen out of an ordered list of stills and clips: all its state, the
// loading of a screen and the zoom and pan of its canvas. Views draw this state and forward
// gestures to it (or to its drag engine); nothing here touches widgets. Main thread only;
// slow work goes through the task runner and comes back tagged, so a late answer for
// another screen or style is dropped.
class ScreenEditor final : public QObject {
    Q_OBJECT
public:
    using Tool = EditorTool;
    using DragMode = zembra::DragMode;
    using Handle = EditorHandle;
    using EditState = zembra::EditState;
    using EditorPatch = zembra::EditorPatch;

    // Shown in the canvas instead of a picture when a screen can't be opened.
    static QString missingFileText() { return QStringLiteral("Couldn't open this screen: its file is missing."); }
    static QString unreadableFileText() { return QStringLiteral("Couldn't open this screen: its file can't be read."); }
    // What the canvas fits while no picture or clip size is known.
    static QSizeF placeholderContentSize() { return {9, 19.5}; }

    enum class LoadState { idle, loading, loaded, failed };

    // The pin being dragged and its point when the drag began.
    struct PinDragStart {
        QString id;
        double x = 0;
        double y = 0;
        bool operator==(const PinDragStart&) const = default;
    };
    // The card shown while the pointer rests on a pin.
    struct PinPreview {
        std::optional<FigmaThread> thread;
        QString fallbackText;
        Date fallbackCreatedAt;
        // A local pin's card names the user as its author.
        bool local = false;
        QPointF anchor;  // centre of the card
    };
    // What the open thread's panel shows and offers.
    struct ThreadPanel {
        FigmaThread thread;
        std::optional<ScreenComment> owner;  // the local pin posted as this thread
        std::optional<QString> lockNote;
        bool canDelete = false;
        bool canEdit = false;
        QPointF anchor;  // centre of the panel
    };

    static QString editLockedNote() { return QStringLiteral("Editing is locked because the thread has replies"); }
    static QString commentSaveFailedText() { return QStringLiteral("Couldn't save the comment."); }
    static QString threadDeleteFailedText() { return QStringLiteral("Couldn't delete the thread in Figma."); }
    // Width 280, height of the capsule at three lines.
    static QSizeF capsuleSize();
    Q_ENUM(LoadState)
    // The answer to "You have unsaved changes on this screen."
    enum class UnsavedAnswer { save, discard, cancel };
    // What the Paste command would insert now.
    enum class Pastable { nothing, zones, pixels };

    static QString unsavedChangesText() { return QStringLiteral("You have unsaved changes on this screen."); }
    static QString changedElsewhereText() { return QStringLiteral("This screen changed in another window."); }
    static QString reloadOfferText()
    {
        return QStringLiteral("Reload it to see it as it is now? The changes you haven't saved will be discarded.");
    }
    static QString revertQuestionText()
    {
        return QStringLiteral(
            "Revert this screen to the original? All blur zones and clone patches will be discarded.");
    }
    static QString videoSaveFailedTitle() { return QStringLiteral("The video couldn't be saved."); }
    static QString videoSaveFailedText()
    {
        return QStringLiteral("The clip on disk is unchanged. Your zones are still here — try saving again.");
    }
    // A screen's title: its name, or "Screen " and its position counted from 1.
    static QString displayTitle(const std::optional<QString>& name, int index);
    // Where a pasted copy lands first, away from the zones it was copied from.
    static constexpr QPointF firstPasteStep{0.03, 0.03};
    static QPointF groupOrigin(const std::vector<NormRect>& rects);

    // `settings` must outlive the editor. `index` is only the starting position.
    ScreenEditor(QStringList imageURLs, std::vector<std::optional<QString>> names, int index, ScreenEditorHost host,
                 AppSettings& settings, EditorTaskRunner runner = backgroundTaskRunner(), QObject* parent = nullptr);
    ~ScreenEditor() override;

    // ---- inputs ----
    const QStringList& imageURLs() const { return imageURLs_; }
    const std::vector<std::optional<QString>>& names() const { return names_; }
    // Screens that joined the host's list while the editor is open, at its end, without names.
    void appendScreens(const QStringList& imageURLs);
    // One screen of the list as another window left it.
    struct FollowedScreen {
        QString imageURL;             // empty: the screen is gone
        int from = -1;                // its position before; -1 for a screen that joined
        std::optional<QString> name;  // its name now: always for a joined screen, else when `named`
        bool named = false;           // the host read the screen's name as it is now
    };
    // The list as it is now, after another window renamed, removed, reordered or added screens:
    // every screen of the list once, in its new place. Gone screens leave the list
    // (screenDropped), except the current one, which stays, shown as gone, until the editor
    // moves to another screen. The current screen stays current wherever it went. Names given
    // elsewhere are shown, except on a title being typed here: it stays as typed.
    void followScreens(const std::vector<FollowedScreen>& screens);
    // A key for the screen at `index` that stays with it while the list follows other windows.
    quint64 screenKey(int index) const;
    // Where the screen of `key` is now; -1 once it left the list.
    int indexOfScreen(quint64 key) const;
    // The screen at `index` is the current one and is gone from the library.
    bool isGone(int index) const { return currentGone_ && index == index_; }
    const ScreenEditorHost& host() const { return host_; }
    AppSettings& settings() const { return settings_; }
    DragEngine& drag() const { return *drag_; }

    // ---- derived values ----
    static bool isClipPath(const QString& path);
    // The file at `index` limited to the list; empty for an empty list.
    QString imageURL() const;
    QString sourceURL() const;
    bool isClip() const { return isClipPath(imageURL()); }
    bool videoEditable() const;
    bool isEdited() const;
    bool commentToolAvailable() const;
    // The clip's natural size, else the still's, else placeholderContentSize().
    QSizeF contentSize() const;
    // Zones can be drawn and changed: the still's picture is there, or the clip is editable
    // and could be opened. Never on a screen that failed to load.
    bool canvasEditable() const;
    bool hasUnsavedChanges() const { return editSignature() != baselineSig_; }
    // Zones, patches or a signature that differs from what is stored: Save has something to do.
    bool saveEnabled() const;
    std::vector<std::optional<QString>> displayNames() const { return liveNames_.empty() ? names_ : liveNames_; }
    QString title() const;

    // ---- state ----
    int index() const { return index_; }
    bool showOriginal() const { return showOriginal_; }
    const QString& baselineSig() const { return baselineSig_; }
    LoadState loadState() const { return loadState_; }
    // The message the canvas shows for a screen that couldn't be opened.
    const std::optional<QString>& loadFailure() const { return loadFailure_; }
    const QImage& image() const { return image_; }
    const QImage& blurred() const { return blurred_; }
    // Where the editor's slow work runs; views scaling its pictures use the same.
    const EditorTaskRunner& taskRunner() const { return runner_; }
    const std::optional<QSizeF>& videoSize() const { return videoSize_; }
    // The clip shown is loaded and holds sound alone: the canvas says so where its picture
    // would be, and takes no zones.
    bool clipHasNoPicture() const { return soundOnly_ && loadState_ == LoadState::loaded; }
    // The clip's picture the canvas shows (its first frame until playback moves it).
    const QImage& videoFrame() const { return videoFrame_; }
    const std::vector<RedactShape>& shapes() const { return shapes_; }
    const std::vector<EditorPatch>& patches() const { return patches_; }
    const std::vector<EditState>& undoStack() const { return undoStack_; }
    const std::vector<EditState>& redoStack() const { return redoStack_; }
    Tool mode() const { return mode_; }
    const QSet<QUuid>& selection() const { return selection_; }
    double zoom() const { return zoom_; }
    double zoomBase() const { return zoomBase_; }
    QPointF pan() const { return pan_; }
    const std::optional<QPointF>& hoverPoint() const { return hoverPoint_; }
    QSizeF containerSize() const { return containerSize_; }
    const std::optional<NormRect>& draftRect() const { return draftRect_; }
    const std::optional<NormRect>& marquee() const { return marquee_; }
    const std::optional<NormRect>& patchSelection() const { return patchSelection_; }
    const std::vector<ScreenComment>& comments() const { return comments_; }
    const std::vector<FigmaThread>& threads() const { return threads_; }
    const std::optional<QString>& openThreadRootId() const { return openThreadRootId_; }
    const std::optional<QPointF>& draftPin() const { return draftPin_; }
    const std::optional<QString>& editingCommentID() const { return editingCommentID_; }
    const QString& commentText() const { return commentText_; }
    bool working() const { return working_; }
    bool savedFlash() const { return savedFlash_; }
    // "Not saved", shown where "Saved" shows, after a save the user stopped.
    bool notSavedFlash() const { return notSavedFlash_; }
    // The last file whose thumbnail must be made again, with a count that changes every time.
    const std::optional<std::pair<QString, int>>& reloadedThumbnail() const { return reloadedThumbnail_; }
    const std::optional<int>& pendingIndex() const { return pendingIndex_; }
    bool showCloseConfirm() const { return showCloseConfirm_; }
    bool showRevertConfirm() const { return showRevertConfirm_; }
    bool videoSaveFailed() const { return videoSaveFailed_; }
    bool showReloadOffer() const { return showReloadOffer_; }
    // A failed save, revert or rename, as the user reads it; absent once dismissed.
    const std::optional<QString>& problem() const { return problem_; }
    bool titleEditing() const { return titleEditing_; }
    const std::optional<std::pair<int, std::optional<QString>>>& pendingTitle() const { return pendingTitle_; }
    const std::vector<RedactShape>& clipboard() const { return clipboard_; }
    const QString& clipboardSourceURL() const { return clipboardSourceURL_; }
    const std::optional<EditorClipboard::PatchItem>& patchClipboard() const { return patchClipboard_; }
    bool commentFieldFocused() const { return commentFieldFocused_; }
    const std::optional<PinDragStart>& pinDragStart() const { return pinDragStart_; }
    // A short line about a pin or thread change that failed; cleared by the next comment gesture.
    const std::optional<QString>& commentNote() const { return commentNote_; }

    // ---- loading ----
    // Moves to another screen and loads it; a position outside the list does nothing.
    void setIndex(int index);
    // Loads the screen at `index`: its stored edits, pins and threads at once, its picture and
    // frosted preview in the background. Clears the previous screen's edits and preview first.
    void loadCurrent();
    // Clears the per-screen editing state; keeps the tool, pictures, pins, threads and baseline.
    void resetEdits();
    QString editSignature() const;
    // Frosts the loaded still with the current style in the background.
    void reloadBlurred();

    // ---- edits ----
    // Records one undo step of the current zones and patches and forgets the redo steps.
    void snapshot();
    void setShapes(std::vector<RedactShape> shapes);
    void setPatches(std::vector<EditorPatch> patches);
    // The rectangle of the first zone with that id, else of the first patch.
    std::optional<NormRect> objectRect(const QUuid& id) const;
    void setObjectRect(const QUuid& id, const NormRect& rect);
    void setSelection(QSet<QUuid> selection);
    void setMode(Tool mode);
    void setShowOriginal(bool on);
    void setDraftRect(const std::optional<NormRect>& rect);
    void setMarquee(const std::optional<NormRect>& rect);
    void setPatchSelection(const std::optional<NormRect>& rect);
    void closeCapsule();

    // ---- saving, reverting, moving and closing ----
    // Stores the screen's edits (through the host, or into the file itself when the host
    // stores nothing); `then` runs once that worked or when there was nothing to save.
    void save(std::function<void()> then = {});
    void saveVideo(std::function<void()> then = {});
    void revertCurrent();
    // Moves to another screen, asking first when there are unsaved changes.
    void go(int target);
    void attemptClose();
    // Ends the editor through the host's close at once, unsaved changes dropped: what the close
    // question's "Discard changes" does, for a close asked elsewhere.
    void closeDiscarding();
    void requestRevert();
    void answerRevert(bool revert);
    void answerClose(UnsavedAnswer answer);
    void answerMove(UnsavedAnswer answer);
    void dismissVideoSaveFailed();
    void dismissProblem();
    void bumpThumbnailReload(const QString& url);
    void flashSaved();
    void flashNotSaved();
    // The current screen's file was saved or reverted in another window. With nothing unsaved
    // here it is shown as it is now at once; otherwise the user is offered to reload it. A
    // save under way here is let finish first.
    void currentChangedElsewhere();
    // "Reload" shows the screen as it is now and drops the unsaved changes; else they stay.
    void answerReload(bool reload);
    // Test hook: how long "Saved" stays and how long a rename waits for the next keystroke.
    void setDelays(std::chrono::milliseconds savedFlash, std::chrono::milliseconds titleDelay);

    // ---- title ----
    bool canRename() const { return bool(host_.renameScreen); }
    // The text the title field edits: the current screen's name, or empty.
    QString titleText() const;
    // A keystroke in the title field: shown at once, handed to the host after a pause.
    void setTitleText(const QString& text);
    void beginTitleEditing();
    // Return, Escape, focus leaving, moving or closing: the typed name goes to the host now.
    void endTitleEditing();
    void flushTitle();

    // ---- edit commands ----
    // Undo and redo first commit a drag under way, so the step it records is undone too.
    void undo();
    void redoLast();
    void deleteSelected();
    void clearZones();
    // Copy and Paste as the tool column runs them: pixels in the clone tool, zones otherwise.
    void copy();
    void pasteCommand();
    void capturePatch();
    void copySelected();
    void paste();
    void pastePatch();
    // Moves the selected zones and patches as one block by image points (y downwards), kept
    // inside the picture. False when there is no still or nothing selected to move; true
    // also when the edge stopped the step.
    bool nudgeSelected(double dx, double dy, bool recordUndo);
    // Takes the shared clipboard's contents as this editor's own (when it is shown).
    void restoreClipboard();
    std::optional<QPointF> currentGroupOrigin(const QSet<QUuid>& ids) const;
    bool undoEnabled() const;
    bool redoEnabled() const;
    bool deleteEnabled() const;
    bool copyDisabled() const;
    Pastable pastable() const;
    bool pasteDisabled() const;
    QString copyName() const;
    QString pasteName() const;
    // ---- comment pins (screen_editor_comments.cpp); `r` is the image rectangle ----
    bool commentCapsuleActive() const;
    // What the capsule is attached to: the edited pin's id, or "draft:x,y"; none without capsule.
    std::optional<QString> capsuleTarget() const;
    QPointF floatingAnchor(const QPointF& pinPoint, const QSizeF& size) const;
    std::optional<QPointF> activeCapsuleAnchor(const QRectF& r) const;
    // The topmost local pin under a view point, as its position in comments().
    std::optional<size_t> commentPinIndex(const QPointF& p, const QRectF& r) const;
    std::optional<ScreenComment> commentPin(const QPointF& p, const QRectF& r) const;
    // Pulled threads drawn as pins of their own, and the topmost of them under a view point.
    std::vector<FigmaThread> remotePins() const;
    std::optional<FigmaThread> remotePin(const QPointF& p, const QRectF& r) const;
    bool isPinPublished(const ScreenComment& pin) const;
    bool isPinLocked(const ScreenComment& pin) const;
    // A click of the comment tool on the canvas.
    void commentTap(const QPointF& p, const QRectF& r);
    // A click on a local pin (any tool) or on a remote pin: switches to the comment tool.
    void pinTapped(const QString& id);
    void remotePinTapped(const QString& rootId);
    void beginDraft(const QPointF& p, const QRectF& r);
    void beginEditing(const ScreenComment& pin);
    void openEditingCapsule(const ScreenComment& pin);
    void openThreadPanel(const QString& rootId);
    void closeThreadPanel();
    void setCommentText(const QString& text);
    void setCommentFieldFocused(bool focused);
    // The capsule's submit; false when the host failed to store the change, which is then
    // undone while the capsule stays open with its text.
    bool commitComment();
    bool deleteEditingComment();
    // Hands the pins to the host: nothing when stored, else the note saying why not.
    std::optional<QString> persistComments();
    // A drag of pin `id` by `translation` view points since it began; refused in other tools,
    // for a locked pin and on an empty picture.
    void pinDragChanged(const QString& id, const QPointF& translation, const QRectF& r);
    void pinDragEnded();
    std::optional<PinPreview> hoverPreview(const QRectF& r) const;
    std::optional<ThreadPanel> threadPanel(const QRectF& r, const std::optional<FigmaAccount>& account) const;
    // The panel's actions on the open thread.
    QFuture<bool> replyToThread(const QString& rootId, const QString& text);
    void deleteThread(const QString& rootId);
    void openThreadInFigma();
    // Escape: closes an open thread panel, else an open capsule with its text. False when
    // neither was open, so the key goes on.
    bool escapeComments();
    // Threads pulled again somewhere: the current screen's threads are read anew.
    void reloadThreads();

    // ---- clip playback (screen_editor_clip.cpp) ----
    // The player of the current editable clip once it is open; none while loading, for stills
    // and for play-only clips.
    ClipPlayer* player() const;
    double videoDuration() const { return videoDuration_; }
    double playhead() const { return playhead_; }
    bool isPlaying() const { return isPlaying_; }
    bool isScrubbing() const { return isScrubbing_; }
    // The live preview's composition installed on the player; none shows the clip unblurred.
    const std::shared_ptr<const VideoComposition>& videoComposition() const { return videoComposition_; }
    bool compositionRefreshPending() const { return compositionTimer_.isActive(); }
    // How far the clip being saved is re-encoded (0 to 1); absent when none is.
    const std::optional<double>& videoSaveProgress() const { return videoSaveProgress_; }
    // Opens the current editable clip paused at its start in a new player.
    void loadVideo();
    void tearDownPlayer();
    void togglePlayback();
    // Moves the playhead and shows the frame at `seconds` exactly.
    void scrub(double seconds);
    // The slider's drag beginning (pauses) or ending.
    void setScrubbing(bool editing);
    void refreshVideoComposition();
    // The preview follows a burst of changes once, a moment after the last.
    void scheduleCompositionRefresh();
    void cancelCompositionRefresh();
    // Stops the re-encoding under way; the clip stays as it was and the zones unsaved.
    void cancelVideoSave();
    // The player's periodic time observer.
    void observeTime(double seconds);
    // Test hook: the pause before the preview follows a change.
    void setCompositionDelay(std::chrono::milliseconds delay);
    // The view's device pixels per point: clip frames are made at the picture's size in pixels.
    void setDevicePixelRatio(double ratio);
    // The size in device pixels the picture is shown at now.
    QSize imagePixelSize() const;

    // ---- geometry, zoom and pan ----
    // The image rectangle in a canvas area of that size.
    QRectF frame(const QSizeF& area) const;
    QRectF imageRect() const { return frame(containerSize_); }
    QPointF clampPan(const QPointF& pan) const;
    void setZoom(double zoom, const std::optional<QPointF>& anchor = std::nullopt);
    void zoomIn() { setZoom(zoom_ + 0.5); }
    void zoomOut() { setZoom(zoom_ - 0.5); }
    void fit();
    void setPan(const QPointF& pan);
    void setContainerSize(const QSizeF& size);
    void setHoverPoint(const std::optional<QPointF>& point);
    // A scroll: a wheel without Ctrl zooms by a tenth per notch about the pointer; a
    // trackpad, or Ctrl held, pans a zoomed picture by the reported points.
    void scroll(bool precise, bool ctrl, const QPointF& delta);
    void pinchBegan();
    // `scale` is the pinch's magnification since it began.
    void pinchChanged(double scale);
    void pinchEnded();

Q_SIGNALS:
    void indexChanged(int index);
    void screensAppended();
    // The list dropped the screen at `index`; the ones after it moved down by one.
    void screenDropped(int index);
    // Files of the list renamed, screens reordered, joined or dropped (after every screenDropped
    // of one change).
    void screensFollowed();
    void loadStateChanged();
    void imageChanged();
    void blurredChanged();
    void videoChanged();
    void shapesChanged();
    void patchesChanged();
    void undoChanged();
    void selectionChanged();
    void modeChanged(zembra::EditorTool mode);
    void showOriginalChanged(bool on);
    void baselineChanged();
    // zoom, zoomBase, pan or the canvas area's size.
    void viewChanged();
    void hoverChanged();
    // draftRect, marquee or the clone region.
    void overlaysChanged();
    void commentsChanged();
    void threadsChanged();
    // draftPin, editingCommentID, commentText, commentFieldFocused.
    void capsuleChanged();
    void threadPanelChanged();
    void pinDragStartChanged();
    void commentNoteChanged();
    // A click of the comment tool at a view point, for the comment pins.
    void commentTapped(QPointF view, QRectF imageRect);
    void workingChanged(bool working);
    void savedFlashChanged(bool shown);
    void notSavedFlashChanged(bool shown);
    void thumbnailReloadRequested(const QString& url, int nonce);
    // pendingIndex, showCloseConfirm, showRevertConfirm, videoSaveFailed or showReloadOffer.
    void dialogsChanged();
    void problemChanged();
    // The names shown, the title's editing state.
    void titleChanged();
    void clipboardChanged();
    // Space on an editable clip: whatever plays the clip starts or pauses it.
    void playbackToggleRequested();
    // playhead, isPlaying, isScrubbing or videoDuration.
    void playbackChanged();
    void videoCompositionChanged();
    void videoSaveProgressChanged();

private:
    // Undo and redo: the last state of `from` comes back, the current one goes onto `to`.
    void stepHistory(std::vector<EditState>& from, std::vector<EditState>& to);
    void setWorking(bool on);
    void setProblem(std::optional<QString> text);
    void setDialogs(std::optional<int> pendingIndex, bool close, bool revert, bool videoFailed);
    void setReloadOffer(bool shown);
    // The picture now in the file after an in-place save: the edits are in its pixels.
    void takeRendered(const QString& target, QImage picture);
    // A still being saved takes no edits; a clip being encoded does (they stay unsaved).
    bool editsBlocked() const { return working_ && !isClip(); }
    // The current screen's picture read in the background.
    void readStill(quint64 generation);
    void readClipFrame(quint64 generation);
    // The current screen's load, answered from `loaded`, is over when the screen left or was
    // renamed while it loaded (its file is `now`): it failed, or it starts again.
    bool followedRename(const QString& loaded, const QString& now);
    void takeStill(quint64 generation, QString path, QImage image, std::optional<QString> failure);
    void takeClip(quint64 generation, QString path, std::optional<QSizeF> size, QImage frame, bool soundOnly,
                  std::optional<QString> failure);
    // The player opened (or failed on) a name the clip no longer has: the clip loads again.
    bool reopenRenamedClip(quint64 generation);
    void takeBlurred(quint64 generation, QString source, RedactStyle style, QImage frosted);
    void connectClipPlayback();
    void takeVideo(quint64 generation);
    void takeComposition(quint64 generation, std::shared_ptr<const VideoComposition> composition);
    void followVideoDisplay();
    void setPlayhead(double seconds);
    void setPlaying(bool on);
    void setVideoSaveProgress(std::optional<double> progress);
    void choosePreset(const std::optional<RedactStyle>& stored);
    void setImages(QImage image, QImage blurred);
    void setLoadState(LoadState state, std::optional<QString> failure = std::nullopt);
    void setZoomPan(double zoom, double zoomBase, const QPointF& pan);
    std::optional<QSizeF> stillSize() const;
    void run(std::function<void()> work);
    void dropScreen(int index);

    QStringList imageURLs_;
    std::vector<std::optional<QString>> names_;
    std::vector<quint64> keys_;  // one per screen of the list
    quint64 nextKey_ = 0;
    ScreenEditorHost host_;
    AppSettings& settings_;
    EditorTaskRunner runner_;
    std::unique_ptr<DragEngine> drag_;

    int index_ = 0;
    quint64 generation_ = 0;  // one more for every load; answers of older loads are dropped
    bool showOriginal_ = false;
    QString baselineSig_ = QStringLiteral("#");
    LoadState loadState_ = LoadState::idle;
    std::optional<QString> loadFailure_;
    QImage image_;
    QImage blurred_;
    std::optional<QSizeF> videoSize_;
    bool soundOnly_ = false;
    QImage videoFrame_;
    std::unique_ptr<ClipPlayer> player_;
    bool playerOpen_ = false;
    double videoDuration_ = 0;
    double playhead_ = 0;
    bool isPlaying_ = false;
    bool isScrubbing_ = false;
    QTimer compositionTimer_;
    quint64 compositionGeneration_ = 0;  // one more for every refresh; older ones are dropped
    std::shared_ptr<const VideoComposition> videoComposition_;
    std::optional<double> videoSaveProgress_;
    QFuture<bool> videoSave_;
    bool videoSaveStopped_ = false;
    std::vector<RedactShape> shapes_;
    std::vector<EditorPatch> patches_;
    std::vector<EditState> undoStack_;
    std::vector<EditState> redoStack_;
    Tool mode_ = Tool::rect;
    QSet<QUuid> selection_;
    double zoom_ = 1;
    double zoomBase_ = 1;
    QPointF pan_;
    std::optional<QPointF> hoverPoint_;
    QSizeF containerSize_;
    double devicePixelRatio_ = 1;
    std::optional<NormRect> draftRect_;
    std::optional<NormRect> marquee_;
    std::optional<NormRect> patchSelection_;
    std::vector<ScreenComment> comments_;
    std::vector<FigmaThread> threads_;
    std::optional<QString> openThreadRootId_;
    std::optional<QPointF> draftPin_;
    std::optional<QString> editingCommentID_;
    QString commentText_;

    bool working_ = false;
    bool savedFlash_ = false;
    bool notSavedFlash_ = false;
    QTimer savedFlashTimer_;
    std::optional<std::pair<QString, int>> reloadedThumbnail_;
    std::optional<int> pendingIndex_;
    bool currentGone_ = false;  // the current screen was removed elsewhere
    bool showCloseConfirm_ = false;
    bool showRevertConfirm_ = false;
    bool videoSaveFailed_ = false;
    bool showReloadOffer_ = false;
    bool changedElsewhere_ = false;  // while a save runs here: it is looked at once it ends
    std::optional<QString> problem_;

    std::vector<std::optional<QString>> liveNames_;
    bool titleEditing_ = false;
    std::optional<std::pair<int, std::optional<QString>>> pendingTitle_;
    // A name another window gave the screen whose title is being typed, shown once the typing
    // ends with nothing typed after it.
    std::optional<std::optional<QString>> heldTitle_;
    QTimer titleTimer_;

    std::vector<RedactShape> clipboard_;
    QString clipboardSourceURL_;
    std::optional<EditorClipboard::PatchItem> patchClipboard_;
    QSet<QUuid> lastPastedIDs_;
    std::optional<QPointF> lastPasteAnchor_;
    bool commentFieldFocused_ = false;
    std::optional<PinDragStart> pinDragStart_;
    std::optional<QString> commentNote_;

    void setCommentNote(std::optional<QString> note);
    // Hands the pins to the host and closes the capsule; on failure puts `before` back.
    bool storeOrUndo(const std::vector<ScreenComment>& before);
    void setPinDragStart(std::optional<PinDragStart> start);
};

}  // namespace zembra
