#pragma once

#include "models/figma_thread.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace zembra {

class FigmaAvatarCache;

// The card shown while the pointer rests on a pin: the pin's thread (the root cut to 6 lines,
// the first 4 replies cut to 3, then how many more), or the pin's own text under the user's
// name. White in both appearances; it never takes the pointer.
class CommentPinPreviewCard : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::optional<FigmaThread> thread;
        QString fallbackText;
        Date fallbackCreatedAt;
        std::optional<QString> ownerHandle;
        std::optional<QString> ownerImgURL;
    };

    static constexpr int maxWidth = 300;
    static constexpr int shownReplies = 4;

    CommentPinPreviewCard(const Content& content, FigmaAvatarCache& avatars, QWidget* parent = nullptr);

    int rowCount() const { return rows_; }
    // "… N more replies", empty when every reply shows.
    QString moreRepliesText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int rows_ = 0;
    QLabel* more_ = nullptr;
};

}  // namespace zembra
