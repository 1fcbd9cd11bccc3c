#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace zembra {

// One grouped section of a settings pane: a framed form, with an optional footer under it in
// the caption font. Returns the form to add rows to.
QFormLayout* addSettingsSection(QVBoxLayout& pane, QWidget* parent, const QString& footer = {},
                                QLabel** footerLabel = nullptr);

// The footer text under a section, in the caption font and the secondary colour as deep as its
// size needs.
QLabel* addSettingsFooter(QVBoxLayout& pane, QWidget* parent, const QString& text);

}  // namespace zembra
