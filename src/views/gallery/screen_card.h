#pragma once

#include "gallery/screen_id.h"

#include <QWidget>
#include <functional>

class QLineEdit;

namespace zembra {

class PhoneThumbnail;
class CardOverlay;

// One screen in a flow band: its tile with a ring for the selection or a search hit, the
// select and delete buttons that come with the pointer, and its editable name under it.
// Shift-click toggles the selection, a double click opens the screen, a drag carries it.
class ScreenCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int nameGap = 8;
    static constexpr int ringWidth = 3;
    static constexpr double radius = 10;

    // What the card's gestures do; the band sets one set for all its cards. A missing
    // handler leaves its gesture without effect and its button hidden.
    struct Handlers {
        std::function<void(const ScreenID&)> open;
        std::function<void(const ScreenID&)> remove;
        std::function<void(const ScreenID&)> toggle;
        std::function<void(const ScreenID&, const QString& name)> rename;
        std::function<void(ScreenCard& card)> drag;
    };

    ScreenCard(double height, double width, QWidget* parent = nullptr);

    void setHandlers(const Handlers* handlers) { handlers_ = handlers; }
    // Shows a screen; `imagePath` may name a missing file, which keeps the placeholder. A name
    // being edited keeps the text typed.
    void display(const ScreenID& id, const QString& imagePath, const QString& name, int commentCount, bool searchHit,
                 bool selected);
    void setSelected(bool selected);
    // A delete asked while the flow's earlier work runs: the card is veiled and takes no
    // gesture until it goes.
    void setDeletePending(bool pending);
    bool isDeletePending() const { return deletePending_; }

    const ScreenID& id() const { return id_; }
    bool isSearchHit() const { return searchHit_; }
    bool isSelected() const { return selected_; }
    bool isHovered() const;
    PhoneThumbnail* tile() const { return tile_; }
    QLineEdit* nameField() const { return name_; }
    // The tile's overlay, which takes the pointer: the buttons' places are in its coordinates.
    QWidget* overlay() const;
    QRectF deleteButtonRect() const;
    QRectF selectButtonRect() const;
    bool deleteButtonShown() const;
    bool selectButtonShown() const;

    // Height of a card whose tile is `height` high.
    static int cardHeight(double height, const QFontMetrics& metrics);

private:
    friend class CardOverlay;
    const Handlers* handlers_ = nullptr;
    ScreenID id_;
    bool searchHit_ = false;
    bool selected_ = false;
    bool deletePending_ = false;
    PhoneThumbnail* tile_;
    QLineEdit* name_;
    CardOverlay* overlay_;
};

}  // namespace zembra
