#pragma once

#include <QSet>
#include <QString>

// Folder names for applications, categories and flows.
namespace zembra::Slug {

// Lower-cased ASCII letters and digits; every other user-perceived character becomes one "-",
// runs of "-" collapse, ends are trimmed; "untitled" when nothing is left.
QString make(const QString& name);

// `base`, or the first of base-2, base-3, … that `existing` does not hold (exact comparison).
QString uniqueFolderName(const QString& base, const QSet<QString>& existing);

}  // namespace zembra::Slug
