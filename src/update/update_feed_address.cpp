/*
 * Returns the feed URL compiled in through ZEMBRA_UPDATE_FEED_URL, or an empty URL.
 */
#include "update/update_feed_address.h"

#ifndef ZEMBRA_UPDATE_FEED_URL
#define ZEMBRA_UPDATE_FEED_URL ""
#endif

namespace zembra {

QUrl buildUpdateFeedAddress() { return QUrl(QStringLiteral(ZEMBRA_UPDATE_FEED_URL)); }

}  // namespace zembra
