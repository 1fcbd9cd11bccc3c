#pragma once

#include "figma/figma_plugin_download.h"

#include <QUrl>
#include <memory>

class QWidget;

namespace zembra {

class HttpSession;
class RootDialogs;

// "Download Figma Plugin…": asks where to save the plug-in archive of this version, downloads
// it in the background, then reveals it in the file manager or shows the failure alert.
struct FigmaPluginPrompt {
    QUrl location;    // where the archives are; without one the item says the build has none
    QString version;  // this program's
    FigmaPluginDownload::Options options;

    static QString failureMessage();  // "Couldn’t download the Figma plugin"
    static QString noLocationText();  // the alert's text when the build has no download location

    bool isAvailable() const { return !FigmaPluginDownload::address(location, version).isEmpty(); }
    // The reveal or the alert follows on the main thread, with `parent` as the alert's window
    // while it lives.
    void run(QWidget* parent, std::shared_ptr<RootDialogs> dialogs, HttpSession& session) const;
};

}  // namespace zembra
