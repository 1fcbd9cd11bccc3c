#pragma once

#include <QString>
#include <array>
#include <optional>

namespace zembra {

// Layout choice of the capture screen, kept in the preferences.
enum class CaptureView { centered, panel };

inline constexpr std::array<CaptureView, 2> allCaptureViews{CaptureView::centered, CaptureView::panel};

QString rawValue(CaptureView view);
std::optional<CaptureView> captureViewFromRaw(const QString& raw);

}  // namespace zembra
