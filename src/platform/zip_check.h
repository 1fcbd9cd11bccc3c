#pragma once

#include <QByteArray>
#include <QString>

namespace zembra::ZipCheck {

// Whether `data` is one whole zip archive: its central directory reads, it holds at least one
// file, and every file's bytes are all there and match their checksum. An archive that would
// unpack to more than `maxUnpackedBytes` is refused rather than read to its end. When it is
// not, `reason` (if given) says why, for logs.
bool isComplete(const QByteArray& data, QString* reason = nullptr, qint64 maxUnpackedBytes = qint64(1) << 30);

}  // namespace zembra::ZipCheck
