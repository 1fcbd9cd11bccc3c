#pragma once

#include "models/norm_rect.h"

#include <QImage>
#include <QString>
#include <QUuid>
#include <optional>

namespace zembra {

// A clone patch in memory with its pixels; `file` is set once the patch image is stored.
struct PatchDraft {
    QUuid id = QUuid::createUuid();
    QImage image;
    NormRect rect;
    std::optional<QString> file;
};

}  // namespace zembra
