#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <QStringList>

// The file operations everything above builds on. Every failure throws FileError; every step
// that changes the disk goes through FileSteps.
namespace zembra::FileSystem {

bool exists(const QString& path);
bool isDirectory(const QString& path);

QByteArray readFile(const QString& path);
// Writes a hidden temporary file in the same folder, syncs it, renames it over the target and
// syncs the folder. Any failed step leaves the target as it was and removes the temporary.
void writeFileAtomically(const QString& path, const QByteArray& data);
// The same for a temporary that something else wrote (an archive, an encoded clip): syncs it
// and renames it over the target; the temporary is removed when a step fails.
void commitFile(const QString& temporary, const QString& target);
// Makes a file's bytes durable, for one that something else wrote and a later rename takes in.
void syncFile(const QString& path);
// Copies a file's bytes over `to` the same way; `to` is never half-written.
void copyFile(const QString& from, const QString& to);
// The same, telling `chunk` the bytes of each piece copied; when it answers false the copy
// stops, `to` stays as it was and a FileError (cancelled) is thrown.
void copyFile(const QString& from, const QString& to, const std::function<bool(qint64 bytes)>& chunk);
// Copies a file, or a folder with its contents, to a new place; fails when `to` exists.
void copyItem(const QString& from, const QString& to);
// A fresh hidden name in `folder` for a file on its way to its real name.
QString temporaryPath(const QString& folder);
// Whether a name is one temporaryPath hands out.
bool isTemporaryName(const QString& name);

// Moves a file or folder; fails when `to` exists. Falls back to copy and remove across file systems.
void moveItem(const QString& from, const QString& to);
// One rename(2) that replaces `to` when it exists.
void replaceItem(const QString& from, const QString& to);
// Removes a file, or a folder with its contents.
void removeItem(const QString& path);
// Creates a folder; with `intermediates`, missing parents too and an existing folder is fine,
// and a folder removed by someone else before it could be looked at throws notFound.
void createDirectory(const QString& path, bool intermediates);
// Names of every entry of a folder, hidden ones included.
QStringList entryNames(const QString& folder);
// Makes the renames and creations inside a folder durable.
void syncFolder(const QString& folder);

// Bytes an unprivileged writer may still use on the file system holding `path`.
qint64 availableBytes(const QString& path);
// Whether two files hold the same bytes; throws when either can't be read.
bool sameContents(const QString& a, const QString& b);
// Bytes of a file, or of every file in a folder and its subfolders (links not followed).
qint64 treeBytes(const QString& path);
// Throws FileError (noSpace) unless `bytes` fit on the file system of `path` with a margin to spare.
void requireFreeSpace(const QString& path, qint64 bytes);

}  // namespace zembra::FileSystem
