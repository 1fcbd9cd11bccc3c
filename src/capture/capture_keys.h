#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// The capture screen's own keys, and how they are written where the user reads them.
namespace zembra::CaptureKeys {

// Takes a still; during a clip, ends it.
QKeySequence still();
// Starts a clip. Shift+Space first: Alt+Space opens the window menu of most window managers and
// then never reaches the window, but is still taken where it does.
QList<QKeySequence> clip();
// "Space captures, Shift+Space starts video and Space stops it", in the desktop's key names.
QString inWindowSentence();
// "Space: still · Shift+Space: clip", for the control bar.
QString hint();

}  // namespace zembra::CaptureKeys
