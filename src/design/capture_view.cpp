/*
 * Maps a capture-screen layout to its stored text and back, parsing by trying each layout's
 * rawValue in turn; unmatched text gives nullopt.
 */
#include "design/capture_view.h"

namespace zembra {

QString rawValue(CaptureView view)
{
    return view == CaptureView::panel ? QStringLiteral("panel") : QStringLiteral("centered");
}

std::optional<CaptureView> captureViewFromRaw(const QString& raw)
{
    for (const CaptureView v : allCaptureViews) {
        if (raw == rawValue(v))
            return v;
    }
    return std::nullopt;
}

}  // namespace zembra
