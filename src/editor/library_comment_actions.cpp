#include "editor/library_comment_actions.h"

#include "library/flow_library.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace zembra {

void addLibraryCommentActions(ScreenEditorHost& host, FlowLibrary& library, const QString& folderName,
                              const QStringList& files, FigmaThreadActions figma,
                              std::function<void(const QUrl&)> openUrl,
                              std::function<void(FigmaThreadActions::Outcome)> afterReply,
                              std::function<void(FigmaThreadActions::Outcome)> afterDelete)
{
    if (files.isEmpty())
        return;
    const QPointer<FlowLibrary> lib(&library);
    const auto file = [files](int i) { return files.at(std::clamp(i, 0, int(files.size()) - 1)); };
    const auto link = [lib, folderName]() -> std::optional<QString> {
        if (!lib)
            return std::nullopt;
        const std::optional<FlowMeta> meta = lib->meta(folderName);
        return meta ? meta->figmaFileURL : std::nullopt;
    };
    // A reply to a vanished thread is news too (the thread must go); a failed deletion is not.
    const auto settleReply = [afterReply](FigmaThreadActions::Outcome outcome) {
        if (afterReply && outcome != FigmaThreadActions::Outcome::failed)
            afterReply(outcome);
        return outcome == FigmaThreadActions::Outcome::done;
    };
    const auto settleDelete = [afterDelete](FigmaThreadActions::Outcome outcome) {
        if (afterDelete && outcome == FigmaThreadActions::Outcome::done)
            afterDelete(outcome);
        return outcome == FigmaThreadActions::Outcome::done;
    };

    host.loadComments = [lib, folderName, file](int i) {
        return lib ? lib->comments(folderName, file(i)) : std::vector<ScreenComment>{};
    };
    host.saveComments = [lib, folderName, file](int i, const std::vector<ScreenComment>& comments) {
        return lib && lib->saveComments(folderName, file(i), comments);
    };
    host.sendReply = [figma, link, settleReply](int, const QString& rootId, const QString& text) {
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
