#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace zembra {

// Where each entry of a zip archive lies in the file, read from its own headers. libzip's
// consistency check refuses archives whose local headers defer sizes to a data descriptor
// (as libarchive writes them), so the extractor opens archives without it and relies on
// this check instead: every central entry must point at a local header with the same name
// and method, with sizes and checksum that agree (or are deferred to a descriptor that
// agrees), and no two entries nor the central directory may share a byte. Shared bytes are
// how small archives unpack to gigabytes.
class ZipLayout {
public:
    struct Entry {
        QByteArray name;  // raw, as stored in the central directory
        quint64 localOffset = 0;
        quint64 compressedSize = 0;
        quint64 uncompressedSize = 0;
        quint32 crc = 0;
        quint16 method = 0;
        quint64 end = 0;  // one past the last byte of its data (and data descriptor)
    };

    // Throws ZipError (notAnArchive for a file it can't parse, inconsistent for disagreeing
    // or overlapping headers). An archive that two readers could read two ways is refused
    // as inconsistent too: more than one end record that leads to a directory, or a zip64
    // end record that disagrees with the plain one.
    static ZipLayout read(const QString& archive);

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace zembra
