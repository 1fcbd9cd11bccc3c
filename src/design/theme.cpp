#include "design/theme.h"

#include "design/contrast.h"
#include "design/palette.h"

namespace zembra {

Theme::Theme(QObject* parent) : QObject(parent) {}

void Theme::setAppearance(AppAppearance appearance)
{
    const ColorScheme before = scheme();
    appearance_ = appearance;
    update(before, accent_);
}

void Theme::setAccent(AppAccent accent)
{
    const AppAccent before = accent_;
    accent_ = accent;
    update(scheme(), before);
}

void Theme::setSystemScheme(ColorScheme scheme)
{
    const ColorScheme before = this->scheme();
    systemScheme_ = scheme;
    update(before, accent_);
}

ColorScheme Theme::scheme() const { return forcedScheme(appearance_).value_or(systemScheme_); }

void Theme::update(ColorScheme before, AppAccent accentBefore)
{
    const ColorScheme now = scheme();
    if (now != before)
        Q_EMIT schemeChanged(now);
    if (now != before || accent_ != accentBefore)
        Q_EMIT paletteChanged();
}

QPalette Theme::paletteFor(ColorScheme scheme, AppAccent accent)
{
    const auto c = [scheme](const Color& color) { return color.resolved(scheme); };
    const QColor tint = color(accent);
    const QColor text = c(Palette::textPrimary());
    const QColor secondary = c(Palette::textSecondary());
    const QColor border = c(Palette::thumbnailBorder());

    QPalette p;
    p.setColor(QPalette::Window, c(Palette::windowBackground()));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, c(Palette::surface()));
    p.setColor(QPalette::AlternateBase, c(Palette::surfaceElevated()));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, c(Palette::surfaceElevated()));
    p.setColor(QPalette::ButtonText, text);
    // Failure texts (error lines, refused input) are drawn in BrightText.
    p.setColor(QPalette::BrightText, c(Palette::danger()));
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::ToolTipBase, c(Palette::surfaceElevated()));
    p.setColor(QPalette::ToolTipText, text);
    // White text stays readable on the selection, whatever the accent, also as smoothing paints
    // it: its edges never quite reach white, so the selection keeps a little over the minimum.
    // Links are the accent as deep or as light as the window needs to read them.
    const QColor selection = Contrast::readableOn(tint, Qt::white, Contrast::minimumRatio + 0.1);
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, Qt::white);
    const QColor link =
        Contrast::readableOn(Contrast::readableOn(tint, c(Palette::windowBackground())), c(Palette::surface()));
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link);
    // Bevel shades for styles that draw frames from them.
    p.setColor(QPalette::Light, c(Palette::surface()));
    p.setColor(QPalette::Midlight, c(Palette::surfaceElevated()));
    p.setColor(QPalette::Mid, border);
    p.setColor(QPalette::Dark, border);
    p.setColor(QPalette::Shadow, scheme == ColorScheme::dark ? QColor(Qt::black) : border.darker(150));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, secondary);
    return p;
}

}  // namespace zembra
