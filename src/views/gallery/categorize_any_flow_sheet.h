#pragma once

#include "models/flow_summary.h"

#include <QDialog>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace zembra {

class FlowLibrary;
class SuggestField;

// Files any flow of the library under an application and a category: pick the flow, edit the
// two fields (they start with the flow's values), save through the library. A save that
// failed, or that a file step left for the next open, keeps the sheet open with a line saying
// what the store found.
class CategorizeAnyFlowSheet : public QDialog {
    Q_OBJECT
public:
    explicit CategorizeAnyFlowSheet(FlowLibrary& library, QWidget* parent = nullptr);

    static QString readFailureLine();
    static QString saveFailureLine();

    QString folderName() const { return folderName_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    QComboBox* flowPicker() const { return picker_; }
    SuggestField* applicationField() const { return application_; }
    SuggestField* categoryField() const { return category_; }
    QLabel* errorLine() const { return error_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

    // What the Save button does.
    void save();

private:
    void rebuildFlows();
    void choose(const QString& folderName);
    void prefill(const QString& folderName);
    void updateCategorySuggestions();
    void showError(const QString& text);

    FlowLibrary& library_;
    std::vector<FlowSummary> flows_;
    QString folderName_;
    std::optional<QString> errorMessage_;

    QComboBox* picker_;
    SuggestField* application_;
    SuggestField* category_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* save_;
};

}  // namespace zembra
