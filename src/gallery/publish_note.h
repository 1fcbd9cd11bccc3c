#pragma once

#include "figma/figma_sync_result.h"

#include <QString>

namespace zembra {

// The one-line note a band shows after a comment sync, and what a tap on it does.
enum class PublishNoteAction { none, openFigmaSettings, openLinkPopover };

namespace PublishNote {

// "2 posted · 1 deleted", "Nothing to publish", or the fixed text of the error.
QString summaryText(const FigmaSyncResult& result);
// Failed operations or a stopped sync make the note a warning.
bool isWarning(const FigmaSyncResult& result);
PublishNoteAction actionFor(const FigmaSyncResult& result);

QString missingTokenText();    // "Add your Figma token in Settings → Figma first"
QString threadDeletedText();  // "This thread was deleted in Figma"

}  // namespace PublishNote

}  // namespace zembra
