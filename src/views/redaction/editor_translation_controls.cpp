/*
 * Wires translation into the editor's window. The constructor creates an EditorTranslation that
 * uses the OCR's background recognizer, builds the language menu with actions that read and write
 * the settings, and adds the menu to the top bar's layout. After that, signals keep the menu and
 * the overlay current. The overlay view over the canvas is rebuilt each time the translation's
 * model changes.
 */
#include "views/redaction/editor_translation_controls.h"

#include "editor/editor_translation.h"
#include "editor/screen_editor.h"
#include "ocr/screen_ocr.h"
#include "storage/app_settings.h"
#include "translation/translation_languages.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/translation_language_menu.h"
#include "views/redaction/translation_overlay_view.h"

#include <QBoxLayout>

namespace zembra {

EditorTranslationControls::EditorTranslationControls(ScreenEditor& editor, EditorCanvas& canvas, QBoxLayout& topBar,
                                                     TranslationService& service, QObject* parent)
    : QObject(parent),
      editor_(editor),
      canvas_(canvas),
      translation_(new EditorTranslation(editor, service, &ScreenOCR::recognizeInBackground, this))
{
    AppSettings& settings = editor.settings();
    TranslationLanguageMenu::Actions actions;
    // Each action captures settings and service by reference, so both must outlive the menu.
    actions.armed = [&settings] { return settings.showTranslation(); };
    actions.setArmed = [&settings](bool on) { settings.setShowTranslation(on); };
    actions.language = [&settings] { return settings.translationLanguage(); };
    actions.setLanguage = [&settings](const QString& code) { settings.setTranslationLanguage(code); };
    actions.supportedLanguages = [&service] { return TranslationLanguages::supported(service); };
    // The menu is parented to the widget that owns the top bar's layout.
    menu_ = new TranslationLanguageMenu(std::move(actions), topBar.parentWidget());
    menu_->setObjectName(QStringLiteral("editorTranslationMenu"));
    topBar.addWidget(menu_);

    connect(&settings, &AppSettings::showTranslationChanged, menu_, &TranslationLanguageMenu::refresh);
    connect(&settings, &AppSettings::translationLanguageChanged, menu_, &TranslationLanguageMenu::refresh);
    connect(&editor, &ScreenEditor::indexChanged, this, &EditorTranslationControls::updateMenu);
    connect(translation_, &EditorTranslation::modelChanged, this, &EditorTranslationControls::updateOverlay);
    // Sets the menu and overlay to match the starting state, before any signal arrives.
    updateMenu();
    updateOverlay();
}

EditorTranslationControls::~EditorTranslationControls()
{
    // The overlay goes first, then the translation whose model it was built from.
    delete overlay_;
    delete translation_;
}

void EditorTranslationControls::updateMenu()
{
    // Clips get no menu; the top bar's slot then has nothing visible to show.
    menu_->setVisible(!editor_.isClip());
}

void EditorTranslationControls::updateOverlay()
{
    // Deleting through a null QPointer does nothing, and after the delete the pointer reads null,
    // so when there is no model no overlay remains.
    delete overlay_;
    if (TranslationOverlayModel* model = translation_->model()) {
        overlay_ = new TranslationOverlayView(*model, &canvas_);
        overlay_->setObjectName(QStringLiteral("editorTranslationOverlay"));
        overlay_->show();
    }
}

}  // namespace zembra
