#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zembra::ZipEntryReader {

// What an archive holds and one small file of it, read without unpacking anything, so that
// an archive can be judged before it costs any space. Both refuse, as the extractor does, an
// archive whose headers disagree or could be read two ways. Throw ZipError.

// The entry names, as stored, in the archive's order.
QStringList names(const QString& archive);
// The bytes of the file entry `name`; refused (tooLarge) when it unpacks to more than
// `maxBytes`, and (readFailed) when its data don't match its checksum.
QByteArray read(const QString& archive, const QString& name, qint64 maxBytes);

}  // namespace zembra::ZipEntryReader
