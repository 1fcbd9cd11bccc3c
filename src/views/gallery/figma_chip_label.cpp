/*
 * Paints the export chip as a capsule 26 high: the accent tint, the send symbol, "Drag to Figma"
 * and, when a time is set, a smaller time line under it. sizeHint measures the wider of the two
 * lines in the fonts paintEvent draws with, so setExportedAt updates geometry as well as
 * repainting. Both text colours go through Contrast against the tint composited over the surface
 * colour.
 */
#include "views/gallery/figma_chip_label.h"

#include "design/contrast.h"
#include "design/palette.h"
#include "views/common/symbol_icon.h"
#include "views/common/widget_color_scheme.h"

#include <QLocale>
#include <QPainter>

namespace zembra {
namespace {

constexpr int chipHeight = 26;
constexpr int padX = 10;
constexpr int iconSize = 13;
constexpr int spacing = 5;

}  // namespace

FigmaChipLabel::FigmaChipLabel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("figmaChipLabel"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont FigmaChipLabel::titleFont() const
{
    QFont f = font();
    f.setWeight(QFont::Medium);
    // A pixel-sized font keeps its size; a point font shrinks to 85% here and to 72% for the time.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.85);
    return f;
}

QFont FigmaChipLabel::timeFont() const
{
    QFont f = font();
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 0.72);
    return f;
}

QString FigmaChipLabel::formatTime(const QDateTime& when)
{
    const QLocale locale;
    const QString time = locale.toString(when.time(), QLocale::ShortFormat);
    // The date in a fixed day and abbreviated month pattern, the time in the locale's short form.
    return locale.toString(when.date(), QStringLiteral("d MMM")) + QLatin1Char(' ') + time;
}

// Empty when no export time is set.
QString FigmaChipLabel::timeText() const { return exportedAt_ ? formatTime(*exportedAt_) : QString(); }

void FigmaChipLabel::setExportedAt(const std::optional<QDateTime>& when)
{
    exportedAt_ = when;
    updateGeometry();
    update();
}

QSize FigmaChipLabel::sizeHint() const
{
    const int title = QFontMetrics(titleFont()).horizontalAdvance(QStringLiteral("Drag to Figma"));
    const int time = exportedAt_ ? QFontMetrics(timeFont()).horizontalAdvance(timeText()) : 0;
    // Padding both sides, icon, gap and the wider line, plus 1 pixel; the height stays 26 whatever
    // the fonts.
    return QSize(padX * 2 + iconSize + spacing + std::max(title, time) + 1, chipHeight);
}

void FigmaChipLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = palette().color(QPalette::Highlight);
    // On a dark window the accent itself reads too dark over its own tint.
    const QColor accent = widgetColorScheme(*this) == ColorScheme::dark ? base.lighter(150) : base;
    QColor fill = base;
    fill.setAlphaF(0.16);
    // Both lines are small print on the tinted capsule over the band's action bar: as deep (or
    // as light) as they need to read.
    const QColor ground = Contrast::over(fill, Palette::surface().resolved(widgetColorScheme(*this)));
    // The title is the accent adjusted until it reaches the small-text contrast ratio on that
    // ground.
    const QColor titleInk = Contrast::readableOn(accent, ground, Contrast::smallTextRatio);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF r = rect();
    // A radius of half the height rounds both ends.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);

    symbolIcon(Symbol::sendToApp, accent, iconSize)
        .paint(&p, QRect(padX, (chipHeight - iconSize) / 2, iconSize, iconSize));
    const int x = padX + iconSize + spacing;
    const QFontMetrics title(titleFont());
    const QFontMetrics time(timeFont());
    // The two lines overlap by 2 so both fit in 26: a 15-pixel title and a 12-pixel time give 25,
    // starting at (26 − 25) / 2 = 0.
    const int lines = title.height() + (exportedAt_ ? time.height() - 2 : 0);
    int y = (chipHeight - lines) / 2;
    p.setPen(titleInk);
    p.setFont(titleFont());
    p.drawText(QRect(x, y, width() - x, title.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Drag to Figma"));
    if (exportedAt_) {
        // The time line starts 2 above the title's bottom, matching the overlap counted above.
        y += title.height() - 2;
        QColor soft = accent;
        soft.setAlphaF(0.8);
        // The softer 80% accent is also checked for contrast, so it may come out deeper or lighter
        // than painted.
        p.setPen(Contrast::readableOn(soft, ground, Contrast::smallTextRatio));
        p.setFont(timeFont());
        p.drawText(QRect(x, y, width() - x, time.height()), Qt::AlignLeft | Qt::AlignVCenter, timeText());
    }
}

}  // namespace zembra
