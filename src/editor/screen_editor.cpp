/*
 * Holds the state of a screen editor and runs the loading, list following and view changes
 * described in its header. setIndex and loadCurrent bump generation_, clear the canvas, and read
 * the host's edits, pins and threads at once. The picture or first frame is read on the task
 * runner and handed back through a queued call on qApp to takeStill or takeClip. Those drop
 * answers of older generations and restart the load when the file was renamed meanwhile. A loaded
 * still then starts reloadBlurred, whose answer is checked against generation and style in
 * takeBlurred. followScreens keeps URLs, names, stable keys and every stored position in step when
 * other windows change the list; setters signal only when a value really changes.
 */
#include "editor/screen_editor.h"

#include "editor/drag_engine.h"
#include "editor/edit_signature.h"
#include "models/clip_name.h"
#include "platform/clip_frame_reader.h"
#include "platform/clip_player.h"
#include "platform/clip_probe.h"
#include "redaction/video_composition.h"
#include "redaction/image_redactor.h"
#include "redaction/still_file.h"
#include "shell/app_notifier.h"
#include "storage/app_settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace zembra {

namespace {

// Large enough that a phone clip's frame comes back at its natural size.
constexpr QSize clipProbeSize(8192, 8192);

// Sets `field` and emits the given parameterless signal of `editor` only when the value differs,
// so views are not woken by writes that change nothing.
template <class T, class Signal>
void assign(ScreenEditor* editor, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(editor->*signal)();
}

}  // namespace

ScreenEditor::ScreenEditor(QStringList imageURLs, std::vector<std::optional<QString>> names, int index,
                           ScreenEditorHost host, AppSettings& settings, EditorTaskRunner runner, QObject* parent)
    : QObject(parent),
      imageURLs_(std::move(imageURLs)),
      names_(std::move(names)),
      host_(std::move(host)),
      settings_(settings),
      runner_(std::move(runner)),
      drag_(std::make_unique<DragEngine>(*this)),
      index_(index)
{
    // Every screen gets a fresh key from the pre-incremented counter, so keys start at 1 and 0 can
    // mean "no screen" in screenKey and indexOfScreen.
    for (qsizetype i = 0; i < imageURLs_.size(); ++i)
        keys_.push_back(++nextKey_);
    // A new redaction style makes the frosted preview again; any preview still being made with the
    // old style is dropped by takeBlurred.
    connect(&settings_, &AppSettings::redactStyleChanged, this, [this] { reloadBlurred(); });
    savedFlashTimer_.setSingleShot(true);
    savedFlashTimer_.setInterval(std::chrono::milliseconds(1800));
    // One timer ends both flashes; std::exchange clears each flag and signals only for a flag that
    // was set.
    connect(&savedFlashTimer_, &QTimer::timeout, this, [this] {
        if (std::exchange(savedFlash_, false))
            Q_EMIT savedFlashChanged(false);
        if (std::exchange(notSavedFlash_, false))
            Q_EMIT notSavedFlashChanged(false);
    });
    titleTimer_.setSingleShot(true);
    titleTimer_.setInterval(std::chrono::milliseconds(400));
    connect(&titleTimer_, &QTimer::timeout, this, &ScreenEditor::flushTitle);
    // Whatever flow was synced: the current screen's threads are read again.
    connect(&AppNotifier::shared(), &AppNotifier::zembraFigmaThreadsRefreshed, this, [this] { reloadThreads(); });
    connectClipPlayback();
}

ScreenEditor::~ScreenEditor() = default;

// ---- derived values ----

bool ScreenEditor::isClipPath(const QString& path)
{
    return isClipName(path);
}

QString ScreenEditor::imageURL() const
{
    if (imageURLs_.isEmpty())
        return {};
    // The index is clamped into the list, so it always names a file: with 3 screens, an index of 5
    // gives the third and -1 the first.
    return imageURLs_.at(std::clamp(index_, 0, int(imageURLs_.size()) - 1));
}

QString ScreenEditor::sourceURL() const
{
    // When the host supplies editingSource, the picture is read from what it returns for the
    // current index; otherwise from the listed file.
    return host_.editingSource ? host_.editingSource(index_) : imageURL();
}

bool ScreenEditor::videoEditable() const
{
    return isClip() && bool(host_.persistVideo);
}

bool ScreenEditor::isEdited() const
{
    // Zones or patches here count, and so does the host's hasOriginal hook reporting an original
    // for the current screen.
    return !shapes_.empty() || !patches_.empty() || (host_.hasOriginal && host_.hasOriginal(index_));
}

bool ScreenEditor::commentToolAvailable() const
{
    return bool(host_.loadComments) && !isClip();
}

std::optional<QSizeF> ScreenEditor::stillSize() const
{
    if (image_.isNull())
        return std::nullopt;
    return QSizeF(image_.size());
}

QSizeF ScreenEditor::contentSize() const
{
    if (isClip())
        return videoSize_.value_or(placeholderContentSize());
    return stillSize().value_or(placeholderContentSize());
}

bool ScreenEditor::canvasEditable() const
{
    // An in-place save replaces the pixels and then clears the edits: nothing drawn meanwhile may be lost.
    if (loadState_ != LoadState::loaded || editsBlocked())
        return false;
    // A clip needs the host's persistVideo and a picture track; a still needs its decoded picture.
    return isClip() ? videoEditable() && !soundOnly_ : !image_.isNull();
}

// ---- loading ----

void ScreenEditor::appendScreens(const QStringList& imageURLs)
{
    if (imageURLs.isEmpty())
        return;
    imageURLs_ += imageURLs;
    // names_ grows with empty names for the joined screens.
    names_.resize(size_t(imageURLs_.size()));
    while (keys_.size() < size_t(imageURLs_.size()))
        keys_.push_back(++nextKey_);
    // liveNames_ is resized only while in use: empty means displayNames() falls back to names_,
    // and resizing it would make it non-empty.
    if (!liveNames_.empty())
        liveNames_.resize(size_t(imageURLs_.size()));
    Q_EMIT screensAppended();
}

void ScreenEditor::followScreens(const std::vector<FollowedScreen>& screens)
{
    const int before = int(imageURLs_.size());
    // With no valid current screen there is nothing to keep pointing at, so the list is not
    // followed at all.
    if (index_ < 0 || index_ >= before)
        return;
    // The whole change is refused if any `from` is out of range, two entries claim the same old
    // screen, or an old screen is missing. Gone screens must still appear, with an empty URL.
    // Example: before = 3 and `from` values {2, -1, 0, 1} give moved = {2, 3, 0}.
    std::vector<int> moved(size_t(before), -1);  // old position -> new
    for (size_t i = 0; i < screens.size(); ++i) {
        const int from = screens[i].from;
        if (from < -1 || from >= before || (from >= 0 && moved[size_t(from)] >= 0))
            return;
        if (from >= 0)
            moved[size_t(from)] = int(i);
    }
    if (std::find(moved.begin(), moved.end(), -1) != moved.end())
        return;
    const auto at = [](const auto& list, int i) {
        return size_t(i) < list.size() ? list[size_t(i)] : std::optional<QString>();
    };
    // The screen whose title is being typed keeps the name shown; the others show their names now.
    const int typed = pendingTitle_ ? pendingTitle_->first : titleEditing_ ? index_ : -1;
    const std::vector<std::optional<QString>> shown = displayNames();
    bool changed = false;
    QStringList urls;
    std::vector<std::optional<QString>> names;
    std::vector<std::optional<QString>> live;
    std::vector<quint64> keys;
    for (size_t i = 0; i < screens.size(); ++i) {
        const FollowedScreen& screen = screens[i];
        // A joined screen always carries its name; for an older one the stored name is kept unless
        // the host read it anew.
        const bool named = screen.from < 0 || screen.named;
        changed = changed || screen.from != int(i);
        // Joined screens take their given URL; the others keep their old URL here, and renames are
        // applied in the pass from the end.
        urls << (screen.from < 0 ? screen.imageURL : imageURLs_.at(screen.from));
        keys.push_back(screen.from < 0 ? ++nextKey_ : keys_[size_t(screen.from)]);
        names.push_back(named ? screen.name : at(names_, screen.from));
        if (screen.from >= 0 && screen.from == typed) {
            live.push_back(at(shown, screen.from));
            // A different name arriving for the typed screen is held in heldTitle_ instead of
            // replacing what is typed.
            if (named && screen.name != live.back())
                heldTitle_ = screen.name;
        } else {
            live.push_back(named ? screen.name : at(shown, screen.from));
        }
    }
    imageURLs_ = std::move(urls);
    keys_ = std::move(keys);
    names_ = std::move(names);
    // Compared before liveNames_ is replaced, so only a difference in what is shown counts as a
    // rename.
    const bool renamed = live != shown;
    liveNames_ = std::move(live);
    // What points at a screen keeps pointing at it.
    index_ = moved[size_t(index_)];
    if (pendingTitle_)
        pendingTitle_->first = moved[size_t(pendingTitle_->first)];
    // A move awaiting the answer to the unsaved-changes question follows its screen; setDialogs is
    // called only when that position changed, and keeps the other dialog flags.
    if (pendingIndex_ && moved[size_t(*pendingIndex_)] != *pendingIndex_)
        setDialogs(moved[size_t(*pendingIndex_)], showCloseConfirm_, showRevertConfirm_, videoSaveFailed_);

    // From the end, so each drop leaves the positions still to come in place.
    for (int i = int(screens.size()) - 1; i >= 0; --i) {
        const QString& url = screens[size_t(i)].imageURL;
        // A non-empty URL applies a rename of the screen now at position i, or confirms its file.
        if (!url.isEmpty()) {
            changed = changed || url != imageURLs_.at(i);
            imageURLs_[i] = url;
        } else if (i == index_) {
            // What is drawn on it stays until the user leaves it; the host refuses to store it.
            changed = changed || !currentGone_;
            // The flag makes setIndex drop this screen once the user moves to another one.
            currentGone_ = true;
        } else {
            // dropScreen shifts index_ and the pending positions down, which is why the loop runs
            // from the end.
            dropScreen(i);
            changed = true;
        }
    }
    // screensFollowed covers reordering, joins, renamed files and drops; a change of names alone
    // only refreshes the title.
    if (changed)
        Q_EMIT screensFollowed();
    else if (renamed)
        Q_EMIT titleChanged();
}

quint64 ScreenEditor::screenKey(int index) const
{
    // Real keys start at 1, so 0 marks an index outside the list.
    return index >= 0 && size_t(index) < keys_.size() ? keys_[size_t(index)] : 0;
}

int ScreenEditor::indexOfScreen(quint64 key) const
{
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    // Key 0 never matches a screen, so the 0 that screenKey returns for a bad index maps back to
    // -1.
    return key == 0 || it == keys_.end() ? -1 : int(it - keys_.begin());
}

// Removes one position from every parallel list and shifts what pointed past it down by one. The
// size guards let names_ and liveNames_ be shorter than the URL list; liveNames_ is empty while
// unused.
void ScreenEditor::dropScreen(int index)
{
    imageURLs_.removeAt(index);
    if (size_t(index) < keys_.size())
        keys_.erase(keys_.begin() + index);
    if (size_t(index) < names_.size())
        names_.erase(names_.begin() + index);
    if (size_t(index) < liveNames_.size())
        liveNames_.erase(liveNames_.begin() + index);
    // Example: setIndex from 2 to 4 with screen 2 gone drops 2 after index_ became 4, so index_
    // ends at 3.
    if (index_ > index)
        --index_;
    // A name typed for a screen that left reaches no other one.
    if (pendingTitle_ && pendingTitle_->first == index)
        pendingTitle_.reset();
    else if (pendingTitle_ && pendingTitle_->first > index)
        --pendingTitle_->first;
    // A move waiting on the dropped screen is cancelled; one waiting on a later screen shifts down
    // with it.
    if (pendingIndex_ == index)
        setDialogs(std::nullopt, showCloseConfirm_, showRevertConfirm_, videoSaveFailed_);
    else if (pendingIndex_ && *pendingIndex_ > index)
        setDialogs(*pendingIndex_ - 1, showCloseConfirm_, showRevertConfirm_, videoSaveFailed_);
    Q_EMIT screenDropped(index);
}

void ScreenEditor::setIndex(int index)
{
    if (index < 0 || index >= imageURLs_.size() || index == index_)
        return;
    const int left = index_;
    index_ = index;
    // A name held back during typing belonged to the title of the screen being left.
    heldTitle_.reset();
    // A gone screen leaves the list only now, after index_ already points at the new screen, so
    // dropScreen can shift that index correctly.
    if (std::exchange(currentGone_, false)) {
        dropScreen(left);
        Q_EMIT screensFollowed();
    }
    Q_EMIT indexChanged(index_);
    loadCurrent();
}

void ScreenEditor::run(std::function<void()> work)
{
    runner_(std::move(work));
}

void ScreenEditor::choosePreset(const std::optional<RedactStyle>& stored)
{
    // Without a stored style the current preset is left as it is.
    if (!stored)
        return;
    // Compared with the fixed defaults of the dark preset, not with the current preference.
    const bool dark = *stored == AppSettings::defaultRedactDark();
    // Example: a stored style equal to the dark defaults selects the dark preset; any other stored
    // style, a changed dark one included, selects light.
    settings_.setRedactPreset(dark ? RedactPreset::dark : RedactPreset::light);
}

void ScreenEditor::loadCurrent()
{
    if (index_ < 0 || index_ >= imageURLs_.size())
        return;
    // A new generation makes every background answer of earlier loads, frosted previews included,
    // stale.
    const quint64 generation = ++generation_;
    // What is loaded is the screen as it is now.
    changedElsewhere_ = false;
    setReloadOffer(false);
    tearDownPlayer();
    resetEdits();
    setShowOriginal(false);
    // Nothing of the previous screen stays on the canvas while this one loads.
    setImages({}, {});
    videoSize_.reset();
    soundOnly_ = false;
    videoFrame_ = {};
    Q_EMIT videoChanged();
    setLoadState(LoadState::loading);

    if (!isClip()) {
        // Stored edits, pins and threads are read at once from the host; a missing hook gives
        // empty values.
        const ScreenEditorHost::Edits edits = host_.loadEdits ? host_.loadEdits(index_) : ScreenEditorHost::Edits{};
        choosePreset(edits.style);
        setShapes(edits.shapes);
        std::vector<EditorPatch> patches;
        for (const PatchDraft& d : edits.patches)
            patches.push_back(EditorPatch::fromDraft(d));
        setPatches(std::move(patches));
        comments_ = host_.loadComments ? host_.loadComments(index_) : std::vector<ScreenComment>{};
        Q_EMIT commentsChanged();
        threads_ = host_.loadThreads ? host_.loadThreads(index_) : std::vector<FigmaThread>{};
        openThreadRootId_.reset();
        Q_EMIT threadsChanged();
        Q_EMIT threadPanelChanged();
        // The baseline is taken after the stored edits are applied, so hasUnsavedChanges starts
        // out false.
        baselineSig_ = editSignature();
        Q_EMIT baselineChanged();

        readStill(generation);
        return;
    }

    // Clips carry no pins, and no panel stays open over one.
    comments_.clear();
    Q_EMIT commentsChanged();
    threads_ = host_.loadThreads ? host_.loadThreads(index_) : std::vector<FigmaThread>{};
    openThreadRootId_.reset();
    Q_EMIT threadsChanged();
    Q_EMIT threadPanelChanged();
    // Patches and pins have no use on a clip, so those tools fall back to select.
    if (mode_ == Tool::patch || mode_ == Tool::comment)
        setMode(Tool::select);
    // Only an editable clip loads stored zones; a play-only clip keeps none.
    if (videoEditable()) {
        const ScreenEditorHost::Edits edits = host_.loadEdits ? host_.loadEdits(index_) : ScreenEditorHost::Edits{};
        choosePreset(edits.style);
        setShapes(edits.shapes);
    }
    baselineSig_ = editSignature();
    Q_EMIT baselineChanged();
    // An editable clip is opened in a player; any other clip only has its first frame read for
    // display.
    if (videoEditable()) {
        loadVideo();
        return;
    }

    readClipFrame(generation);
}

void ScreenEditor::readStill(quint64 generation)
{
    // The QPointer lets a late answer be dropped once the editor is destroyed. The work runs on
    // the runner and comes back through a queued call on qApp, so takeStill runs on the main
    // thread.
    const QPointer<ScreenEditor> self(this);
    const QString path = sourceURL();
    run([self, generation, path] {
        QImage image = StillFile::read(path);
        std::optional<QString> failure;
        if (image.isNull())
            failure = QFileInfo::exists(path) ? unreadableFileText() : missingFileText();
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, path, image = std::move(image), failure] {
                if (self)
                    self->takeStill(generation, path, image, failure);
            },
            Qt::QueuedConnection);
    });
}

void ScreenEditor::readClipFrame(quint64 generation)
{
    const QPointer<ScreenEditor> self(this);
    // Clips are read from the listed file, not from the host's editingSource.
    const QString path = imageURL();
    run([self, generation, path] {
        // The first frame as shown, turned by the track's display matrix, at its natural size.
        QImage frame = ClipFrameReader::frameAt(path, 0, clipProbeSize);
        std::optional<QSizeF> size;
        bool soundOnly = false;
        std::optional<QString> failure;
        // A clip with no frame but a sound-only length loads as a clip without picture, not as a
        // failure.
        if (!frame.isNull())
            size = QSizeF(frame.size());
        else if (ClipProbe::soundOnlyLength(path))
            soundOnly = true;
        else
            failure = QFileInfo::exists(path) ? unreadableFileText() : missingFileText();
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, path, size, frame = std::move(frame), soundOnly, failure] {
                if (self)
                    self->takeClip(generation, path, size, frame, soundOnly, failure);
            },
            Qt::QueuedConnection);
    });
}

bool ScreenEditor::followedRename(const QString& loaded, const QString& now)
{
    // Deleted elsewhere while it loaded: whatever its old name holds now is another screen.
    if (currentGone_) {
        setLoadState(LoadState::failed, missingFileText());
        return true;
    }
    // Renamed elsewhere while it loaded: the old name may hold another screen by now. The screen
    // loads again under its new name, its edits and what the host remembers of it with it.
    if (loaded != now) {
        loadCurrent();
        return true;
    }
    return false;
}

void ScreenEditor::takeStill(quint64 generation, QString path, QImage image, std::optional<QString> failure)
{
    // The answer is dropped when a newer load has started; comparing the read path with the
    // current source catches a rename made while it loaded.
    if (generation != generation_ || followedRename(path, sourceURL()))
        return;
    if (failure) {
        setLoadState(LoadState::failed, failure);
        return;
    }
    setImages(std::move(image), {});
    setLoadState(LoadState::loaded);
    // The frosted preview starts only now, because reloadBlurred needs image_.
    reloadBlurred();
}

void ScreenEditor::takeClip(quint64 generation, QString path, std::optional<QSizeF> size, QImage frame,
                            bool soundOnly, std::optional<QString> failure)
{
    if (generation != generation_ || followedRename(path, imageURL()))
        return;
    if (failure) {
        setLoadState(LoadState::failed, failure);
        return;
    }
    videoSize_ = size;
    soundOnly_ = soundOnly;
    videoFrame_ = std::move(frame);
    Q_EMIT videoChanged();
    setLoadState(LoadState::loaded);
    // The content size may have changed with the clip's size, so the pan is clamped again.
    setPan(clampPan(pan_));
}

void ScreenEditor::reloadBlurred()
{
    // For a clip or an index outside the list, the preview is cleared and the picture kept.
    if (index_ < 0 || index_ >= imageURLs_.size() || isClip()) {
        setImages(image_, {});
        return;
    }
    // The picture is still on its way (or failed); its arrival asks again.
    if (image_.isNull())
        return;
    // The current generation is reused: making a preview does not start a new load.
    const quint64 generation = generation_;
    const QString source = sourceURL();
    const RedactStyle style = settings_.redactStyle();
    const QImage image = image_;
    const QPointer<ScreenEditor> self(this);
    run([self, generation, source, style, image] {
        QImage frosted;
        // A picture of 1 pixel or less in either direction is not frosted and yields a null
        // preview.
        if (image.width() > 1 && image.height() > 1)
            frosted = ImageRedactor::frostedImage(image, style);
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, source, style, frosted = std::move(frosted)] {
                if (self)
                    self->takeBlurred(generation, source, style, frosted);
            },
            Qt::QueuedConnection);
    });
}

void ScreenEditor::takeBlurred(quint64 generation, QString source, RedactStyle style, QImage frosted)
{
    // A preview of another screen, another load of it or another style is never shown.
    if (generation != generation_ || !(style == settings_.redactStyle()))
        return;
    // The screen's file renamed elsewhere meanwhile: the picture is the same, its preview is made
    // again under the new name rather than never.
    if (source != sourceURL()) {
        reloadBlurred();
        return;
    }
    // image_ goes back as itself, so its unchanged cacheKey keeps imageChanged quiet.
    setImages(image_, std::move(frosted));
}

void ScreenEditor::setImages(QImage image, QImage blurred)
{
    // Pictures are compared by QImage::cacheKey, so only a different image signals, even when the
    // pixels are alike.
    const bool imageDiffers = image.cacheKey() != image_.cacheKey();
    const bool blurredDiffers = blurred.cacheKey() != blurred_.cacheKey();
    image_ = std::move(image);
    blurred_ = std::move(blurred);
    if (imageDiffers)
        Q_EMIT imageChanged();
    if (blurredDiffers)
        Q_EMIT blurredChanged();
}

void ScreenEditor::setLoadState(LoadState state, std::optional<QString> failure)
{
    // The same state with the same message emits nothing.
    if (state == loadState_ && failure == loadFailure_)
        return;
    loadState_ = state;
    loadFailure_ = std::move(failure);
    Q_EMIT loadStateChanged();
}

void ScreenEditor::resetEdits()
{
    // Every per-screen editing state is cleared in turn; each setter signals only for what really
    // changes.
    drag_->reset();
    setShapes({});
    setPatches({});
    // undoChanged fires only when there was history to drop.
    if (!undoStack_.empty() || !redoStack_.empty()) {
        undoStack_.clear();
        redoStack_.clear();
        Q_EMIT undoChanged();
    }
    setSelection({});
    setDraftRect(std::nullopt);
    setMarquee(std::nullopt);
    setPatchSelection(std::nullopt);
    // The view returns to fit: zoom and its base 1, no pan.
    setZoomPan(1, 1, {});
    closeCapsule();
    setPinDragStart(std::nullopt);
    setCommentNote(std::nullopt);
}

QString ScreenEditor::editSignature() const
{
    return EditSignature::of(shapes_, patches_);
}

// ---- edits ----

void ScreenEditor::snapshot()
{
    // Call before changing zones or patches: the pushed state is what undo restores, and a new
    // step voids the redo steps.
    undoStack_.push_back({shapes_, patches_});
    redoStack_.clear();
    Q_EMIT undoChanged();
}

void ScreenEditor::setShapes(std::vector<RedactShape> shapes)
{
    if (shapes == shapes_)
        return;
    shapes_ = std::move(shapes);
    Q_EMIT shapesChanged();
}

void ScreenEditor::setPatches(std::vector<EditorPatch> patches)
{
    // Only two empty lists skip the signal; any other call emits patchesChanged, even for an
    // identical list.
    if (patches.empty() && patches_.empty())
        return;
    patches_ = std::move(patches);
    Q_EMIT patchesChanged();
}

std::optional<NormRect> ScreenEditor::objectRect(const QUuid& id) const
{
    for (const RedactShape& s : shapes_)
        if (s.id == id)
            return s.rect;
    for (const EditorPatch& p : patches_)
        if (p.id == id)
            return p.rect;
    return std::nullopt;
}

void ScreenEditor::setObjectRect(const QUuid& id, const NormRect& rect)
{
    // Only the first match changes, and only a different rectangle signals; an unknown id does
    // nothing.
    for (RedactShape& s : shapes_)
        if (s.id == id) {
            if (s.rect != rect) {
                s.rect = rect;
                Q_EMIT shapesChanged();
            }
            return;
        }
    for (EditorPatch& p : patches_)
        if (p.id == id) {
            if (p.rect != rect) {
                p.rect = rect;
                Q_EMIT patchesChanged();
            }
            return;
        }
}

void ScreenEditor::setSelection(QSet<QUuid> selection)
{
    assign(this, selection_, selection, &ScreenEditor::selectionChanged);
}

void ScreenEditor::setMode(Tool mode)
{
    if (mode == mode_)
        return;
    // A drag under way is finished in the old tool before the switch.
    drag_->finish();
    mode_ = mode;
    // The comment capsule exists only in the comment tool.
    if (mode_ != Tool::comment)
        closeCapsule();
    Q_EMIT modeChanged(mode_);
}

void ScreenEditor::setShowOriginal(bool on)
{
    if (on == showOriginal_)
        return;
    showOriginal_ = on;
    Q_EMIT showOriginalChanged(on);
}

void ScreenEditor::setDraftRect(const std::optional<NormRect>& rect)
{
    assign(this, draftRect_, rect, &ScreenEditor::overlaysChanged);
}

void ScreenEditor::setMarquee(const std::optional<NormRect>& rect)
{
    assign(this, marquee_, rect, &ScreenEditor::overlaysChanged);
}

void ScreenEditor::setPatchSelection(const std::optional<NormRect>& rect)
{
    assign(this, patchSelection_, rect, &ScreenEditor::overlaysChanged);
}


// ---- geometry, zoom and pan ----

QRectF ScreenEditor::frame(const QSizeF& area) const
{
    return EditorGeometry::frame(area, contentSize(), zoom_, pan_);
}

QPointF ScreenEditor::clampPan(const QPointF& pan) const
{
    // A clip's image_ is empty, so stillSize() passes no size here.
    return EditorGeometry::clampPan(pan, containerSize_, stillSize(), zoom_);
}

void ScreenEditor::setZoomPan(double zoom, double zoomBase, const QPointF& pan)
{
    // An unchanged view emits nothing.
    if (zoom == zoom_ && zoomBase == zoomBase_ && pan == pan_)
        return;
    zoom_ = zoom;
    zoomBase_ = zoomBase;
    pan_ = pan;
    Q_EMIT viewChanged();
}

void ScreenEditor::setZoom(double zoom, const std::optional<QPointF>& anchor)
{
    const auto next = EditorGeometry::setZoom(zoom, anchor, {zoom_, pan_}, containerSize_, stillSize());
    // The zoom doubles as the new base, so a later pinch scales from it.
    setZoomPan(next.zoom, next.zoom, next.pan);
}

void ScreenEditor::fit()
{
    setZoomPan(1, 1, {});
}

void ScreenEditor::setPan(const QPointF& pan)
{
    setZoomPan(zoom_, zoomBase_, pan);
}

void ScreenEditor::setContainerSize(const QSizeF& size)
{
    if (size == containerSize_)
        return;
    containerSize_ = size;
    // The pan is clamped again for the new area before viewChanged, so the picture stays within
    // reach.
    pan_ = clampPan(pan_);
    Q_EMIT viewChanged();
}

void ScreenEditor::setHoverPoint(const std::optional<QPointF>& point)
{
    assign(this, hoverPoint_, point, &ScreenEditor::hoverChanged);
}

void ScreenEditor::scroll(bool precise, bool ctrl, const QPointF& delta)
{
    // Example: a wheel notch with delta.y 1 at zoom 1.5 asks for zoom 1.6 about the pointer.
    if (!precise && !ctrl) {
        if (delta.y() != 0)
            setZoom(zoom_ + 0.1 * delta.y(), hoverPoint_);
        return;
    }
    // Panning applies only above zoom 1; a fitted picture has nothing to pan.
    if (zoom_ > 1)
        setPan(clampPan(pan_ + delta));
}

void ScreenEditor::pinchBegan()
{
    // The zoom at the start of the pinch becomes the base that pinchChanged multiplies.
    setZoomPan(zoom_, zoom_, pan_);
}

void ScreenEditor::pinchChanged(double scale)
{
    // Example: base 2 and scale 1.5 give 3, then limited to EditorGeometry's minimum and maximum
    // zoom.
    const double z = std::clamp(zoomBase_ * scale, EditorGeometry::minZoom, EditorGeometry::maxZoom);
    const QPointF pan = EditorGeometry::clampPan(pan_, containerSize_, stillSize(), z);
    setZoomPan(z, zoomBase_, pan);
}

void ScreenEditor::pinchEnded()
{
    // The final zoom of the pinch becomes the base for the next one.
    setZoomPan(zoom_, zoom_, pan_);
}

}  // namespace zembra
