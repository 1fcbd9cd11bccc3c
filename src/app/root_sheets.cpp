/*
 * Builds each sheet from the root's library and settings and hands it to one shared presenter;
 * show returns at once, so the caller carries on while the sheet is open.
 */
#include "app/root_sheets.h"

#include "app/root_view.h"
#include "library/category_suggestions.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"
#include "views/gallery/categorize_any_flow_sheet.h"
#include "views/gallery/new_flow_sheet.h"

namespace zembra {
namespace {

// Raised and activated after show so the sheet takes the focus over its window.
void present(QDialog* sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

}  // namespace

void showNewFlowSheet(RootView& root)
{
    // Creating goes through RootView::createFlow, which selects the flow's application and scrolls
    // the gallery to it.
    auto create = [&root](const std::optional<QString>& application, const QString& name,
                          const std::optional<QString>& category) { root.createFlow(application, name, category); };
    present(new NewFlowSheet(CategorySuggestions{root.library().summaries()}, root.settings().selectedApp(),
                             std::move(create), root.window()));
}

void showCategorizeSheet(RootView& root) { present(new CategorizeAnyFlowSheet(root.library(), root.window())); }

}  // namespace zembra
