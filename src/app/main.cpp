#include "app/library_outline_window.h"
#include "library/flow_library.h"
#include "storage/app_settings.h"
#include "platform/file_system.h"

#include <QApplication>
#include <QDebug>
#include <QSettings>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zembra"));
    QApplication::setOrganizationName(QStringLiteral("Zembra"));
    QApplication::setApplicationVersion(QStringLiteral(ZEMBRA_VERSION));

    // One settings store for the whole run; every preference is written when it changes.
    QSettings store;
    zembra::AppSettings settings(store);

    const QString root = settings.rootFolderPath();
    try {
        zembra::FileSystem::createDirectory(root, true);
    } catch (const std::exception& e) {
        qWarning().noquote() << e.what();
    }

    zembra::FlowLibrary library(settings);
    zembra::LibraryOutlineWindow window(library);
    window.show();
    return QApplication::exec();
}
