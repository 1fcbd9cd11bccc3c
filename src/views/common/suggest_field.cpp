/*
 * Shows an editable combo box under a small caption and keeps text_ as the value the host sees.
 * User edits arrive through onEditTextChanged and emit textChanged. setText and setSuggestions
 * change the box with updating_ raised, so the box's own edit-text signals are not echoed back to
 * the host. An equal value emits nothing either way.
 */
#include "views/common/suggest_field.h"

#include "views/common/placeholder_ink.h"
#include "views/common/small_print_label.h"

#include <QComboBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

namespace zembra {

SuggestField::SuggestField(const QString& title, const QString& placeholder, QWidget* parent)
    : QWidget(parent), title_(new SmallPrintLabel(QString(), this)), box_(new QComboBox(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    // Names come from the library: never let a caption be read as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setText(title);
    QFont caption = title_->font();
    // The caption uses 10/13 of the label font's size, for example 13 pt becomes 10 pt.
    caption.setPointSizeF(caption.pointSizeF() * 10.0 / 13.0);
    title_->setFont(caption);
    layout->addWidget(title_, 0, Qt::AlignLeft);

    box_->setEditable(true);
    box_->setInsertPolicy(QComboBox::NoInsert);  // Enter must not add the typed text to the list
    box_->setMaxVisibleItems(10);
    box_->setFixedHeight(24);
    box_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Inline completion fills the rest of a matching item into the line, case-insensitively,
    // instead of opening a popup list.
    box_->completer()->setCompletionMode(QCompleter::InlineCompletion);
    box_->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    box_->lineEdit()->setPlaceholderText(placeholder);
    keepPlaceholderReadable(*box_->lineEdit());
    box_->setAccessibleName(title);
    // Starts with no item current, so the line begins empty and shows the placeholder.
    box_->setCurrentIndex(-1);
    layout->addWidget(box_);

    connect(box_, &QComboBox::editTextChanged, this, &SuggestField::onEditTextChanged);
}

QString SuggestField::title() const { return title_->text(); }

void SuggestField::setText(const QString& text)
{
    // The stored value and its signal come first, so the host hears of a change even when the box
    // already shows that text.
    if (text_ != text) {
        text_ = text;
        Q_EMIT textChanged(text_);
    }
    if (box_->currentText() != text) {
        // std::exchange saves the previous flag, so a nested call restores the flag instead of
        // clearing it early.
        const bool wasUpdating = std::exchange(updating_, true);
        box_->setEditText(text);
        updating_ = wasUpdating;
    }
}

QStringList SuggestField::suggestions() const
{
    QStringList items;
    items.reserve(box_->count());
    for (int i = 0; i < box_->count(); ++i)
        items.append(box_->itemText(i));
    return items;
}

void SuggestField::setSuggestions(const QStringList& suggestions)
{
    // An equal list, in the same order, leaves the box alone, so the caret and selection are not
    // disturbed.
    if (this->suggestions() == suggestions)
        return;
    // Clearing and refilling moves the current item, which would overwrite the typed text.
    const bool wasUpdating = std::exchange(updating_, true);
    const QString typed = box_->currentText();
    const int cursor = box_->lineEdit()->cursorPosition();
    box_->clear();
    box_->addItems(suggestions);
    // Filling an empty combo box makes its first item current. Index -1 undoes that, so no item
    // replaces what was typed.
    box_->setCurrentIndex(-1);
    if (box_->currentText() != typed) {
        // Puts back the typed text and the caret. For example, "Ro" with the caret at 2 returns as
        // "Ro" with the caret at 2.
        box_->setEditText(typed);
        box_->lineEdit()->setCursorPosition(cursor);
    }
    updating_ = wasUpdating;
}

void SuggestField::onEditTextChanged(const QString& text)
{
    // Skips changes made by setText or setSuggestions, and edits that leave the value as it was.
    if (updating_ || text == text_)
        return;
    text_ = text;
    Q_EMIT textChanged(text_);
}

}  // namespace zembra
