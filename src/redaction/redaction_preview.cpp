/*
 * Builds the settings preview through the same steps as a still. A mask covers the right half of
 * the sample screen, the whole sample is frosted, and the result is blended over the sharp sample.
 * It also formats the slider values as whole numbers.
 */
#include "redaction/redaction_preview.h"

#include "redaction/image_redactor.h"
#include "redaction/redact_shape.h"

#include <cmath>

namespace zembra::RedactionPreview {

QImage render(const RedactStyle& style, bool dark)
{
    const QImage sample = ImageRedactor::sampleContent(width, height, dark);
    if (sample.isNull())
        return {};
    RedactShape rightHalf;
    rightHalf.kind = RedactShape::Kind::rect;
    // With x 0.5 and width 0.5 the zone covers the right half at full height.
    rightHalf.rect = NormRect{0.5, 0, 0.5, 1};
    const QImage mask = ImageRedactor::maskImage({rightHalf}, sample.size());
    if (mask.isNull())
        return {};
    return ImageRedactor::blend(ImageRedactor::frostedImage(sample, style), sample, mask);
}

// In doubles, 0.29 * 100 is 28.999999999999996; the tiny addend brings it to 29 before it is
// truncated.
QString opacityText(double opacity)
{
    // Truncated, so 0.999 never reads as 100%.
    const double percent = std::trunc(opacity * 100.0 + 1e-9);
    return QString::number(static_cast<long long>(percent)) + QLatin1Char('%');
}

// This truncates rather than rounds, so 49.9 shows as "49".
QString blurText(double blur) { return QString::number(static_cast<long long>(std::trunc(blur))); }

}  // namespace zembra::RedactionPreview
