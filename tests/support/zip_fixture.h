#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace zembra::test {

// One entry of an archive built by a test, straight through libzip, so that tests can make
// archives our own writer never would.
struct ZipEntrySpec {
    ZipEntrySpec(QString n, QByteArray d, std::optional<unsigned> mode = std::nullopt, bool compress = false)
        : name(std::move(n)), data(std::move(d)), unixMode(mode), deflate(compress) {}

    QString name;                     // as stored, e.g. "../evil" or "dir/"
    QByteArray data;                  // file content (a symlink's target)
    std::optional<unsigned> unixMode; // st_mode stored in the external attributes
    bool deflate = false;
};
void writeZip(const QString& path, const std::vector<ZipEntrySpec>& entries);

// One archive that reads as `checked` to a reader taking the last end record without its zip64
// locator, and as `unpacked` to libzip: `unpacked`'s entries and directory are slipped in
// before `checked`'s directory, and found through an earlier end record or through a zip64
// locator before the last one. Both must be small plain archives listing the same names in
// the same order; `checked` must hold its entries before its directory.
enum class TwoWay { twoEndRecords, zip64Locator };
QByteArray readsTwoWays(const QByteArray& checked, const QByteArray& unpacked, TwoWay how);

struct ZipEntryInfo {
    QByteArray data;
    int method = 0;  // ZIP_CM_*
    bool isDirectory = false;
};
// The names of an archive's entries in their order.
std::vector<QString> zipNames(const QString& path);
// Every entry of an archive by name; fails the test on an unreadable archive.
std::map<QString, ZipEntryInfo> readZip(const QString& path);

// Every path under `folder`, relative, sorted, folders with a trailing "/"; links are listed,
// not followed.
QStringList treeListing(const QString& folder);

// Writes a file, making its folders; fails the test when it can't.
void write(const QString& path, const QByteArray& data);
// A file's bytes; empty when it can't be read.
QByteArray read(const QString& path);

timespec fileTime(const QString& path);
void setFileTime(const QString& path, const timespec& mtime);

// Points the process's temporary directory at a fresh folder for the object's life, so a
// test sees everything an operation leaves in "the temporary directory".
class ScopedTempDirectory {
public:
    ScopedTempDirectory();
    ~ScopedTempDirectory();
    QString path() const { return dir_.path() + QStringLiteral("/tmp"); }
    // The folder above path(): where an entry escaping the temporary folder would land.
    QString sandbox() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

}  // namespace zembra::test
