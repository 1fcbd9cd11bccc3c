#pragma once

#include "models/figma_thread.h"

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zembra {

class AvatarView;
class FigmaAccountCache;
class FigmaAvatarCache;
class RoundGlyphButton;

// The floating panel of one Figma thread: the root message and every reply in a scrolling
// list, a header with the thread's actions, and a field to reply. It stores nothing; every
// action is the host's. It owns only the reply being typed and whether it is being sent.
class CommentThreadPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // Absent: no edit button.
        std::function<void()> onEdit;
        // Sends the reply as typed; true when it was accepted.
        std::function<QFuture<bool>(const QString&)> onReply;
        // Called only once the deletion was confirmed.
        std::function<void()> onDelete;
        std::function<void()> onOpenInFigma;
        std::function<void()> onClose;
    };

    static constexpr int panelWidth = 340;
    static constexpr int maxMessagesHeight = 220;
    static QString deleteQuestion() { return QStringLiteral("Delete this thread? Its replies are deleted with it."); }
    static QString replyFailedText() { return QStringLiteral("Couldn't send the reply. Try again."); }

    CommentThreadPanel(const FigmaThread& thread, std::optional<QString> lockNote, bool canDelete, Actions actions,
                       FigmaAccountCache& account, FigmaAvatarCache& avatars, QWidget* parent = nullptr);

    // A new copy of the thread (pulled again): redrawn, the reply being typed kept.
    void setThread(const FigmaThread& thread);
    // Centres the panel on `point` of its parent.
    void setAnchor(const QPointF& point);

    // Asks whether to delete; the default shows a dialog with "Delete thread" and Cancel.
    std::function<bool(QWidget* parent)> confirmDelete;

    bool sending() const { return sending_; }
    bool sendable() const;
    int messageCount() const;
    QLineEdit& replyField() const { return *replyField_; }
    RoundGlyphButton& sendButton() const { return *send_; }
    QToolButton* editButton() const { return edit_; }
    QToolButton* deleteButton() const { return delete_; }
    QToolButton& openButton() const { return *open_; }
    QToolButton& closeButton() const { return *close_; }
    QLabel* lockNoteLabel() const { return lockNote_; }
    // The short line shown after a refused reply; empty otherwise.
    QString failureNote() const;
    QScrollArea& messages() const { return *scroll_; }
    AvatarView& ownerAvatar() const { return *ownerAvatar_; }

public Q_SLOTS:
    void send();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillMessages();
    void updateSendable();
    void askDelete();
    void showOwnerAvatar();

    FigmaThread thread_;
    Actions actions_;
    FigmaAccountCache& account_;
    FigmaAvatarCache& avatars_;
    bool sending_ = false;
    QPointF anchor_;
    bool anchored_ = false;

    QLabel* lockNote_ = nullptr;
    QToolButton* edit_ = nullptr;
    QToolButton* open_ = nullptr;
    QToolButton* delete_ = nullptr;
    QToolButton* close_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* failure_ = nullptr;
    AvatarView* ownerAvatar_ = nullptr;
    QLineEdit* replyField_ = nullptr;
    RoundGlyphButton* send_ = nullptr;
};

}  // namespace zembra
