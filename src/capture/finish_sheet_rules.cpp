/*
 * Shapes the finish sheet's input: category options appear only once an application is typed,
 * empty fields become absent, and suggestions come from the library index.
 */
#include "capture/finish_sheet_rules.h"

#include "storage/flow_store.h"

namespace zembra::FinishSheetRules {

QStringList categoryOptions(const CategorySuggestions& suggestions, const QString& application)
{
    if (application.isEmpty())
        return {};
    return suggestions.categories(application);
}

Values values(const QString& application, const QString& name, const QString& categoryL1)
{
    Values out;
    if (!application.isEmpty())
        out.application = application;
    out.name = name;
    if (!categoryL1.isEmpty())
        out.categoryL1 = categoryL1;
    return out;
}

CategorySuggestions suggestions(const QString& root)
{
    try {
        return CategorySuggestions{FlowStore(root).loadIndexSnapshotForMutation().index.flows};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace zembra::FinishSheetRules
