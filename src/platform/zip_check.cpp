/*
 * Checks an in-memory buffer as a zip archive. It opens the buffer with libzip's consistency
 * check, then reads every entry that is not a folder to its end, counting files and unpacked
 * bytes. The result is false, with the reason passed through refuse, when opening fails, a read or
 * close fails, the byte cap is passed, or no file is found.
 */
#include "platform/zip_check.h"

#include <zip.h>

#include <vector>

namespace zembra::ZipCheck {
namespace {

bool refuse(QString* reason, const QString& why)
{
    if (reason)
        *reason = why;
    return false;
}

}  // namespace

bool isComplete(const QByteArray& data, QString* reason, qint64 maxUnpackedBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The source borrows data's bytes without freeing them, so data must outlive the archive. When
    // zip_open_from_source fails, the source is still the caller's to free.
    zip_source_t* source = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return refuse(reason, QStringLiteral("no memory"));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_source_free(source);
        zip_error_fini(&error);
        return refuse(reason, why);
    }
    zip_error_fini(&error);

    // Reading every file to its end makes libzip compare its checksum.
    bool whole = true;
    QString why;
    qint64 files = 0;
    qint64 unpacked = 0;
    std::vector<char> buffer(1 << 16);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; whole && i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        // A name ending in '/' is a folder with no data to check. An empty or missing name is
        // still opened.
        if (name && *name && name[qstrlen(name) - 1] == '/')
            continue;
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!file) {
            whole = false;
            why = QString::fromUtf8(zip_strerror(archive));
            break;
        }
        ++files;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                whole = false;
                why = QString::fromUtf8(zip_file_strerror(file));
                break;
            }
            if (n == 0)
                break;
            unpacked += n;
            // The running total is tested after each chunk of up to 64 KiB, so reading stops at
            // the first chunk that passes the cap.
            if (unpacked > maxUnpackedBytes) {
                whole = false;
                why = QStringLiteral("unpacks to more than %1 bytes").arg(maxUnpackedBytes);
                break;
            }
        }
        // A close error replaces the reason only when the reads succeeded, so the first failure is
        // the one reported.
        if (zip_fclose(file) != 0 && whole) {
            whole = false;
            why = QString::fromUtf8(zip_strerror(archive));
        }
    }
    zip_discard(archive);
    if (!whole)
        return refuse(reason, why);
    // An archive that holds no entries, or only folders, reads without error but is still refused.
    if (files == 0)
        return refuse(reason, QStringLiteral("no file in the archive"));
    return true;
}

}  // namespace zembra::ZipCheck
