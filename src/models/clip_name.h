#pragma once

#include <QString>

namespace zembra {

// What makes a screen a clip, for the media counts, the media filters and the editor alike:
// its file name (or a path to it), lower-cased, ends ".mov". The name alone decides: a movie
// whose tracks can't be shown is still counted, filtered and opened as a clip.
inline bool isClipName(const QString& fileName)
{
    return fileName.toLower().endsWith(QLatin1String(".mov"));
}

}  // namespace zembra
