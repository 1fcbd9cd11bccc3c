#pragma once

#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

// Text from outside — names, comments, messages, anything read from a file or from Figma — is
// shown exactly as written. Qt takes a label's, a tooltip's or a message box's text for
// markup when it looks like it, and a menu's or a button's "&" for a shortcut mark.
namespace zembra::PlainText {

// A tooltip that shows the text literally; empty for an empty text (no tooltip).
QString toolTip(const QString& text);
// An action's or a button's text that shows every "&" as written.
QString actionText(const QString& text);
// A label or message box that never reads its text as markup (a box: once its texts are set).
void apply(QLabel& label);
void apply(QMessageBox& box);
// QMessageBox::warning with its text shown literally.
void warning(QWidget* parent, const QString& title, const QString& text);

}  // namespace zembra::PlainText
