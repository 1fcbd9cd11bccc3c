/*
 * Defines the capture keys and writes their on-screen text from the still key and the first clip
 * sequence, in the desktop's native key names, so the hint and the sentence follow any change to
 * those keys.
 */
#include "capture/capture_keys.h"

namespace zembra::CaptureKeys {
namespace {

QString named(const QKeySequence& keys)
{
    return keys.toString(QKeySequence::NativeText);
}

}  // namespace

QKeySequence still() { return QKeySequence(Qt::Key_Space); }

QList<QKeySequence> clip()
{
    return {QKeySequence(Qt::SHIFT | Qt::Key_Space), QKeySequence(Qt::ALT | Qt::Key_Space)};
}

QString inWindowSentence()
{
    return QStringLiteral("%1 captures, %2 starts video and %1 stops it.").arg(named(still()), named(clip().front()));
}

QString hint()
{
    return QStringLiteral("%1: still · %2: clip").arg(named(still()), named(clip().front()));
}

}  // namespace zembra::CaptureKeys
