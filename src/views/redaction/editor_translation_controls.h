#pragma once

#include "views/redaction/translation_overlay_view.h"

#include <QObject>
#include <QPointer>

class QBoxLayout;

namespace zembra {

class EditorCanvas;
class EditorTranslation;
class ScreenEditor;
class TranslationLanguageMenu;
class TranslationService;

// Translation in the editor's window: the language menu in the top bar, bound to the
// preferences, and the overlay drawn over the canvas while the editor's slot holds one.
class EditorTranslationControls : public QObject {
    Q_OBJECT
public:
    // Adds the menu to `topBar`.
    EditorTranslationControls(ScreenEditor& editor, EditorCanvas& canvas, QBoxLayout& topBar,
                              TranslationService& service, QObject* parent = nullptr);
    // Stores translations not yet handed to the host.
    ~EditorTranslationControls() override;

    EditorTranslation& translation() const { return *translation_; }
    TranslationLanguageMenu& menu() const { return *menu_; }
    // The overlay over the canvas while it is shown.
    TranslationOverlayView* overlay() const { return overlay_; }

    // The menu is offered for stills only.
    void updateMenu();

private:
    void updateOverlay();

    ScreenEditor& editor_;
    EditorCanvas& canvas_;
    EditorTranslation* translation_;
    TranslationLanguageMenu* menu_;
    QPointer<TranslationOverlayView> overlay_;
};

}  // namespace zembra
