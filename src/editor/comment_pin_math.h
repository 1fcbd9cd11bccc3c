#pragma once

#include <QFont>
#include <QString>

// Text measurement for the comment capsule, which grows with its text.
namespace zembra::CommentPinMath {

// The capsule's face: the application font at 13.
QFont font();
// The height of one line of font(); the capsule is sized in these.
double lineHeight();
// The height `text` takes wrapped at `width` with 5 of padding on each side. An empty text
// measures one line, and a text ending in a line break counts its empty last line.
double measuredTextHeight(const QString& text, double width, const QFont& font);

}  // namespace zembra::CommentPinMath
