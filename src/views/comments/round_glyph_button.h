#pragma once

#include "views/comments/comment_glyphs.h"

#include <QAbstractButton>

namespace zembra {

// A small round button with one white glyph: blue while it can be pressed, grey otherwise.
class RoundGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    RoundGlyphButton(CommentGlyphs::Glyph glyph, int diameter, QColor enabledFill, QColor disabledFill,
                     QWidget* parent = nullptr);

    QColor currentFill() const { return isEnabled() ? enabledFill_ : disabledFill_; }
    QSize sizeHint() const override { return {diameter_, diameter_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CommentGlyphs::Glyph glyph_;
    int diameter_;
    QColor enabledFill_;
    QColor disabledFill_;
};

}  // namespace zembra
