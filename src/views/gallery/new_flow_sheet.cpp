/*
 * A modal sheet that gathers an optional category and a flow name into draft_. The application is
 * fixed when the sheet is built. Every edit updates the draft and calls refresh(), which enables
 * Create only while the draft can create. Create hands the draft's values to onCreate_. If that
 * throws, the exception is logged, a fixed failure line is shown and the sheet stays open;
 * otherwise the sheet is accepted.
 */
#include "views/gallery/new_flow_sheet.h"

#include "models/error_text.h"
#include "views/common/placeholder_ink.h"
#include "views/common/sheet_parts.h"
#include "views/common/small_print_label.h"
#include "views/common/suggest_field.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {
// The same fixed line is shown for every failure; the exception's own text goes only to the log.
QString NewFlowSheet::failureLine()
{
    return QStringLiteral("Couldn’t create the flow. Check the library folder and try again.");
}

NewFlowSheet::NewFlowSheet(CategorySuggestions suggestions, const std::optional<QString>& candidateApplication,
                           OnCreate onCreate, QWidget* parent)
    : QDialog(parent), suggestions_(std::move(suggestions)), onCreate_(std::move(onCreate))
{
    setObjectName(QStringLiteral("newFlowSheet"));
    setWindowTitle(QStringLiteral("New Flow"));
    // The application is chosen once, from the candidate and the known applications; the sheet
    // offers no field to change it.
    draft_.application = NewFlowDraft::creationApplication(candidateApplication, suggestions_.applications());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The dialog takes its layout's size and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(QStringLiteral("New Flow"), this);
    QFont big = title->font();
    // Scales the default font by 17/13, so 13 points become 17.
    big.setPointSizeF(big.pointSizeF() * 17.0 / 13.0);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);

    category_ = new SuggestField(QStringLiteral("Category"), QStringLiteral("optional"), this);
    category_->setObjectName(QStringLiteral("categoryField"));
    const std::optional<QString> app = draft_.creationApplicationText();
    // Without an application there are no category suggestions.
    category_->setSuggestions(app ? suggestions_.categories(*app) : QStringList());
    connect(category_, &SuggestField::textChanged, this, [this](const QString& text) {
        draft_.category = text;
        refresh();
    });
    column->addWidget(category_);

    auto* nameGroup = new QVBoxLayout;
    nameGroup->setSpacing(4);
    auto* caption = new SmallPrintLabel(QStringLiteral("Flow name"), this);
    QFont small = caption->font();
    // Scales by 10/13, so 13 points become 10.
    small.setPointSizeF(small.pointSizeF() * 10.0 / 13.0);
    caption->setFont(small);
    nameGroup->addWidget(caption);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("nameField"));
    name_->setPlaceholderText(QStringLiteral("e.g. Checkout research"));
    keepPlaceholderReadable(*name_);
    name_->setAccessibleName(QStringLiteral("Flow name"));
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
        draft_.name = text;
        refresh();
    });
    nameGroup->addWidget(name_);
    column->addLayout(nameGroup);

    error_ = addSheetErrorLine(*column, *this, 500);
    const SheetButtons buttons = addSheetButtons(*column, *this, QStringLiteral("Create"));
    cancel_ = buttons.cancel;
    create_ = buttons.confirm;
    connect(create_, &QPushButton::clicked, this, &NewFlowSheet::create);

    // The column is 500 wide inside its inset.
    title->setFixedWidth(500);
    // The first refresh sets Create's initial state from the still-empty draft.
    refresh();
    name_->setFocus();
}

void NewFlowSheet::refresh() { create_->setEnabled(draft_.canCreate()); }

void NewFlowSheet::create()
{
    // The draft is checked again, because create() may be reached without the button's enabled
    // state being checked.
    if (!draft_.canCreate())
        return;
    // A retry first clears the previous failure's message and line.
    errorMessage_.reset();
    error_->hide();
    try {
        onCreate_(draft_.creationApplicationText(), draft_.creationName(), draft_.creationCategory());
    } catch (...) {
        qWarning().noquote() << QStringLiteral("New flow creation failed: %1").arg(errorText(std::current_exception()));
        errorMessage_ = failureLine();
        error_->setText(*errorMessage_);
        error_->show();
        return;
    }
    // Reached only when onCreate_ returned normally.
    accept();
}

}  // namespace zembra
