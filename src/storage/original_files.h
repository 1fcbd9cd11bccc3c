#pragma once

#include "models/flow_meta.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace zembra {
class FlowStore;
}

// Which kept originals of a flow folder are the originals of the screens its record lists.
// An original is known only by its name ("03.png" keeps "03.orig.png"), so a copy left behind
// by a screen that went would pass for the original of whichever screen later takes that
// number: it would be played, baked from, put back by a revert or exported as that screen's.
namespace zembra::OriginalFiles {

// The screen's own kept original, or absent. A file under the original's name is the screen's
// when the record holds edits for it, or when the screen file still holds the same bytes (a
// save that drew nothing, or one whose record could not be written). A file that can't be
// compared counts as the screen's: nothing is taken from it on a guess.
std::optional<QString> ownOriginal(const FlowStore& store, const QString& folderName, const ScreenRef& screen);

// Whether the file `name` of the flow folder is the own original of a screen `meta` lists.
bool belongsToListedScreen(const FlowStore& store, const QString& folderName, const FlowMeta& meta,
                           const QString& name);

// Of the folder's entry names, those named as originals of numbered screens ("07.orig.mov")
// for which the record lists no screen, and which it does not list as a file of its own.
QStringList unlisted(const FlowMeta& meta, const QStringList& names);

}  // namespace zembra::OriginalFiles
