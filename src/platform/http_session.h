#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zembra {

// The process's one HTTP client over QNetworkAccessManager. `send` may be called from any
// thread; the transfer runs on the session's thread and the future finishes there.
// A transfer that ends without a whole answer fails with TransportError; every HTTP answer,
// whatever its status, is a result.
class HttpSession : public QObject {
    Q_OBJECT
public:
    enum class Redirects {
        sameOrigin,  // for requests that carry a secret
        noLessSafe,  // never from https to http
        none,        // a redirect is the answer; the caller decides whether to follow it
    };

    struct Request {
        QByteArray method = "GET";
        QUrl url;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
        int idleTimeoutMs = 60000;  // fails when nothing moves for this long
        qint64 maxBodyBytes = -1;   // no cap when negative
        Redirects redirects = Redirects::sameOrigin;
    };

    struct Response {
        std::optional<int> status;  // absent when the answer was not HTTP
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    explicit HttpSession(QObject* parent = nullptr);
    ~HttpSession() override;

    // Created on first use on the application's thread; lives as long as the application.
    static HttpSession& shared();

    QFuture<Response> send(Request request);

private:
    struct Pending;
    void start(Request request, std::shared_ptr<Pending> pending);
    void finish(QNetworkReply* reply);

    QNetworkAccessManager* manager_ = nullptr;
    QList<std::shared_ptr<Pending>> pending_;
};

}  // namespace zembra
