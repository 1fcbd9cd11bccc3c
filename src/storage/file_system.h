#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The file operations the store builds on. Every failure throws FileError.
namespace zembra::FileSystem {

bool exists(const QString& path);
bool isDirectory(const QString& path);

QByteArray readFile(const QString& path);
// Writes through a hidden temporary file in the same folder renamed over the target,
// so a failed write never leaves a half-written file.
void writeFileAtomically(const QString& path, const QByteArray& data);

// Moves a file or folder; fails when `to` exists. Falls back to copy and remove across file systems.
void moveItem(const QString& from, const QString& to);
// One rename(2) that replaces `to` when it exists.
void replaceItem(const QString& from, const QString& to);
// Removes a file, or a folder with its contents.
void removeItem(const QString& path);
// Creates a folder; with `intermediates`, missing parents too and an existing folder is fine.
void createDirectory(const QString& path, bool intermediates);
// Names of every entry of a folder, hidden ones included.
QStringList entryNames(const QString& folder);

}  // namespace zembra::FileSystem
