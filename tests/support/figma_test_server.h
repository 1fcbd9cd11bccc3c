#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace zembra::test {

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // path and query exactly as sent
    QByteArray path;    // percent-encoding kept
    QByteArray query;   // text after "?", empty when none
    QList<QPair<QByteArray, QByteArray>> headers;  // values as sent, blanks included
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray& name) const;  // name compared caselessly
    bool hasQuery() const { return target.contains('?'); }
};

// An answer the server gives instead of its normal one.
struct ScriptedReply {
    enum class Mode {
        answer,     // status, headers and body
        stall,      // read the request, never answer
        close,      // close the connection without answering
        truncated,  // announce the whole body, send half of it, close
        cutShort,   // announce no length ("until the connection closes"), send half the body, close
    };
    Mode mode = Mode::answer;
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    static ScriptedReply withStatus(int status, QByteArray body = {});
    static ScriptedReply json(int status, const QJsonObject& body);
    static ScriptedReply notUtf8(int status);  // a body that is no valid UTF-8
    static ScriptedReply stall();
    static ScriptedReply closeConnection();
    static ScriptedReply truncated(QByteArray body);
    static ScriptedReply cutShort(QByteArray body);
};

// A local HTTP/1.1 server on 127.0.0.1 speaking the part of the Figma REST API the app uses:
// GET /v1/me; GET /v1/files/KEY with depth, ids and plugin_data; GET /v1/files/KEY/nodes;
// comments list, post, reply and delete. It serves a scripted file tree per key and a mutable
// comment store, records every request, and answers faults on demand. Plain resources (avatar
// images) are served from any other path. Lives on the thread that made it; tests wait with
// the event loop (future_wait.h).
class FigmaTestServer : public QObject {
    Q_OBJECT
public:
    FigmaTestServer();
    ~FigmaTestServer() override;

    // http://127.0.0.1:PORT, for FigmaAPI's base.
    QUrl baseUrl() const;
    QString url(const QString& path) const { return baseUrl().toString() + path; }

    // When set, API requests carrying another "X-Figma-Token" get 403 (as Figma answers).
    void setAcceptedToken(std::optional<QString> token) { acceptedToken_ = std::move(token); }
    // The body of /v1/me; a default account until set.
    void setAccount(const QJsonObject& account) { account_ = account; }
    const QJsonObject& account() const { return account_; }

    // The document node of a file; unknown keys answer 404.
    void setFile(const QString& key, const QJsonObject& document);
    void removeFile(const QString& key);

    // The comment store of a file, in the order the comments call answers.
    QJsonArray comments(const QString& key) const { return comments_.value(key); }
    void setComments(const QString& key, const QJsonArray& comments) { comments_.insert(key, comments); }
    // Adds a comment as if someone posted it in Figma; fills id and created_at when missing.
    QString addComment(const QString& key, QJsonObject comment);

    // Any other path: served as is, without a token check.
    void setResource(const QString& path, const QByteArray& body, const QByteArray& contentType);

    // The next `times` requests whose method (empty: any) and path (regular expression over the
    // decoded path, anchored) match get `reply` instead; times < 0 keeps it for every request.
    void script(const QByteArray& method, const QString& pathPattern, ScriptedReply reply, int times = 1);
    void clearScripts() { scripts_.clear(); }

    const QList<RecordedRequest>& requests() const { return requests_; }
    QList<RecordedRequest> requests(const QByteArray& method, const QString& pathPattern) const;
    void clearRequests() { requests_.clear(); }
    // Runs the event loop until `count` requests arrived or the time is up.
    bool waitForRequests(qsizetype count, int timeoutMs = 5000);

private:
    struct Script {
        QByteArray method;
        QRegularExpression path;
        ScriptedReply reply;
        int times;
    };
    struct Connection {
        QByteArray buffer;
        bool stalled = false;
    };

    void accept();
    void read(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const RecordedRequest& request);
    void send(QTcpSocket* socket, const ScriptedReply& reply);
    ScriptedReply route(const RecordedRequest& request);
    ScriptedReply routeFiles(const RecordedRequest& request, const QStringList& parts);
    ScriptedReply postComment(const QString& key, const RecordedRequest& request);

    QTcpServer* server_;
    QHash<QTcpSocket*, Connection> connections_;
    QList<RecordedRequest> requests_;
    QList<Script> scripts_;
    std::optional<QString> acceptedToken_;
    QJsonObject account_;
    QHash<QString, QJsonObject> files_;
    QHash<QString, QJsonArray> comments_;
    QHash<QString, QPair<QByteArray, QByteArray>> resources_;
    qint64 nextCommentId_ = 1000;
};

}  // namespace zembra::test
