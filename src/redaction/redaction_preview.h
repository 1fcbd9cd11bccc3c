#pragma once

#include "redaction/redact_style.h"

#include <QImage>
#include <QString>

// The preview of a blur preset in the redaction settings: the mock phone screen, its left half
// sharp and its right half frosted with the preset, through the same pipeline as the stills.
namespace zembra::RedactionPreview {

inline constexpr int width = 260;
inline constexpr int height = 132;

// Null when the sample, the mask or the blend can't be made.
QImage render(const RedactStyle& style, bool dark);

// The slider value texts: opacity as a truncated percentage ("35%"), blur truncated ("50").
QString opacityText(double opacity);
QString blurText(double blur);

}  // namespace zembra::RedactionPreview
