#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QWidget;

namespace zembra {

class CommentCapsuleInput;
class CommentPinPreviewCard;
class CommentPinShape;
class CommentThreadPanel;
class FigmaAccountCache;
class FigmaAvatarCache;
class ScreenEditor;

// The comment pins over the editor's canvas: local pins, the draft pin, the capsule, the pins
// of pulled threads, the hover card, the thread panel and a failure note, each a child widget
// of the canvas stacked in that order. It draws the editor's comment state and forwards every
// gesture to the editor; it holds no state of its own.
class EditorCommentLayer : public QObject {
    Q_OBJECT
public:
    EditorCommentLayer(ScreenEditor& editor, QWidget& canvas, FigmaAccountCache& account, FigmaAvatarCache& avatars,
                       QObject* parent = nullptr);
    ~EditorCommentLayer() override;

    const std::vector<CommentPinShape*>& localPins() const { return localPins_; }
    const std::vector<CommentPinShape*>& remotePins() const { return remotePins_; }
    CommentPinShape* draftPin() const { return draftPin_; }
    CommentCapsuleInput* capsule() const { return capsule_; }
    CommentPinPreviewCard* card() const { return card_; }
    CommentThreadPanel* panel() const { return panel_; }
    QLabel* note() const { return note_; }

    // Handed to every thread panel: asks before a thread is deleted (tests answer it).
    std::function<bool(QWidget*)> confirmDelete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncAll();
    void syncPins();
    void syncCapsule();
    void syncCard();
    void syncPanel();
    void syncNote();
    void restack();

    ScreenEditor& editor_;
    QWidget& canvas_;
    FigmaAccountCache& account_;
    FigmaAvatarCache& avatars_;
    std::vector<CommentPinShape*> localPins_;
    std::vector<CommentPinShape*> remotePins_;
    CommentPinShape* draftPin_ = nullptr;
    CommentCapsuleInput* capsule_ = nullptr;
    std::optional<QString> capsuleTarget_;
    CommentPinPreviewCard* card_ = nullptr;
    QString cardKey_;
    CommentThreadPanel* panel_ = nullptr;
    QString panelKey_;
    QLabel* note_ = nullptr;
    QPointer<QWidget> window_;
};

}  // namespace zembra
