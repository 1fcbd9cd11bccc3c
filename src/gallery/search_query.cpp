/*
 * Normalizes search text by trimming blank characters at both ends and lower-casing the rest.
 */
#include "gallery/search_query.h"

namespace zembra::SearchQuery {
namespace {

// Tabs are listed apart as they are not space separators; line breaks are neither, so they stay.
bool isBlank(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

}  // namespace

QString make(const QString& searchText)
{
    qsizetype begin = 0;
    qsizetype end = searchText.size();
    while (begin < end && isBlank(searchText.at(begin)))
        ++begin;
    while (end > begin && isBlank(searchText.at(end - 1)))
        --end;
    // Text of blanks only gives an empty query.
    return searchText.mid(begin, end - begin).toLower();
}

}  // namespace zembra::SearchQuery
