/*
 * Checks names read from files and joins them onto a root, refusing any that could leave it. The
 * text checks reject empty, absolute, dot, backslash and NUL names. staysInside then compares the
 * canonical forms of the nearest existing ancestors of root and result, so an existing symlink
 * pointing outside is caught. Both resolve functions throw UnsafeNameError rather than return a
 * path that failed either check.
 */
#include "platform/library_paths.h"

#include "platform/unsafe_name_error.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace zembra::LibraryPaths {
namespace {

bool hasForbiddenCharacters(const QString& s)
{
    return s.contains(QLatin1Char('\\')) || s.contains(QChar(0));
}

bool isSafeComponent(const QString& c)
{
    // An empty component is what a doubled or trailing slash leaves after split, so "a//b" and
    // "a/" are refused too.
    return !c.isEmpty() && c != QLatin1String(".") && c != QLatin1String("..");
}

// The nearest existing ancestor (or the path itself), with symlinks resolved.
QString canonicalExisting(QString path)
{
    while (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            const QString canonical = info.canonicalFilePath();
            // A dangling symlink has no canonical path: treat it as escaping.
            return canonical;
        }
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        // Walks up one component at a time. Once no slash is left past the first character, the
        // ancestor is taken to be "/".
        if (slash <= 0)
            return QStringLiteral("/");
        path.truncate(slash);
    }
    return QString();
}

bool isUnder(const QString& path, const QString& base)
{
    // The added slash keeps "/lib" from counting "/library" as inside it; a base of "/" is already
    // its own prefix.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return path == base || path.startsWith(prefix);
}

bool staysInside(const QString& base, const QString& target)
{
    // Only what already exists can be a symlink pointing elsewhere, so compare canonical
    // forms of the existing parts.
    const QString canonicalBase = canonicalExisting(base);
    const QString canonicalTarget = canonicalExisting(target);
    // An empty canonical form, from a dangling symlink or from nothing found, counts as escaping.
    if (canonicalBase.isEmpty() || canonicalTarget.isEmpty())
        return false;
    return isUnder(canonicalTarget, canonicalBase);
}

}  // namespace

bool isSafeRelativePath(const QString& relative)
{
    if (relative.isEmpty() || relative.startsWith(QLatin1Char('/')) || hasForbiddenCharacters(relative))
        return false;
    const QStringList parts = relative.split(QLatin1Char('/'));
    return std::all_of(parts.begin(), parts.end(), isSafeComponent);
}

bool isSafeFileName(const QString& name)
{
    return isSafeComponent(name) && !name.contains(QLatin1Char('/')) && !hasForbiddenCharacters(name);
}

QString resolveFolder(const QString& root, const QString& folderName)
{
    if (!isSafeRelativePath(folderName))
        throw UnsafeNameError(folderName);
    const QString base = QDir::cleanPath(root);
    const QString path = base + QLatin1Char('/') + folderName;
    if (!staysInside(base, path))
        throw UnsafeNameError(folderName);
    return path;
}

QString resolveFile(const QString& flowFolder, const QString& filename)
{
    if (!isSafeFileName(filename))
        throw UnsafeNameError(filename);
    const QString base = QDir::cleanPath(flowFolder);
    const QString path = base + QLatin1Char('/') + filename;
    if (!staysInside(base, path))
        throw UnsafeNameError(filename);
    return path;
}

}  // namespace zembra::LibraryPaths
