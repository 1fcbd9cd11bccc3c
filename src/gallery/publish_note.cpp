/*
 * Turns a comment sync result into a band's note text, its warning flag and the action a tap on it
 * takes. An error result maps by kind to a fixed message; otherwise the text is joined from the
 * summary's non-zero counts.
 */
#include "gallery/publish_note.h"

#include <QStringList>

namespace zembra::PublishNote {

QString summaryText(const FigmaSyncResult& result)
{
    // An error takes precedence; without one the result is taken to hold a summary.
    if (const FigmaSyncError* error = result.error()) {
        using Kind = FigmaSyncError::Kind;
        switch (error->kind()) {
        case Kind::badFileURL: return QStringLiteral("Check the Figma file link");
        case Kind::tokenRejected: return QStringLiteral("Figma refused the token — check Settings → Figma");
        case Kind::fileNotFound: return QStringLiteral("Figma file not found — check the link");
        case Kind::boardNotFound: return QStringLiteral("No board for this flow — re-import with the updated plugin");
        case Kind::screensChanged:
            return QStringLiteral("Screens changed since import — re-import the flow, then publish");
        case Kind::rateLimited: return QStringLiteral("Figma is busy — publish again in a minute");
        // A cancelled sync shows the same text as a network failure.
        case Kind::cancelled:
        case Kind::network: return QStringLiteral("Network error — publish again to retry");
        }
        // Reached only for a kind value outside the cases listed.
        return QStringLiteral("Network error — publish again to retry");
    }
    const PublishSummary& s = *result.summary();
    QStringList parts;
    // Zero counts are left out. With posted 2, deleted 1 and the rest zero, the text is "2 posted
    // · 1 deleted".
    const auto add = [&parts](qsizetype count, const char* words) {
        if (count >= 1)
            parts << QString::number(count) + QString::fromUtf8(words);
    };
    add(s.posted, " posted");
    add(s.deleted, " deleted");
    add(s.removedLocally, " removed — deleted in Figma");
    add(qsizetype(s.skipped.size()), " skipped — screen not on the board");
    add(qsizetype(s.failures.size()), " failed — publish again to retry");
    add(s.commentsElsewhere, " comments elsewhere in the file");
    // When every count is zero, the text is "Nothing to publish".
    return parts.isEmpty() ? QStringLiteral("Nothing to publish") : parts.join(QStringLiteral(" \u00B7 "));
}

bool isWarning(const FigmaSyncResult& result)
{
    const PublishSummary* s = result.summary();
    // A result without a summary counts as a warning; a summary warns only with failures or a
    // stopped sync.
    return !s || !s->failures.empty() || s->stoppedEarly;
}

PublishNoteAction actionFor(const FigmaSyncResult& result)
{
    const FigmaSyncError* error = result.error();
    if (!error)
        return PublishNoteAction::none;
    switch (error->kind()) {
    case FigmaSyncError::Kind::badFileURL:
    case FigmaSyncError::Kind::fileNotFound: return PublishNoteAction::openLinkPopover;
    case FigmaSyncError::Kind::tokenRejected: return PublishNoteAction::openFigmaSettings;
    // Every other error kind, and every success, gives no tap action.
    default: return PublishNoteAction::none;
    }
}

QString missingTokenText() { return QStringLiteral("Add your Figma token in Settings → Figma first"); }

QString threadDeletedText() { return QStringLiteral("This thread was deleted in Figma"); }

}  // namespace zembra::PublishNote
