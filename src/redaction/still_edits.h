#pragma once

#include "models/norm_rect.h"
#include "redaction/redact_shape.h"
#include "redaction/redact_style.h"

#include <QImage>
#include <QString>

#include <vector>

// Clone patches and blur zones drawn into a still, all in memory, so the file on disk is
// replaced once, whole, or not at all. Stateless, any thread.
namespace zembra::StillEdits {

struct Patch {
    QImage image;
    NormRect rect;
};

// The picture with every patch drawn in order, then the zones frosted in. Throws
// StillEditError when any of them can't be drawn.
QImage compose(QImage picture, const std::vector<Patch>& patches, const std::vector<RedactShape>& shapes,
               const RedactStyle& style);

// Reads `path`, composes the edits over it and puts the PNG back through a temporary file
// and one rename; the file is the only copy, so a failure leaves it as it was. Returns the
// picture now on disk. Throws StillEditError.
QImage renderInPlace(const QString& path, const std::vector<Patch>& patches, const std::vector<RedactShape>& shapes,
                     const RedactStyle& style);

}  // namespace zembra::StillEdits
