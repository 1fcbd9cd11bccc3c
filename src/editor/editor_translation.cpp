/*
 * Keeps a translation overlay model alive only while the editor wants one, and feeds it the shown
 * screen and the view. The constructor connects settings and editor signals to update, which
 * creates or drops the model, to bindScreen, which points the model at the screen's file and the
 * host's load and save callbacks, and to followView, which passes the frame, zones and hover
 * point. The handlers call update first, so the model exists or is gone before it is rebound or
 * told about pixels.
 */
#include "editor/editor_translation.h"

#include "editor/screen_editor.h"
#include "storage/app_settings.h"

#include <QPointer>

namespace zembra {

EditorTranslation::EditorTranslation(ScreenEditor& editor, TranslationService& service,
                                     TranslationOverlayModel::Recognize recognize, QObject* parent)
    : QObject(parent), editor_(editor), service_(service), recognize_(std::move(recognize))
{
    AppSettings& settings = editor_.settings();
    // Turning the setting on or off creates or drops the model.
    connect(&settings, &AppSettings::showTranslationChanged, this, &EditorTranslation::update);
    connect(&settings, &AppSettings::translationLanguageChanged, this, [this](const QString& language) {
        // Only an existing model is told; a new one reads the language in update.
        if (model_)
            model_->setLanguage(language);
    });
    connect(&editor_, &ScreenEditor::showOriginalChanged, this, &EditorTranslation::update);
    connect(&editor_, &ScreenEditor::indexChanged, this, [this] {
        update();
        if (model_)
            bindScreen();
    });
    // Another window renamed the screen's file: the overlay reads and rescans it by its new name.
    connect(&editor_, &ScreenEditor::screensFollowed, this, [this] {
        update();
        // Rebinding happens only when the file name changed, so a change that left this screen
        // alone keeps the model's binding.
        if (model_ && model_->path() != editor_.imageURL())
            bindScreen();
    });
    // A save or revert rewrote the pixels: the lines held are another picture's text.
    connect(&editor_, &ScreenEditor::thumbnailReloadRequested, this, [this](const QString& url) {
        if (model_ && url == model_->path())
            model_->pixelsChanged();
    });
    connect(&editor_, &ScreenEditor::viewChanged, this, &EditorTranslation::followView);
    connect(&editor_, &ScreenEditor::shapesChanged, this, &EditorTranslation::followView);
    connect(&editor_, &ScreenEditor::hoverChanged, this, &EditorTranslation::followView);
    update();
}

EditorTranslation::~EditorTranslation() = default;

bool EditorTranslation::wanted() const
{
    // All four conditions must hold, so a clip never gets an overlay.
    return editor_.settings().showTranslation() && !editor_.showOriginal() && !editor_.imageURL().isEmpty()
        && !editor_.isClip();
}

void EditorTranslation::update()
{
    // Nothing changes when the model already matches the wish, so repeated signals keep the same
    // model.
    if (wanted() == bool(model_))
        return;
    if (!wanted()) {
        // The view lets go of the model before it flushes and goes.
        std::unique_ptr<TranslationOverlayModel> old = std::move(model_);
        Q_EMIT modelChanged();
        return;
    }
    // The view is set first, then the language, then the screen, and only then do listeners hear
    // of the model, already fully set.
    model_ = std::make_unique<TranslationOverlayModel>(service_, recognize_);
    followView();
    model_->setLanguage(editor_.settings().translationLanguage());
    bindScreen();
    Q_EMIT modelChanged();
}

void EditorTranslation::bindScreen()
{
    const ScreenEditorHost& host = editor_.host();
    // The screen, not its position: the list may be reordered or renumbered in another window
    // before the lines are read or stored.
    const QPointer<ScreenEditor> editor(&editor_);
    // The screen's key is captured rather than its index. indexNow looks up the screen's current
    // position, and the QPointer makes it −1 once the editor is destroyed; both callbacks skip a
    // negative index.
    const quint64 screen = editor_.screenKey(editor_.index());
    const auto indexNow = [editor, screen] { return editor ? editor->indexOfScreen(screen) : -1; };
    TranslationOverlayModel::LoadLines load;
    // Without a host loader, load stays an empty function.
    if (host.loadTextLines)
        load = [loadTextLines = host.loadTextLines, indexNow]() -> std::optional<RecognisedText> {
            const int index = indexNow();
            return index < 0 ? std::nullopt : loadTextLines(index);
        };
    TranslationOverlayModel::SaveLines save;
    if (host.saveTextLines)
        save = [saveTextLines = host.saveTextLines, indexNow](const RecognisedText& text) {
            if (const int index = indexNow(); index >= 0)
                saveTextLines(index, text);
        };
    model_->setScreen(editor_.imageURL(), std::move(load), std::move(save));
}

void EditorTranslation::followView()
{
    if (!model_)
        return;
    // Only each zone's rectangle is passed, whatever its shape kind.
    std::vector<NormRect> zones;
    zones.reserve(editor_.shapes().size());
    for (const RedactShape& shape : editor_.shapes())
        zones.push_back(shape.rect);
    model_->setFrame(editor_.imageRect());
    model_->setBlurZones(zones);
    model_->setHoverPoint(editor_.hoverPoint());
}

}  // namespace zembra
