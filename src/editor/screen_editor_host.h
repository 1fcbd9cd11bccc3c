#pragma once

#include "library/flow_library.h"
#include "models/figma_thread.h"
#include "models/screen_comment.h"
#include "ocr/recognised_text.h"
#include "redaction/patch_draft.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"

#include <QFuture>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zembra {

// Everything the editor reads from or writes to the library, handed in by its host. The
// editor stores nothing itself: a missing closure switches its feature off. Closures are
// called on the main thread with the position of the current screen in the host's list.
struct ScreenEditorHost {
    using Edits = FlowLibrary::ScreenEdits;

    // Ends the editor. Required.
    std::function<void()> onClose;
    // The file loaded for editing (the kept original when there is one); absent: the screen file.
    std::function<QString(int)> editingSource;
    std::function<Edits(int)> loadEdits;
    // Stores a still's edits and renders them into the screen file, away from the main thread.
    // The future holds true, or false or an exception whose text says why it failed.
    // Absent: the editor renders a still into its file itself.
    std::function<QFuture<bool>(int, const std::vector<RedactShape>&, const RedactStyle&,
                                const std::vector<PatchDraft>&)>
        persist;
    // Re-encodes a clip with its zones; false leaves the clip unchanged. Absent: clips only play.
    std::function<QFuture<bool>(int, const std::vector<RedactShape>&, const RedactStyle&)> persistVideo;
    // Puts the kept original back and drops the stored edits; false or an exception on failure.
    std::function<bool(int)> revert;
    std::function<bool(int)> hasOriginal;
    std::function<bool(int, const std::optional<QString>&)> renameScreen;
    // Its presence also enables the comment tool.
    std::function<std::vector<ScreenComment>(int)> loadComments;
    std::function<bool(int, const std::vector<ScreenComment>&)> saveComments;
    std::function<std::vector<FigmaThread>(int)> loadThreads;
    // The screen's stored lines, with the identity of the pixels they were read from.
    std::function<std::optional<RecognisedText>(int)> loadTextLines;
    // Stores lines read from the pixels they name; refused once the screen file was rewritten.
    std::function<bool(int, const RecognisedText&)> saveTextLines;
    // Screen position, thread root id, text.
    std::function<QFuture<bool>(int, const QString&, const QString&)> sendReply;
    // Screen position, thread root id.
    std::function<QFuture<bool>(int, const QString&)> deleteThread;
    std::function<void()> openThreadInFigma;
};

}  // namespace zembra
