#include "design/theme.h"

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
    p.setColor(QPalette::BrightText, Palette::recording());
    p.setColor(QPalette::PlaceholderText, secondary);
    p.setColor(QPalette::ToolTipBase, c(Palette::surfaceElevated()));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, tint);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, tint);
    p.setColor(QPalette::LinkVisited, tint);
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
