#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace zembra {

// Runs a message box made on the heap under a parent that may go while it is open (a window
// closed, a view rebuilt): the box then goes with its parent and nothing is freed twice.
// Returns the role of the button chosen (RejectRole when the box went or was dismissed) and
// deletes the box.
QMessageBox::ButtonRole askRole(QMessageBox* box);

// A warning with one OK button, run the same way.
void warn(QWidget* parent, const QString& text);

}  // namespace zembra
