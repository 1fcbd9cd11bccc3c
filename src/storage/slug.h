#pragma once

#include <QSet>
#include <QString>

// Folder names for applications, categories and flows.
namespace zembra::Slug {

// A folder leaf the store makes is at most this many bytes of UTF-8: a name may have 255, and
// the quarantine name of a deletion adds 47 ("." before, ".deleting-" and a UUID after).
inline constexpr qsizetype maxLeafBytes = 255 - 47;
// A slug leaves room for the "-N" that makes it unique.
inline constexpr qsizetype maxBytes = maxLeafBytes - 20;

// `text` cut to at most `bytes` bytes of UTF-8, never inside a character.
QString truncated(const QString& text, qsizetype bytes);

// Lower-cased ASCII letters and digits; every other user-perceived character becomes one "-",
// runs of "-" collapse, ends are trimmed; "untitled" when nothing is left.
QString make(const QString& name);

// `base`, or the first of base-2, base-3, … that `existing` does not hold (exact comparison);
// `base` is shortened where needed so that the result has at most maxLeafBytes.
QString uniqueFolderName(const QString& base, const QSet<QString>& existing);

}  // namespace zembra::Slug
