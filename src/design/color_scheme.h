#pragma once

namespace zembra {

// The two appearances a colour can be drawn in.
enum class ColorScheme { light, dark };

}  // namespace zembra
