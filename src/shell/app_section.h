#pragma once

#include <QString>
#include <optional>

namespace zembra {

// The top-level section a main window shows.
enum class AppSection { capture, flows };

QString rawValue(AppSection section);
std::optional<AppSection> appSectionFromRaw(const QString& raw);

}  // namespace zembra
