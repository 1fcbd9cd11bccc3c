/*
 * Runs heap-made message boxes modally and returns the role of the button chosen; warn builds a
 * one-button warning and runs it the same way.
 */
#include "views/common/guarded_message.h"

#include "views/common/plain_text.h"

#include <QAbstractButton>
#include <QPointer>

namespace zembra {

QMessageBox::ButtonRole askRole(QMessageBox* box)
{
    // Texts in boxes carry names from files: never markup.
    PlainText::apply(*box);
    const QPointer<QMessageBox> guard(box);
    box->exec();
    // If the parent deleted the box during exec's event loop, the guard is null and the box is not
    // touched again.
    if (!guard)
        return QMessageBox::RejectRole;
    QAbstractButton* chosen = box->clickedButton();
    // A box closed without a button counts as rejected.
    const QMessageBox::ButtonRole role = chosen ? box->buttonRole(chosen) : QMessageBox::RejectRole;
    delete box;
    return role;
}

void warn(QWidget* parent, const QString& text)
{
    askRole(new QMessageBox(QMessageBox::Warning, QString(), text, QMessageBox::Ok, parent));
}

}  // namespace zembra
