#pragma once

#include "session/capture_append_target.h"

#include <QWidget>
#include <optional>

namespace zembra {

// Stands where the capture screen goes until a capture screen is built in: says what a capture
// would do.
class CapturePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit CapturePlaceholder(const std::optional<CaptureAppendTarget>& appendTarget, QWidget* parent = nullptr);

    static QString text(const std::optional<CaptureAppendTarget>& appendTarget);
};

}  // namespace zembra
