#pragma once

#include <QString>

// The one place that turns names read from files into paths. A name is refused when it is
// empty, absolute, has an empty, "." or ".." component, a backslash or a NUL, or would land
// outside its root (following symlinks of what already exists).
namespace zembra::LibraryPaths {

bool isSafeRelativePath(const QString& relative);
bool isSafeFileName(const QString& name);

// root + "/" + folderName for a flow folder name like "app/category/flow"; throws UnsafeNameError.
QString resolveFolder(const QString& root, const QString& folderName);
// flowFolder + "/" + filename for a single file name; throws UnsafeNameError.
QString resolveFile(const QString& flowFolder, const QString& filename);

}  // namespace zembra::LibraryPaths
