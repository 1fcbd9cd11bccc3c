#pragma once

#include "capture/finish_sheet_rules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zembra {

class SuggestField;

// The sheet that names a new flow at the end of a session: application, category and name,
// with the library's suggestions. It checks and trims nothing; Save hands the three values on.
class FinishSessionSheet : public QDialog {
    Q_OBJECT
public:
    FinishSessionSheet(CategorySuggestions suggestions, const QString& application, const QString& categoryL1,
                       QWidget* parent = nullptr);

    SuggestField* applicationField() const { return application_; }
    SuggestField* categoryField() const { return category_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void saved(const zembra::FinishSheetRules::Values& values);

private:
    CategorySuggestions suggestions_;
    SuggestField* application_;
    SuggestField* category_;
    QLineEdit* name_;
    QPushButton* save_;
    QPushButton* cancel_;
};

}  // namespace zembra
