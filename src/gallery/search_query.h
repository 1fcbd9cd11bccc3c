#pragma once

#include <QString>

// The library search text as it is matched.
namespace zembra::SearchQuery {

// Spaces (any Unicode space separator) and tabs trimmed at both ends, line breaks kept, then
// lower-cased by the full Unicode rules; empty means no search.
QString make(const QString& searchText);

}  // namespace zembra::SearchQuery
