/*
 * Paints a dark rounded capsule for a capture state. Captured shows a dot in the connected colour,
 * the word "Captured" and a checkmark. Recording shows a dot in the recording colour, "REC" and
 * the clock when set. sizeHint and paintEvent lay out the same sequence of dot, 6-pixel gap, word,
 * gap and trailer with the same paddings, so they must change together.
 */
#include "views/capture/capture_badge.h"

#include "design/palette.h"
#include "views/common/symbol_icon.h"

#include <QFontMetrics>
#include <QPainter>

namespace zembra {
namespace {

QFont badgeFont(const QFont& base, bool captured)
{
    QFont font = base;
    font.setWeight(captured ? QFont::DemiBold : QFont::Bold);
    if (!captured)
        font.setPointSizeF(base.pointSizeF() * 0.9);
    return font;
}

}  // namespace

CaptureBadge::CaptureBadge(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind)
{
    // Mouse events pass through to whatever lies under the badge.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(kind == Kind::captured ? QStringLiteral("capturedBadge") : QStringLiteral("recordingBadge"));
}

void CaptureBadge::setClock(const QString& clock)
{
    if (clock == clock_)
        return;
    clock_ = clock;
    // A new clock changes the width: the layout is told, the widget resizes to its hint and
    // repaints.
    updateGeometry();
    adjustSize();
    update();
}

QString CaptureBadge::text() const
{
    if (kind_ == Kind::captured)
        return QStringLiteral("Captured");
    return clock_.isEmpty() ? QStringLiteral("REC") : QStringLiteral("REC ") + clock_;
}

QSize CaptureBadge::sizeHint() const
{
    const QFontMetrics fm(badgeFont(font(), kind_ == Kind::captured));
    const int dot = kind_ == Kind::captured ? 8 : 9;
    // A recording badge with a clock measures 9 + 6 + width of "REC" + 6 + clock width, plus 12
    // padding on each side.
    int width = dot + 6 + fm.horizontalAdvance(kind_ == Kind::captured ? QStringLiteral("Captured") : QStringLiteral("REC"));
    if (kind_ == Kind::captured)
        width += 6 + 12;
    else if (!clock_.isEmpty())
        width += 6 + fm.horizontalAdvance(clock_);
    const int padX = kind_ == Kind::captured ? 14 : 12;
    const int padY = kind_ == Kind::captured ? 8 : 7;
    return QSize(width + 2 * padX, fm.height() + 2 * padY);
}

void CaptureBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 178));
    // A radius of half the height makes both ends semicircular.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    const bool captured = kind_ == Kind::captured;
    const QFont font = badgeFont(this->font(), captured);
    p.setFont(font);
    const QFontMetrics fm(font);
    const double dot = captured ? 8 : 9;
    double x = captured ? 14 : 12;
    const double mid = r.center().y();
    p.setBrush(captured ? Palette::connected() : Palette::recording());
    p.drawEllipse(QRectF(x, mid - dot / 2, dot, dot));
    x += dot + 6;
    p.setPen(Qt::white);
    const QString word = captured ? QStringLiteral("Captured") : QStringLiteral("REC");
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(word) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, word);
    x += fm.horizontalAdvance(word) + 6;
    if (captured) {
        const QIcon check = symbolIcon(Symbol::checkmark, Qt::white, 12);
        // The 12×12 checkmark is centred vertically on the same middle line as the dot.
        check.paint(&p, QRect(int(x), int(mid - 6), 12, 12));
    } else if (!clock_.isEmpty()) {
        p.drawText(QRectF(x, 0, fm.horizontalAdvance(clock_) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, clock_);
    }
}

}  // namespace zembra
