#pragma once

#include "library/category_suggestions.h"
#include "shell/new_flow_draft.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zembra {

class SuggestField;

// Creates an empty flow in the selected application: a category (optional, with suggestions)
// and a name. Closes when the creation succeeds; any failure shows one fixed line.
class NewFlowSheet : public QDialog {
    Q_OBJECT
public:
    // Creates the flow from (application, name, category); throws on failure.
    using OnCreate = std::function<void(const std::optional<QString>& application, const QString& name,
                                        const std::optional<QString>& category)>;

    NewFlowSheet(CategorySuggestions suggestions, const std::optional<QString>& candidateApplication, OnCreate onCreate,
                 QWidget* parent = nullptr);

    static QString failureLine();

    const NewFlowDraft& draft() const { return draft_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }

    SuggestField* categoryField() const { return category_; }
    QLineEdit* nameField() const { return name_; }
    QLabel* errorLine() const { return error_; }
    QPushButton* createButton() const { return create_; }
    QPushButton* cancelButton() const { return cancel_; }

    // What the Create button does.
    void create();

private:
    void refresh();

    CategorySuggestions suggestions_;
    OnCreate onCreate_;
    NewFlowDraft draft_;
    std::optional<QString> errorMessage_;

    SuggestField* category_;
    QLineEdit* name_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* create_;
};

}  // namespace zembra
