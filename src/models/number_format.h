#pragma once

#include <QString>

namespace zembra {

// Shortest text that reads back to the same double, in the style every signature uses:
// "0.5", "1.0", "0.0", "0.3333333333333333", "0.0001", "5e-05", "-2.5", "1e+16".
QString formatShortestDouble(double value);

}  // namespace zembra
