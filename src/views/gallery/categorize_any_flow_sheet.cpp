/*
 * Dialog for filing any library flow under an application and a category. A combo box lists the
 * library's flows; choosing one prefills both fields from that flow's summary, and the application
 * text drives the category suggestions. Save reads the flow's stored meta, applies the two texts
 * and stores the result, closing on success and showing an error line otherwise. The flow list and
 * the suggestions are rebuilt whenever the library's summaries change.
 */
#include "views/gallery/categorize_any_flow_sheet.h"

#include "library/category_suggestions.h"
#include "library/flow_library.h"
#include "library/store_outcome.h"
#include "shell/flow_categorizing.h"
#include "views/common/sheet_parts.h"
#include "views/common/suggest_field.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zembra {

QString CategorizeAnyFlowSheet::readFailureLine()
{
    return QStringLiteral("Couldn’t read this flow. Check the library folder and try again.");
}

QString CategorizeAnyFlowSheet::saveFailureLine()
{
    return QStringLiteral("Couldn’t save the flow. Check the library folder and try again.");
}

CategorizeAnyFlowSheet::CategorizeAnyFlowSheet(FlowLibrary& library, QWidget* parent)
    : QDialog(parent), library_(library)
{
    setObjectName(QStringLiteral("categorizeFlowSheet"));
    setWindowTitle(QStringLiteral("Categorize flow"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // With a fixed-size constraint the dialog resizes to fit whenever the error line shows or
    // hides.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(QStringLiteral("Categorize flow"), this);
    title->setFixedWidth(460);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);

    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = new QLabel(QStringLiteral("Flow"), this);
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("flowPicker"));
    picker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(20);
    pickerLabel->setBuddy(picker_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_, 1);
    column->addLayout(pickerRow);

    application_ = new SuggestField(QStringLiteral("Application"), QStringLiteral("e.g. Acme Bank"), this);
    application_->setObjectName(QStringLiteral("applicationField"));
    column->addWidget(application_);
    category_ = new SuggestField(QStringLiteral("Category"), QStringLiteral("e.g. Settings"), this);
    category_->setObjectName(QStringLiteral("categoryField"));
    column->addWidget(category_);

    error_ = addSheetErrorLine(*column, *this, 460);
    const SheetButtons buttons = addSheetButtons(*column, *this, QStringLiteral("Save"));
    cancel_ = buttons.cancel;
    save_ = buttons.confirm;
    connect(save_, &QPushButton::clicked, this, &CategorizeAnyFlowSheet::save);

    connect(application_, &SuggestField::textChanged, this, &CategorizeAnyFlowSheet::updateCategorySuggestions);
    connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 selects no flow, so it is ignored.
        if (index >= 0)
            choose(picker_->itemData(index).toString());
    });
    connect(&library_, &FlowLibrary::summariesChanged, this, &CategorizeAnyFlowSheet::rebuildFlows);

    application_->setSuggestions(CategorySuggestions{library_.summaries()}.applications());
    rebuildFlows();
    // The first sorted flow is chosen at the start; with no flows choose never runs, so Save is
    // disabled here.
    if (!flows_.empty())
        choose(flows_.front().folderName);
    else
        save_->setEnabled(false);
}

void CategorizeAnyFlowSheet::rebuildFlows()
{
    // The picker is refilled under a signal blocker and then reselects the current folder; if that
    // folder is gone, findData gives -1 and the picker shows no item while folderName_ is kept.
    flows_ = FlowCategorizing::sortedFlows(library_.summaries());
    {
        const QSignalBlocker quiet(picker_);
        picker_->clear();
        for (const FlowSummary& flow : flows_)
            picker_->addItem(FlowCategorizing::itemText(flow), flow.folderName);
        picker_->setCurrentIndex(picker_->findData(folderName_));
    }
    application_->setSuggestions(CategorySuggestions{library_.summaries()}.applications());
    updateCategorySuggestions();
}

void CategorizeAnyFlowSheet::choose(const QString& folderName)
{
    // Choosing the current flow again returns early, so the typed fields are not overwritten by a
    // refill.
    if (folderName == folderName_)
        return;
    folderName_ = folderName;
    {
        const QSignalBlocker quiet(picker_);
        // Blocked so that setting the index does not re-enter choose through currentIndexChanged.
        picker_->setCurrentIndex(picker_->findData(folderName_));
    }
    save_->setEnabled(!folderName_.isEmpty());
    prefill(folderName_);
}

void CategorizeAnyFlowSheet::prefill(const QString& folderName)
{
    // A folder missing from the summaries leaves the fields as they are; an absent application or
    // category clears its field.
    for (const FlowSummary& flow : library_.summaries()) {
        if (flow.folderName != folderName)
            continue;
        application_->setText(flow.application.value_or(QString()));
        category_->setText(flow.categoryL1.value_or(QString()));
        return;
    }
}

void CategorizeAnyFlowSheet::updateCategorySuggestions()
{
    // As typed: a trailing space names another application.
    category_->setSuggestions(CategorySuggestions{library_.summaries()}.categories(application_->text()));
}

void CategorizeAnyFlowSheet::showError(const QString& text)
{
    errorMessage_ = text;
    error_->setText(text);
    error_->show();
}

void CategorizeAnyFlowSheet::save()
{
    if (folderName_.isEmpty())
        return;
    // The previous error is cleared first, so a retried save shows only its own outcome.
    errorMessage_.reset();
    error_->hide();
    const std::optional<FlowMeta> meta = library_.meta(folderName_);
    // If the meta cannot be read, nothing is written and the read failure line is shown.
    if (!meta) {
        showError(readFailureLine());
        return;
    }
    // What the store found: a re-file left for the next open stands and is told as such;
    // one that failed says why.
    const StoreOutcome outcome =
        library_.save(FlowCategorizing::applied(*meta, application_->text(), category_->text()), folderName_);
    if (outcome.kind() == StoreOutcome::Kind::done) {
        accept();
        return;
    }
    // Any outcome other than done keeps the sheet open and shows the outcome's own text, or the
    // generic save line when that text is empty.
    showError(outcome.text().isEmpty() ? saveFailureLine() : outcome.text());
}

}  // namespace zembra
