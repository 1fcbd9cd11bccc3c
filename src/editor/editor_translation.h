#pragma once

#include "translation/translation_overlay_model.h"

#include <QObject>
#include <memory>

namespace zembra {

class ScreenEditor;
class TranslationService;

// The translation overlay's slot in the editor: an overlay model exists while translation is
// switched on, the original is not being compared and the screen is a still; each time the
// slot comes back the overlay starts afresh. The model follows the editor's screen, image
// rectangle, blur zones and pointer, and the chosen language. Lines load from and store to
// the host for the screen the overlay was given, wherever other windows move its file, so
// translations gathered just before a change of screen reach that screen, not the next one.
// Main thread only.
class EditorTranslation : public QObject {
    Q_OBJECT
public:
    EditorTranslation(ScreenEditor& editor, TranslationService& service,
                      TranslationOverlayModel::Recognize recognize, QObject* parent = nullptr);
    // Hands translations not yet stored to the host.
    ~EditorTranslation() override;

    // The overlay's model while the slot is shown, else null.
    TranslationOverlayModel* model() const { return model_.get(); }

Q_SIGNALS:
    // The overlay was built or removed; a removed model is destroyed right after.
    void modelChanged();

private:
    bool wanted() const;
    void update();
    void bindScreen();
    void followView();

    ScreenEditor& editor_;
    TranslationService& service_;
    TranslationOverlayModel::Recognize recognize_;
    std::unique_ptr<TranslationOverlayModel> model_;
};

}  // namespace zembra
