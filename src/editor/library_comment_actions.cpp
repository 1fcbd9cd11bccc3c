/*
 * Installs the comment closures of a ScreenEditorHost for an editor over a library target. Pins
 * are read and written through the FlowLibrary. Replies, thread deletions and opening the thread
 * go through FigmaThreadActions to the flow's linked Figma file. Each closure captures a QPointer
 * to the library and the shared target, so the link is read anew from the library's meta on every
 * call. Once the library is gone, the link is absent, the pins are empty and a save returns false.
 */
#include "editor/library_comment_actions.h"

#include "library/flow_library.h"
#include "storage/stale_target_error.h"

#include <QCoreApplication>
#include <QPointer>

namespace zembra {

void addLibraryCommentActions(ScreenEditorHost& host, FlowLibrary& library,
                              std::shared_ptr<const EditorTarget> target, FigmaThreadActions figma,
                              std::function<void(const QUrl&)> openUrl,
                              std::function<void(FigmaThreadActions::Outcome)> afterReply,
                              std::function<void(FigmaThreadActions::Outcome)> afterDelete)
{
    // With no target or no screens, nothing is installed and the host keeps whatever closures it
    // had.
    if (!target || target->screens.empty())
        return;
    const QPointer<FlowLibrary> lib(&library);
    const auto link = [lib, target]() -> std::optional<QString> {
        if (!lib)
            return std::nullopt;
        const std::optional<FlowMeta> meta = lib->meta(target->folder);
        return meta ? meta->figmaFileURL : std::nullopt;
    };
    // A reply to a vanished thread is news too (the thread must go); a failed deletion is not.
    const auto settleReply = [afterReply](FigmaThreadActions::Outcome outcome) {
        // Any outcome other than failed reaches afterReply, but the returned future holds true
        // only for done.
        if (afterReply && outcome != FigmaThreadActions::Outcome::failed)
            afterReply(outcome);
        return outcome == FigmaThreadActions::Outcome::done;
    };
    const auto settleDelete = [afterDelete](FigmaThreadActions::Outcome outcome) {
        if (afterDelete && outcome == FigmaThreadActions::Outcome::done)
            afterDelete(outcome);
        return outcome == FigmaThreadActions::Outcome::done;
    };

    host.loadComments = [lib, target](int i) {
        const QString file = target->at(i)->file;
        return lib && !file.isEmpty() ? lib->comments(target->folder, file) : std::vector<ScreenComment>{};
    };
    host.saveComments = [lib, target](int i, const std::vector<ScreenComment>& comments) {
        const QString file = target->at(i)->file;
        // An empty file name at `i` means the screen is no longer the one shown, so the store is
        // refused by throwing rather than written elsewhere.
        if (file.isEmpty())
            throw StaleTargetError(StaleTargetError::Kind::screenChanged, StaleTargetError::Action::saved);
        // seenAt(i) goes along with the pins so the library can measure the store against what the
        // user saw.
        return lib && lib->saveComments(target->folder, file, comments, target->seenAt(i));
    };
    host.sendReply = [figma, link, settleReply](int, const QString& rootId, const QString& text) {
        // Passing QCoreApplication::instance() as the context of then() runs the settle step in
        // the main thread's event loop.
        return figma.reply(link(), rootId, text).then(QCoreApplication::instance(), settleReply);
    };
    host.deleteThread = [figma, link, settleDelete](int, const QString& rootId) {
        return figma.deleteThread(link(), rootId).then(QCoreApplication::instance(), settleDelete);
    };
    host.openThreadInFigma = [link, openUrl] {
        if (const std::optional<QUrl> url = FigmaThreadActions::openURL(link()); url && openUrl)
            openUrl(*url);
    };
}

}  // namespace zembra
