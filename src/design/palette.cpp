/*
 * Defines each shared colour once, as a function-local static built on first call and returned by
 * reference, so the reference stays valid for the program's life. Each Color pairs a light and a
 * dark value given as RGBA fractions, while the signal colours are single QColors.
 */
#include "design/palette.h"

namespace zembra::Palette {
namespace {

// Arguments are the light colour's red, green, blue and alpha, then the dark colour's, each from 0
// to 1.
Color make(float lr, float lg, float lb, float la, float dr, float dg, float db, float da)
{
    return Color{QColor::fromRgbF(lr, lg, lb, la), QColor::fromRgbF(dr, dg, db, da)};
}

}  // namespace

const Color& windowBackground()
{
    static const Color c = make(1.0f, 1.0f, 1.0f, 1, 0.07f, 0.07f, 0.08f, 1);
    return c;
}

const Color& sidebarBackground()
{
    static const Color c = make(0.93f, 0.93f, 0.95f, 1, 0.10f, 0.10f, 0.12f, 1);
    return c;
}

const Color& surface()
{
    static const Color c = make(1.0f, 1.0f, 1.0f, 1, 0.14f, 0.14f, 0.16f, 1);
    return c;
}

const Color& surfaceElevated()
{
    static const Color c = make(0.97f, 0.97f, 0.98f, 1, 0.18f, 0.18f, 0.21f, 1);
    return c;
}

const Color& separator()
{
    // Separator and secondary text are translucent black or white, so what is seen depends on what
    // lies beneath; Contrast::over composites such colours before any ratio is measured.
    static const Color c = make(0, 0, 0, 0.10f, 1.0f, 1.0f, 1.0f, 0.10f);
    return c;
}

const Color& thumbnailBorder()
{
    static const Color c = make(0.77f, 0.77f, 0.79f, 1, 0.26f, 0.26f, 0.28f, 1);
    return c;
}

const Color& textPrimary()
{
    static const Color c = make(0.08f, 0.08f, 0.10f, 1, 0.96f, 0.96f, 0.98f, 1);
    return c;
}

const Color& textSecondary()
{
    static const Color c = make(0, 0, 0, 0.55f, 1.0f, 1.0f, 1.0f, 0.55f);
    return c;
}

const Color& danger()
{
    static const Color c = make(0.78f, 0.16f, 0.16f, 1, 1.0f, 0.42f, 0.42f, 1);
    return c;
}

const QColor& recording()
{
    static const QColor c = QColor::fromRgbF(1.0f, 0.27f, 0.23f);
    return c;
}

const QColor& connected()
{
    static const QColor c = QColor::fromRgbF(0.19f, 0.82f, 0.35f);
    return c;
}

}  // namespace zembra::Palette
