#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// Modification times with their nanoseconds. Times that are compared exactly (ocr.json
// stamps, sidecar stamps) go through this one place, so a stamp read twice compares equal.
namespace zembra::FileTimes {

struct Stamp {
    qint64 seconds = 0;      // since 1970-01-01 00:00:00 UTC
    qint64 nanoseconds = 0;  // 0 ... 999 999 999

    // The one conversion to the double seconds that ocr.json stores.
    double unixSeconds() const;
    static Stamp fromUnixSeconds(double seconds);

    bool operator==(const Stamp&) const = default;
};

// stat(2) of the path (symlinks followed); absent when it can't be read.
std::optional<Stamp> modificationTime(const QString& path);
// Seconds since 1970 with their fraction; 0 when the time can't be read.
double modificationSeconds(const QString& path);
// utimensat(2); leaves the access time alone. Throws FileError.
void setModificationTime(const QString& path, const Stamp& stamp);

}  // namespace zembra::FileTimes
