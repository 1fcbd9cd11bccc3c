#pragma once

#include <QStringList>

#include <functional>

class QWidget;

namespace zembra {

class AppSettings;
class ScreenEditorWindow;

// The staged files of a running capture in the screen editor, with no store behind it: the
// editor reads each file straight from staging and titles screens by their position, plays
// clips without re-encoding them, and renders a saved still's patches and zones into the
// staged file itself, keeping no untouched copy. `saved` hears of every file rewritten. The
// window deletes itself when closed; `settings` must outlive it.
ScreenEditorWindow* openCaptureLightbox(QWidget* parent, AppSettings& settings, const QStringList& stagedFiles,
                                        int index, std::function<void(const QString& path)> saved = {});

}  // namespace zembra
