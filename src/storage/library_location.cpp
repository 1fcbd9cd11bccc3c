/*
 * Returns Qt's Pictures location, or home plus "/Pictures" when Qt knows none, with "/Zembra"
 * added and the path cleaned.
 */
#include "storage/library_location.h"

#include <QDir>
#include <QStandardPaths>

namespace zembra {

QString defaultLibraryFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return QDir::cleanPath(pictures + QStringLiteral("/Zembra"));
}

}  // namespace zembra
