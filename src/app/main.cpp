#include "app/library_outline_window.h"
#include "storage/file_system.h"
#include "storage/library_location.h"

#include <QApplication>
#include <QDebug>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zembra"));
    QApplication::setOrganizationName(QStringLiteral("Zembra"));
    QApplication::setApplicationVersion(QStringLiteral(ZEMBRA_VERSION));

    const QString root = zembra::defaultLibraryFolder();
    try {
        zembra::FileSystem::createDirectory(root, true);
    } catch (const std::exception& e) {
        qWarning().noquote() << e.what();
    }

    zembra::LibraryOutlineWindow window(root);
    window.show();
    return QApplication::exec();
}
