#pragma once

#include "gallery/screen_id.h"

#include <QWidget>

class QLabel;

namespace zembra {

class PhoneThumbnail;

// One screen in a flow band: its tile, its name under it, and a ring when the screen's
// text matches the search.
class ScreenCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int nameGap = 8;
    static constexpr int ringWidth = 3;

    ScreenCard(double height, double width, QWidget* parent = nullptr);

    // Shows a screen; `imagePath` may name a missing file, which keeps the placeholder.
    void display(const ScreenID& id, const QString& imagePath, const QString& name, int commentCount, bool searchHit);
    const ScreenID& id() const { return id_; }
    bool isSearchHit() const { return searchHit_; }
    PhoneThumbnail* tile() const { return tile_; }
    QLabel* nameLabel() const { return name_; }

    // Height of a card whose tile is `height` high.
    static int cardHeight(double height, const QFontMetrics& metrics);

private:
    ScreenID id_;
    bool searchHit_ = false;
    PhoneThumbnail* tile_;
    QLabel* name_;
    QWidget* ring_;
};

}  // namespace zembra
