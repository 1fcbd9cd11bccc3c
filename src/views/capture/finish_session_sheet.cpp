/*
 * Builds the fixed-width Save Flow dialog with application and category suggestion fields and a
 * flow-name line edit, prefilled with the given application and category. The category's
 * suggestions follow the application text and are recomputed from the stored CategorySuggestions
 * on every change. Save builds the values through FinishSheetRules::values, accepts the dialog and
 * then emits saved, while Cancel only rejects.
 */
#include "views/capture/finish_session_sheet.h"

#include "views/common/placeholder_ink.h"
#include "views/common/small_print_label.h"
#include "views/common/suggest_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {

FinishSessionSheet::FinishSessionSheet(CategorySuggestions suggestions, const QString& application,
                                       const QString& categoryL1, QWidget* parent)
    : QDialog(parent), suggestions_(std::move(suggestions))
{
    setObjectName(QStringLiteral("finishSessionSheet"));
    setWindowTitle(QStringLiteral("Save Flow"));
    setFixedWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Save Flow"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);

    application_ = new SuggestField(QStringLiteral("Application"), QStringLiteral("e.g. Ridebook"), this);
    application_->setObjectName(QStringLiteral("applicationField"));
    // The application field suggests from the whole library, independent of the category.
    application_->setSuggestions(suggestions_.applications());
    application_->setText(application);
    column->addWidget(application_);

    category_ = new SuggestField(QStringLiteral("Category"), QStringLiteral("optional"), this);
    category_->setObjectName(QStringLiteral("categoryField"));
    category_->setText(categoryL1);
    column->addWidget(category_);
    // Recomputes the category choices for the typed application; it runs once for the prefilled
    // value and then on every edit.
    const auto followApplication = [this](const QString& app) {
        category_->setSuggestions(FinishSheetRules::categoryOptions(suggestions_, app));
    };
    followApplication(application);
    connect(application_, &SuggestField::textChanged, this, followApplication);

    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    auto* caption = new SmallPrintLabel(QStringLiteral("Flow name"), this);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("flowNameField"));
    name_->setPlaceholderText(QStringLiteral("e.g. Booking a ride"));
    keepPlaceholderReadable(*name_);
    nameColumn->addWidget(caption);
    nameColumn->addWidget(name_);
    column->addLayout(nameColumn);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("finishCancelButton"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("finishSaveButton"));
    // As the default button, Save is pressed by Enter in any field.
    save_->setDefault(true);
    save_->setAutoDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        // The three texts are read before accept(), so saved carries exactly what was typed.
        const FinishSheetRules::Values values =
            FinishSheetRules::values(application_->text(), name_->text(), category_->text());
        accept();
        Q_EMIT saved(values);
    });
    // Focus starts on the name, the field most likely to be empty because the other two can come
    // prefilled.
    name_->setFocus();
}

}  // namespace zembra
