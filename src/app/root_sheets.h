#pragma once

namespace zembra {

class RootView;

// The sheets a main window's root opens over its window: each is window-modal and deletes
// itself when it closes.
void showNewFlowSheet(RootView& root);
void showCategorizeSheet(RootView& root);

}  // namespace zembra
