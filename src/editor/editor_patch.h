#pragma once

#include "models/norm_rect.h"
#include "redaction/patch_draft.h"

#include <QImage>
#include <QString>
#include <QUuid>
#include <optional>

namespace zembra {

// A clone patch on the canvas: the copied pixels over a normalised rectangle; `file` is set
// once the host has stored the patch image. Converts field for field to and from PatchDraft.
struct EditorPatch {
    QUuid id = QUuid::createUuid();
    QImage image;
    NormRect rect;
    std::optional<QString> file;

    static EditorPatch fromDraft(const PatchDraft& d) { return {d.id, d.image, d.rect, d.file}; }
    PatchDraft toDraft() const { return {id, image, rect, file}; }
};

}  // namespace zembra
