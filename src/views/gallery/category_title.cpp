/*
 * Shows a category heading as a bold field at twice the base font size, read-only until setRename
 * supplies an action, and sized to its text. setName records the library's name, which submit and
 * leave compare the typed text against. On Return, submit asks CategoryRename::submitted for the
 * name to request and passes the old and new names to the action, or puts the stored name back
 * when there is none. On leaving, CategoryRename::left picks the text that stays shown.
 */
#include "views/gallery/category_title.h"

#include "views/common/plain_field.h"
#include "gallery/category_rename.h"
#include "views/gallery/flow_band.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace zembra {
namespace {

// Vertical margins of the heading; heightFor adds the same two numbers, so the height it reserves
// matches the laid-out heading.
constexpr int top = 8;
constexpr int bottom = 16;

}  // namespace

CategoryTitle::CategoryTitle(QWidget* parent) : QWidget(parent), field_(new PlainField(this))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(FlowBand::inset, top, FlowBand::inset, bottom);
    row->setSpacing(0);
    field_->setFont(titleFont(font()));
    field_->setPlaceholderText(QStringLiteral("Category"));
    field_->setReadOnly(true);
    row->addWidget(field_);
    row->addStretch(1);
    connect(field_, &QLineEdit::textChanged, this, &CategoryTitle::fit);
    connect(field_, &QLineEdit::returnPressed, this, &CategoryTitle::submit);
    connect(field_, &QLineEdit::editingFinished, this, &CategoryTitle::leave);
    fit();
}

QFont CategoryTitle::titleFont(const QFont& base)
{
    QFont font = base;
    font.setBold(true);
    // A font set in pixels has no point size (pointSizeF gives -1), so the doubling goes to the
    // pixel size instead; e.g. 13 pt becomes 26 pt, 12 px becomes 24 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 2);
    else
        font.setPixelSize(font.pixelSize() * 2);
    return font;
}

// Top 8, the title font's line, 6 more, then bottom 16: a 30-pixel line gives 60.
int CategoryTitle::heightFor(const QFont& base) { return top + QFontMetrics(titleFont(base)).height() + 6 + bottom; }

void CategoryTitle::setRename(Rename rename)
{
    rename_ = std::move(rename);
    // An empty function makes the field read-only, so nothing can be typed without an action to
    // receive it.
    field_->setReadOnly(!rename_);
}

void CategoryTitle::setName(const QString& name)
{
    // named_ starts false, so the first call always sets the text, even an empty name; later calls
    // with the same name leave text being typed alone.
    if (named_ && name == name_)
        return;
    named_ = true;
    name_ = name;
    field_->setText(name);
    // Back to the start so a long name shows its beginning rather than its end.
    field_->setCursorPosition(0);
}

void CategoryTitle::submit()
{
    const std::optional<QString> wanted = CategoryRename::submitted(name_, field_->text());
    // With no name to request, or no action, the typed text is dropped and the stored name shows
    // again.
    if (!wanted || !rename_) {
        field_->setText(name_);
        return;
    }
    // The section of the new name takes this heading's place once the library reloads.
    rename_(name_, *wanted);
}

void CategoryTitle::leave()
{
    const QString shown = CategoryRename::left(name_, field_->text());
    if (shown != field_->text()) {
        field_->setText(shown);
        field_->setCursorPosition(0);
    }
}

void CategoryTitle::fit()
{
    const QString shown = field_->text().isEmpty() ? field_->placeholderText() : field_->text();
    // The field is the shown text's advance plus 16; an empty field sizes to its placeholder, so
    // the heading never shrinks to nothing.
    field_->setFixedWidth(field_->fontMetrics().horizontalAdvance(shown) + 16);
}

}  // namespace zembra
