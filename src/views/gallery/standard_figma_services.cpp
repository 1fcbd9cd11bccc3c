/*
 * Builds the FlowFigmaServices bundle from the live sources: the token read through FigmaAuth, a
 * FigmaAPI made for a given token, the system clipboard, the application's active state, the
 * desktop link opener and the current time.
 */
#include "views/gallery/standard_figma_services.h"

#include "figma/figma_api.h"
#include "figma/figma_auth.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace zembra {

FlowFigmaServices standardFigmaServices()
{
    FlowFigmaServices s;
    s.token = [] { return FigmaAuth().token(); };
    s.makeApi = [](const QString& token) { return std::make_shared<const FigmaAPI>(token); };
    s.clipboardText = []() -> std::optional<QString> {
        const QString text = QGuiApplication::clipboard()->text();
        // Empty clipboard text is reported as no text.
        return text.isEmpty() ? std::nullopt : std::optional(text);
    };
    s.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    s.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    s.now = [] { return QDateTime::currentDateTime(); };
    return s;
}

}  // namespace zembra
