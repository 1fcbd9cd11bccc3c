/*
 * Answers questions about an archive from its checked headers. names comes straight from
 * ZipLayout. read first lets ZipLayout validate the archive, then opens it with libzip. It
 * requires libzip's index for the name to hold the same raw name in the layout, and it enforces
 * the size cap against the checked uncompressed size. The entry is read into a buffer one byte
 * larger than declared. Failures are thrown as ZipError, and ZipHandle discards the libzip handle
 * on every path.
 */
#include "platform/zip_entry_reader.h"

#include "platform/zip_error.h"
#include "platform/zip_layout.h"

#include <QFile>
#include <zip.h>

#include <memory>

namespace zembra::ZipEntryReader {
namespace {

// zip_discard closes without writing anything back, which is all that a read-only archive needs.
struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

ZipHandle openArchive(const QString& archive)
{
    int err = 0;
    // No ZIP_CHECKCONS, as for unpacking: ZipLayout checks the headers instead.
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, err);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ZipError(ZipError::Kind::notAnArchive, archive, reason);
    }
    return ZipHandle(zip);
}

}  // namespace

QStringList names(const QString& archive)
{
    QStringList out;
    const ZipLayout layout = ZipLayout::read(archive);
    for (const ZipLayout::Entry& entry : layout.entries())
        out << QString::fromUtf8(entry.name);
    return out;
}

QByteArray read(const QString& archive, const QString& name, qint64 maxBytes)
{
    const ZipLayout layout = ZipLayout::read(archive);
    const ZipHandle zip = openArchive(archive);
    const QByteArray raw = name.toUtf8();
    const zip_int64_t index = zip_name_locate(zip.get(), raw.constData(), ZIP_FL_ENC_RAW);
    // The name counts as absent unless libzip's index points at a layout entry that stores exactly
    // the same bytes.
    if (index < 0 || size_t(index) >= layout.entries().size() || layout.entries()[size_t(index)].name != raw)
        throw ZipError(ZipError::Kind::readFailed, name, QStringLiteral("no such entry"));
    const ZipLayout::Entry& checked = layout.entries()[size_t(index)];
    if (checked.uncompressedSize > quint64(maxBytes))
        throw ZipError(ZipError::Kind::tooLarge, name);

    zip_file_t* file = zip_fopen_index(zip.get(), zip_uint64_t(index), 0);
    if (!file)
        throw ZipError(ZipError::Kind::readFailed, name, QString::fromUtf8(zip_strerror(zip.get())));
    // One byte more than declared tells a lying header.
    QByteArray data(qsizetype(checked.uncompressedSize) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, data.data() + got, zip_uint64_t(data.size() - got));
        if (n < 0) {
            const QString reason = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw ZipError(ZipError::Kind::readFailed, name, reason);
        }
        if (n == 0)
            break;
        got += qsizetype(n);
        // Reading ends at the end of the data or when the buffer is full, so an overlong stream
        // stops after one surplus byte.
        if (got == data.size())
            break;
    }
    zip_fclose(file);
    // A short entry and an overlong one (got equal to the declared size plus one) both fail here.
    if (quint64(got) != checked.uncompressedSize)
        throw ZipError(ZipError::Kind::readFailed, name, QStringLiteral("the data disagree with the archive's sizes"));
    data.truncate(got);
    return data;
}

}  // namespace zembra::ZipEntryReader
