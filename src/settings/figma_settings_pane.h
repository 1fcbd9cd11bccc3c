#pragma once

#include "figma/figma_api_error.h"
#include "figma/figma_auth.h"
#include "figma/figma_comment_api.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QFormLayout;

namespace zembra {

class StatusLine;

// The Figma tab of the settings window: enter, test and forget the personal access token.
class FigmaSettingsPane : public QWidget {
    Q_OBJECT
public:
    // What the pane talks to; tests point it at a private keyring item and a local server.
    struct Environment {
        FigmaAuth auth = FigmaAuth();
        std::function<std::unique_ptr<FigmaCommentAPI>(const QString& token)> makeApi;  // FigmaAPI when null
        std::function<void()> tokenChanged;  // after a save or forget; resets the shared account cache when null
        std::function<void(const QUrl&)> openUrl;  // the desktop's browser when null
    };

    explicit FigmaSettingsPane(QWidget* parent = nullptr);
    explicit FigmaSettingsPane(Environment environment, QWidget* parent = nullptr);

    // https://www.figma.com/settings, where personal access tokens are made.
    static QUrl tokenSettingsURL();
    static QStringList requiredScopes();

    // The status line for a failed Test: the token is refused only on 401 and 403.
    static QString failureText(const FigmaAPIError& error);

    QString token() const;
    const std::optional<QString>& status() const { return status_; }
    bool statusIsError() const { return statusIsError_; }
    bool hasStoredToken() const { return hasStoredToken_; }
    bool isTesting() const { return testing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool persistIfPresent();
    void forgetToken();
    void test();
    void setStatus(std::optional<QString> text, bool isError);
    void refresh();

    Environment env_;
    bool testing_ = false;
    std::optional<QString> status_;
    bool statusIsError_ = false;
    bool hasStoredToken_ = false;

    QFormLayout* form_ = nullptr;
    QLineEdit* tokenField_ = nullptr;
    QPushButton* forgetButton_ = nullptr;
    int forgetRow_ = -1;
    QPushButton* testButton_ = nullptr;
    StatusLine* statusLine_ = nullptr;
};

}  // namespace zembra
