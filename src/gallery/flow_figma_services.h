#pragma once

#include "figma/figma_comment_api.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace zembra {

// What a band's Figma controls need from the desktop and the network. The program gives the
// keyring, the Figma REST service, the system clipboard and the Settings window; tests give a
// local server and a scripted clipboard. Without `makeApi` the controls are not offered.
struct FlowFigmaServices {
    std::function<std::optional<QString>()> token;
    std::function<std::shared_ptr<const FigmaCommentAPI>(const QString& token)> makeApi;
    // The clipboard's plain text, absent when it holds none.
    std::function<std::optional<QString>()> clipboardText;
    std::function<bool()> applicationActive;
    std::function<void(const QUrl&)> openUrl;
    // Opens the Settings window on its Figma tab.
    std::function<void()> openFigmaSettings;
    std::function<QDateTime()> now;

    bool available() const { return bool(makeApi); }
};

}  // namespace zembra
