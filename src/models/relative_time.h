#pragma once

#include "models/date.h"

#include <QString>

namespace zembra {

// A short relative time of `at` seen from `now`: "now", "12 sec. ago", "5 min. ago",
// "3 hr. ago", "2 days ago", "3 wk. ago", "4 mo. ago", "2 yr. ago", and "in 5 min." for
// times ahead. The largest unit that fits at least once is used, counted down.
QString shortRelativeTime(Date at, Date now);

}  // namespace zembra
