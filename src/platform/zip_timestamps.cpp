/*
 * Writes and reads modification times as libzip entry data. stamp sets the DOS time through
 * libzip, adds the extended timestamp when the seconds fit in 32 unsigned bits, and always adds
 * the private nanosecond field to the central header. read prefers the nanosecond field, then the
 * extended timestamp checked against the DOS time, then the DOS time alone.
 */
#include "platform/zip_timestamps.h"

#include <zip.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zembra::ZipTimestamps {
namespace {

// Info-ZIP extended timestamp ("UT"): flags byte, then the mtime as 32-bit seconds. Writers
// store times after January 2038 as unsigned, so a value with the top bit set is either
// 1901-1969 or 2038-2106; the DOS time beside it tells which.
constexpr zip_uint16_t kExtendedTimestampId = 0x5455;
// Ours ("ZN"): version byte 1, 64-bit seconds, 32-bit nanoseconds, little-endian.
constexpr zip_uint16_t kNanosecondTimeId = 0x4e5a;
// One version byte, eight bytes of seconds, four of nanoseconds.
constexpr zip_uint16_t kNanosecondTimeSize = 13;

void putLE(zip_uint8_t* out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = zip_uint8_t(value >> (8 * i));
}

quint64 getLE(const zip_uint8_t* in, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= quint64(in[i]) << (8 * i);
    return v;
}

}  // namespace

bool stamp(zip* archive, quint64 index, const timespec& mtime)
{
    // The DOS time keeps whole seconds only; its coarser precision is libzip's business.
    if (zip_file_set_mtime(archive, index, mtime.tv_sec, 0) != 0)
        return false;
    // Times before 1970 or past the unsigned 32-bit range get no extended timestamp. That field
    // goes in both headers, while the nanosecond field goes only in the central one, which is
    // where read looks.
    if (mtime.tv_sec >= 0 && mtime.tv_sec <= time_t(UINT32_MAX)) {
        zip_uint8_t ut[5];
        ut[0] = 1;  // mtime present
        putLE(ut + 1, quint64(mtime.tv_sec), 4);
        if (zip_file_extra_field_set(archive, index, kExtendedTimestampId, ZIP_EXTRA_FIELD_NEW, ut, sizeof ut,
                                     ZIP_FL_LOCAL | ZIP_FL_CENTRAL) != 0)
            return false;
    }
    zip_uint8_t ns[kNanosecondTimeSize];
    ns[0] = 1;
    putLE(ns + 1, quint64(qint64(mtime.tv_sec)), 8);
    putLE(ns + 9, quint64(mtime.tv_nsec), 4);
    return zip_file_extra_field_set(archive, index, kNanosecondTimeId, ZIP_EXTRA_FIELD_NEW, ns, sizeof ns,
                                    ZIP_FL_CENTRAL) == 0;
}

std::optional<timespec> read(zip* archive, quint64 index)
{
    zip_uint16_t length = 0;
    const zip_uint8_t* ns = zip_file_extra_field_get_by_id(archive, index, kNanosecondTimeId, 0, &length, ZIP_FL_CENTRAL);
    // Only a version-1 field of the exact size counts. A nanosecond value of 1 000 000 000 or more
    // falls through to the coarser forms.
    if (ns && length == kNanosecondTimeSize && ns[0] == 1) {
        const quint64 nanoseconds = getLE(ns + 9, 4);
        if (nanoseconds < 1'000'000'000)
            return timespec{time_t(qint64(getLE(ns + 1, 8))), long(nanoseconds)};
    }
    zip_stat_t st;
    zip_stat_init(&st);
    const bool hasDosTime = zip_stat_index(archive, index, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME);
    const zip_uint8_t* ut = zip_file_extra_field_get_by_id(archive, index, kExtendedTimestampId, 0, &length, ZIP_FL_CENTRAL);
    if (ut && length >= 5 && (ut[0] & 1)) {
        const qint64 unsignedTime = qint64(getLE(ut + 1, 4));
        // A stored 0x80000000 reads as 2 147 483 648 unsigned or -2 147 483 648 signed. The one
        // nearer the DOS time wins, with ties going to unsigned. Without a DOS time, the unsigned
        // value is kept.
        const qint64 signedTime = qint64(qint32(quint32(unsignedTime)));
        if (signedTime == unsignedTime || !hasDosTime)
            return timespec{time_t(unsignedTime), 0};
        const qint64 dos = qint64(st.mtime);
        return timespec{time_t(std::llabs(unsignedTime - dos) <= std::llabs(signedTime - dos) ? unsignedTime : signedTime), 0};
    }
    if (hasDosTime)
        return timespec{st.mtime, 0};
    return std::nullopt;
}

}  // namespace zembra::ZipTimestamps
