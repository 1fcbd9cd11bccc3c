#pragma once

#include "figma/figma_sync_result.h"
#include "figma/figma_thread_actions.h"
#include "gallery/flow_figma_services.h"
#include "gallery/publish_note.h"
#include "models/flow_meta.h"
#include "models/flow_summary.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <optional>

namespace zembra {

class FlowLibrary;

// The Figma side of one flow's band: its link to a Figma file, the comment sync with its
// result note, the export archive offered for dragging into Figma, and what the band does
// when its screen editor opens and closes. Bands are recycled as the library scrolls, so
// this state lives per flow, not per widget. One sync and one export at a time per flow,
// also across windows. Main thread only.
class FlowBandFigma : public QObject {
    Q_OBJECT
public:
    enum class EditorCloseSync { publish, resync, none };

    static constexpr int noteMilliseconds = 5000;
    static constexpr int promptDelayMilliseconds = 450;
    static constexpr double promptWindowSeconds = 180.0;

    FlowBandFigma(FlowLibrary& library, FlowSummary flow, FlowFigmaServices services, QObject* parent = nullptr);
    ~FlowBandFigma() override;

    const FlowSummary& flow() const { return flow_; }
    // A reload may rename the flow; the folder stays the key.
    void setFlow(const FlowSummary& flow) { flow_ = flow; }
    const std::optional<FlowMeta>& meta() const { return meta_; }
    std::optional<QString> link() const { return meta_ ? meta_->figmaFileURL : std::nullopt; }
    // The record as the band read it.
    void setMeta(const FlowMeta& meta);
    // Looks for an archive left in the flow folder, off the main thread.
    void load();
    // Nothing under way or shown: a band scrolled away may drop it and make it again.
    bool idle() const;

    // ---- comment sync and its note ----
    bool publishing() const { return publishing_; }
    void publishComments(bool quiet);
    const std::optional<QString>& note() const { return note_; }
    bool noteIsError() const { return noteIsError_; }
    PublishNoteAction noteAction() const { return noteAction_; }
    int noteGeneration() const { return noteGeneration_; }
    void showPublishNote(const QString& text, bool isError, PublishNoteAction action);
    void clearPublishNote();
    void tapNote();
    // Tests shorten the note's life and the prompt's delay.
    void setDelays(int noteMs, int promptMs);

    // ---- the editor ----
    static EditorCloseSync editorCloseSync(const std::optional<FlowMeta>& meta, bool publishing);
    void editorOpened();
    void editorClosed();
    // The editor rewrote a screen file.
    void screenSaved() { Q_EMIT picturesStale(); }
    int editNonce() const { return editNonce_; }
    // After Figma accepted a reply or a thread deletion, or answered that a replied-to thread is gone.
    void replySettled(FigmaThreadActions::Outcome outcome);
    void threadDeleted(FigmaThreadActions::Outcome outcome);
    FigmaThreadActions threadActions() const;

    // ---- the link ----
    void openInFigma();
    void resync() { publishComments(false); }
    void relink();
    void unlink();
    bool linkPopover() const { return linkPopover_; }
    const QString& linkText() const { return linkText_; }
    void setLinkText(const QString& text);
    bool linkTextIsLink() const;
    // The red "Not a Figma file URL" line.
    bool showsNotALink() const { return !linkText_.isEmpty() && !linkTextIsLink(); }
    void showLinkPrompt();
    void linkPopoverShown() { prefillLinkFromClipboard(); }
    void dismissLinkPopover();
    void prefillLinkFromClipboard();
    void saveFigmaLink();
    bool autoLinkAndPublishIfStamped();
    bool pendingLinkPrompt() const { return pendingLinkPrompt_; }
    const std::optional<QDateTime>& pendingLinkPromptAt() const { return pendingLinkPromptAt_; }
    void applicationActivated();
    void openFigmaSettings();

    // ---- the export archive ----
    bool exporting() const { return exporting_; }
    void exportFlow();
    const std::optional<QString>& zipPath() const { return zipPath_; }
    const std::optional<QDateTime>& exportedAt() const { return exportedAt_; }
    void dismissFigmaChip();

Q_SIGNALS:
    void changed();
    // The editor closed or saved a screen: the band's pictures are stale.
    void picturesStale();
    // The record was read again.
    void metaChanged();
    // The archive appeared or went (animated by the view).
    void chipChanged();

private:
    void refreshMeta();
    void followUpSync();
    void finishSync(const FigmaSyncResult& result, bool quiet, const QString& folder);
    QDateTime now() const;
    QString runKey() const;

    FlowLibrary& library_;
    FlowSummary flow_;
    FlowFigmaServices services_;
    std::optional<FlowMeta> meta_;

    bool publishing_ = false;
    bool followUpDue_ = false;
    std::optional<QString> note_;
    bool noteIsError_ = false;
    PublishNoteAction noteAction_ = PublishNoteAction::none;
    int noteGeneration_ = 0;
    int noteMs_ = noteMilliseconds;
    int promptMs_ = promptDelayMilliseconds;

    int editNonce_ = 0;
    int editorsOpen_ = 0;

    bool linkPopover_ = false;
    QString linkText_;
    bool pendingLinkPrompt_ = false;
    std::optional<QDateTime> pendingLinkPromptAt_;

    bool exporting_ = false;
    std::optional<QString> zipPath_;
    std::optional<QDateTime> exportedAt_;
};

}  // namespace zembra
