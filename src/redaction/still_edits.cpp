/*
 * Applies a still's edits in memory. Each patch is drawn onto the result of the one before. The
 * blur zones are then frosted over the patched picture. A null result at any step throws a
 * StillEditError naming that step. renderInPlace adds a read from disk before compose and an
 * atomic PNG write after it.
 */
#include "redaction/still_edits.h"

#include "redaction/image_patcher.h"
#include "redaction/image_redactor.h"
#include "redaction/still_edit_error.h"
#include "redaction/still_file.h"

namespace zembra::StillEdits {

QImage compose(QImage picture, const std::vector<Patch>& patches, const std::vector<RedactShape>& shapes,
               const RedactStyle& style)
{
    // A failed StillFile::read arrives here as a null picture, so it is reported as unreadable
    // rather than as a failed patch.
    if (picture.isNull())
        throw StillEditError(StillEditError::Kind::unreadable);
    for (const Patch& patch : patches) {
        picture = ImagePatcher::draw(std::move(picture), patch.image, patch.rect);
        if (picture.isNull())
            throw StillEditError(StillEditError::Kind::patchFailed);
    }
    // With no zones the redactor isn't called, so a picture it would refuse, one pixel across,
    // still passes when there are only patches.
    if (!shapes.empty()) {
        picture = ImageRedactor::redact(std::move(picture), shapes, style);
        if (picture.isNull())
            throw StillEditError(StillEditError::Kind::zonesFailed);
    }
    return picture;
}

QImage renderInPlace(const QString& path, const std::vector<Patch>& patches, const std::vector<RedactShape>& shapes,
                     const RedactStyle& style)
{
    QImage picture = compose(StillFile::read(path), patches, shapes, style);
    // The file is written only after compose has returned, so any failed edit throws before the
    // disk is touched.
    if (!StillFile::writePng(picture, path))
        throw StillEditError(StillEditError::Kind::writeFailed);
    return picture;
}

}  // namespace zembra::StillEdits
