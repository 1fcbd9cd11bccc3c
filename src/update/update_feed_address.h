#pragma once

#include <QUrl>

namespace zembra {

// The update feed address this build was configured with (CMake cache variable
// ZEMBRA_UPDATE_FEED_URL); empty when none.
QUrl buildUpdateFeedAddress();

}  // namespace zembra
