#pragma once

#include "library/category_suggestions.h"

#include <QString>
#include <QStringList>
#include <optional>

// What the sheet that names a new flow offers and hands back. It trims nothing: naming rules
// belong to the session.
namespace zembra::FinishSheetRules {

struct Values {
    std::optional<QString> application;
    QString name;
    std::optional<QString> categoryL1;

    bool operator==(const Values&) const = default;
};

// The categories of the application as typed; none while it is empty.
QStringList categoryOptions(const CategorySuggestions& suggestions, const QString& application);
// Empty application and category become absent; everything else passes as typed.
Values values(const QString& application, const QString& name, const QString& categoryL1);
// The library's flows for the suggestions, read from index.json at `root`; none when it is
// missing or can't be read.
CategorySuggestions suggestions(const QString& root);

}  // namespace zembra::FinishSheetRules
