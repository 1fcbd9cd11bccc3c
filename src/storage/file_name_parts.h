#pragma once

#include <QString>

#include <optional>
#include <utility>

// Stem and extension of a file name, as screens, originals, patches and sidecars are named.
namespace zembra::FileNameParts {

// The extension is what follows the last dot, unless that dot starts or ends the name.
inline std::pair<QString, std::optional<QString>> split(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {name, std::nullopt};
    return {name.left(dot), name.mid(dot + 1)};
}

inline QString stem(const QString& name)
{
    return split(name).first;
}

}  // namespace zembra::FileNameParts
