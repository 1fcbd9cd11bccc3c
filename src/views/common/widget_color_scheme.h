#pragma once

#include "design/color_scheme.h"

#include <QWidget>

namespace zembra {

// The appearance a widget is drawn in, read from the palette the theme gave it.
inline ColorScheme widgetColorScheme(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

}  // namespace zembra
