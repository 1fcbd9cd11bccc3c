#pragma once

#include <QByteArray>
#include <QString>
#include <ctime>
#include <deque>
#include <functional>

struct zip;
struct zip_source;
struct zip_error;

namespace zembra {

// Builds a zip archive that replaces its destination only when complete: it is written to a
// hidden temporary file beside the destination and renamed over it, so a failure leaves any
// earlier archive untouched. Already-compressed media (PNG, JPEG, QuickTime...) is stored,
// everything else deflated. Each entry keeps its modification time: the DOS time and the
// extended-timestamp field (whole seconds) that every unzip reads, plus a field of our own
// with the nanoseconds, which ZipExtractor restores.
class ZipWriter {
public:
    explicit ZipWriter(QString destination);
    ~ZipWriter();  // an archive never committed is discarded
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Entry names are relative, "/"-separated; a folder entry is given without its trailing "/".
    void addDirectory(const QString& entryName, const timespec& mtime);
    void addFile(const QString& sourcePath, const QString& entryName);
    void addData(const QByteArray& data, const QString& entryName, const timespec& mtime);
    // Adds everything inside `folder`, hidden entries included, under `entryPrefix` (which gets
    // an entry of its own with the folder's time; empty: at the top). Symlinks and special
    // files are skipped, so nothing outside the folder is ever read into the archive.
    void addFolder(const QString& folder, const QString& entryPrefix);

    // Asked while the archive is written; true stops the writing, and commit() then throws
    // ZipError cancelled with nothing left beside the destination.
    void setCancelCheck(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // Writes the archive and renames it over the destination. Throws ZipError (FileError when
    // the final rename fails); the destination is then as it was.
    void commit();

    // The folder's contents as an archive whose one top-level entry is `rootEntry`
    // (empty: the contents at the top).
    static void zipFolder(const QString& folder, const QString& destination, const QString& rootEntry);

    static timespec now();

private:
    void checkName(const QString& entryName) const;
    // Takes ownership of `source` (null when libzip couldn't make it, with `error` set).
    void addSource(zip_source* source, zip_error& error, const QString& entryName, const timespec& mtime, unsigned mode);
    void stampEntry(qint64 index, const timespec& mtime, unsigned mode);
    void discard();

    QString destination_;
    QString tempPath_;
    zip* archive_ = nullptr;
    std::deque<QByteArray> buffers_;  // data of addData entries, read when the archive is written
    std::function<bool()> cancelled_;
};

}  // namespace zembra
