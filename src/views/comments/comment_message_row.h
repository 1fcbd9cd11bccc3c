#pragma once

#include "models/date.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace zembra {

class FigmaAvatarCache;

// One message of a comment thread: the author's round avatar, the author ("You" for an empty
// handle) with the time relative to now, and the text exactly as written, never as markup.
// The text is laid out at the width given, cut to `maxLines` lines when that is set.
class CommentMessageRow : public QWidget {
    Q_OBJECT
public:
    struct Message {
        QString authorHandle;
        std::optional<QString> authorImgURL;
        Date createdAt;
        QString text;
    };

    static constexpr int avatarSize = 24;
    static constexpr int spacing = 10;

    CommentMessageRow(const Message& message, int width, std::optional<int> maxLines, FigmaAvatarCache& avatars,
                      QWidget* parent = nullptr);

    QString authorText() const;
    QString timeText() const;
    // The text as shown: the message, or its first lines ending in "…".
    QString shownText() const;
    bool showsAvatarImage() const;

    // The first `maxLines` lines of `text` wrapped at `width`, the last ending in "…" when cut.
    static QString limitLines(const QString& text, const QFont& font, int width, int maxLines);

private:
    QLabel* author_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* text_ = nullptr;
    QWidget* avatar_ = nullptr;
};

// The user's own avatar beside the reply field, or the grey placeholder.
class AvatarView : public QWidget {
    Q_OBJECT
public:
    AvatarView(FigmaAvatarCache& avatars, std::optional<QString> url, QWidget* parent = nullptr);
    void setURL(std::optional<QString> url);
    bool showsImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FigmaAvatarCache& avatars_;
    std::optional<QString> url_;
};

}  // namespace zembra
