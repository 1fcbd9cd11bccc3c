/*
 * Runs HTTP requests on the session's thread and turns each into a QFuture. send makes a Pending
 * whose promise is already started, then either starts it at once or queues start onto the
 * session's thread. start builds the QNetworkRequest, records the Pending in pending_ and connects
 * the size checks and the finished signal. finish finds the Pending by its reply, takes it out of
 * pending_ and settles the promise, with `done` keeping it from being settled twice.
 */
#include "platform/http_session.h"

#include "platform/transport_error.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>

namespace zembra {

struct HttpSession::Pending {
    QPromise<Response> promise;
    QNetworkReply* reply = nullptr;
    qint64 maxBodyBytes = -1;
    // Set by the size check, which also aborts the reply; finish reads it to report bodyTooLarge
    // rather than a cancellation.
    bool tooLarge = false;
    bool cancelled = false;
    bool done = false;

    void fail(TransportError::Kind kind, const QString& detail)
    {
        promise.setException(std::make_exception_ptr(TransportError(kind, detail)));
        promise.finish();
        done = true;
    }

    ~Pending()
    {
        // A request dropped before it ran still ends its future, so no waiter hangs.
        if (!done)
            fail(TransportError::Kind::cancelled, QString());
    }
};

HttpSession::HttpSession(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

HttpSession::~HttpSession()
{
    // The loop runs over a copy, since aborting a reply emits finished, and finish takes entries
    // out of pending_. The `cancelled` flag makes each of those fail as cancelled.
    const auto pending = pending_;
    for (const auto& p : pending) {
        p->cancelled = true;
        if (p->reply)
            p->reply->abort();
    }
}

HttpSession& HttpSession::shared()
{
    // The local static is initialised once even when threads race. The session moves to the
    // application object's thread and becomes its child, so it is deleted with the application;
    // without an application it stays on the thread that first called shared.
    static HttpSession* session = [] {
        auto* s = new HttpSession;
        if (QCoreApplication::instance()) {
            s->moveToThread(QCoreApplication::instance()->thread());
            s->setParent(QCoreApplication::instance());
        }
        return s;
    }();
    return *session;
}

QFuture<HttpSession::Response> HttpSession::send(Request request)
{
    auto pending = std::make_shared<Pending>();
    pending->promise.start();
    QFuture<Response> future = pending->promise.future();
    // The manager lives on the session's thread, so a call from any other thread queues start
    // there. The future is returned before the request runs.
    if (QThread::currentThread() == thread())
        start(std::move(request), std::move(pending));
    else
        QMetaObject::invokeMethod(
            this, [this, request = std::move(request), pending]() mutable { start(std::move(request), pending); },
            Qt::QueuedConnection);
    return future;
}

void HttpSession::start(Request request, std::shared_ptr<Pending> pending)
{
    QNetworkRequest req(request.url);
    for (const auto& [name, value] : request.headers)
        req.setRawHeader(name, value);
    // Qt's transfer timeout counts time with no data moving, not the length of the whole transfer.
    req.setTransferTimeout(request.idleTimeoutMs);
    QNetworkRequest::RedirectPolicy policy = QNetworkRequest::SameOriginRedirectPolicy;
    if (request.redirects == Redirects::noLessSafe)
        policy = QNetworkRequest::NoLessSafeRedirectPolicy;
    else if (request.redirects == Redirects::none)
        policy = QNetworkRequest::ManualRedirectPolicy;
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);

    QNetworkReply* reply = nullptr;
    // A request with a body always goes through sendCustomRequest, even for GET; without a body,
    // GET and DELETE use their own calls.
    if (request.body)
        reply = manager_->sendCustomRequest(req, request.method, *request.body);
    else if (request.method == "GET")
        reply = manager_->get(req);
    else if (request.method == "DELETE")
        reply = manager_->deleteResource(req);
    else
        reply = manager_->sendCustomRequest(req, request.method);

    pending->reply = reply;
    pending->maxBodyBytes = request.maxBodyBytes;
    pending_.append(pending);

    if (request.maxBodyBytes >= 0) {
        // The lambda keeps the raw Pending pointer; pending_ holds the shared_ptr until finish
        // takes it out. An unknown total arrives as -1 and passes. Example with a cap of 1000: a
        // declared length of 5000 aborts the reply once, and finish reports bodyTooLarge.
        auto checkSize = [p = pending.get(), reply](qint64 received, qint64 total) {
            if (p->tooLarge || (received <= p->maxBodyBytes && total <= p->maxBodyBytes))
                return;
            p->tooLarge = true;
            reply->abort();
        };
        // The declared Content-Length can reject the body before any of it arrives.
        connect(reply, &QNetworkReply::metaDataChanged, this, [reply, checkSize] {
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (length.isValid())
                checkSize(0, length.toLongLong());
        });
        connect(reply, &QNetworkReply::downloadProgress, this, checkSize);
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

void HttpSession::finish(QNetworkReply* reply)
{
    std::shared_ptr<Pending> p;
    for (qsizetype i = 0; i < pending_.size(); ++i) {
        if (pending_[i]->reply == reply) {
            p = pending_.takeAt(i);
            break;
        }
    }
    // The reply is deleted later, since finish runs inside the reply's own finished signal.
    reply->deleteLater();
    if (!p || p->done)
        return;

    const QNetworkReply::NetworkError error = reply->error();
    // Both an abort for cancelling and one for size show up as OperationCanceledError, so their
    // flags are checked before the error code.
    if (p->cancelled)
        return p->fail(TransportError::Kind::cancelled, QString());
    if (p->tooLarge)
        return p->fail(TransportError::Kind::bodyTooLarge, QString());
    // Errors of the connection itself win over a status already received: the body is incomplete.
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        return p->fail(TransportError::Kind::timedOut, reply->errorString());
    // In Qt's numbering, codes below ContentAccessDenied are connection and proxy errors. Codes
    // from ContentAccessDenied up come with an HTTP answer and fall through to the status check.
    if (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        return p->fail(TransportError::Kind::failed, reply->errorString());

    Response response;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status makes the answer a result even when Qt reports a content or server error (a 404,
    // say); only an error with no status fails.
    if (status.isValid())
        response.status = status.toInt();
    else if (error != QNetworkReply::NoError)
        return p->fail(TransportError::Kind::failed, reply->errorString());
    response.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    p->promise.addResult(std::move(response));
    p->promise.finish();
    p->done = true;
}

}  // namespace zembra
