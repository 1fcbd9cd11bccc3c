#pragma once

#include "design/app_accent.h"
#include "design/app_appearance.h"
#include "design/color.h"

#include <QObject>
#include <QPalette>

namespace zembra {

// Resolves the effective light or dark scheme from the chosen appearance and the system's
// scheme, and builds the matching Qt palette by hand (Qt 6.4 has no colour-scheme hint).
class Theme : public QObject {
    Q_OBJECT
public:
    explicit Theme(QObject* parent = nullptr);

    AppAppearance appearance() const { return appearance_; }
    void setAppearance(AppAppearance appearance);
    AppAccent accent() const { return accent_; }
    void setAccent(AppAccent accent);
    ColorScheme systemScheme() const { return systemScheme_; }
    void setSystemScheme(ColorScheme scheme);

    // The forced scheme, or the system's when the appearance follows it.
    ColorScheme scheme() const;
    const QColor& resolve(const Color& color) const { return color.resolved(scheme()); }
    QPalette palette() const { return paletteFor(scheme(), accent_); }

    static QPalette paletteFor(ColorScheme scheme, AppAccent accent);

Q_SIGNALS:
    void schemeChanged(zembra::ColorScheme scheme);
    // The scheme or the accent changed: windows take the new palette().
    void paletteChanged();

private:
    void update(ColorScheme before, AppAccent accentBefore);

    AppAppearance appearance_ = AppAppearance::system;
    AppAccent accent_ = AppAccent::blue;
    ColorScheme systemScheme_ = ColorScheme::light;
};

}  // namespace zembra
