/*
 * Serves a scripted imitation of the Figma REST API over plain HTTP/1.1 on the loopback interface.
 * accept registers each connection and read splits its bytes into requests. handle records each
 * request and answers from the first matching script, or else from route. route serves raw
 * resources, checks the token, and hands file, node and comment paths to routeFiles and
 * postComment. Files, comments, resources, scripts and recorded requests live in the server, so
 * tests set them up beforehand and inspect requests afterwards; send can also fake stalls, dropped
 * connections and short bodies.
 */
#include "support/figma_test_server.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace zembra::test {
namespace {

// This affects only the reason text; an unknown code still gets "Status", so the status line stays
// well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Error bodies are JSON that repeats the status next to an "err" message.
ScriptedReply figmaError(int status, const char* message)
{
    return ScriptedReply::json(status, QJsonObject{{QStringLiteral("status"), status},
                                                   {QStringLiteral("err"), QString::fromUtf8(message)}});
}

// Splits on '&' and on each item's first '='. An item without '=' gets an empty value, and names
// and values are percent-decoded, with a '+' left as is.
QList<QPair<QString, QString>> queryItems(const QByteArray& query)
{
    QList<QPair<QString, QString>> items;
    if (query.isEmpty())
        return items;
    for (const QByteArray& item : query.split('&')) {
        const qsizetype eq = item.indexOf('=');
        const QByteArray name = eq < 0 ? item : item.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
        items.append({QUrl::fromPercentEncoding(name), QUrl::fromPercentEncoding(value)});
    }
    return items;
}

std::optional<QString> queryValue(const QList<QPair<QString, QString>>& items, const QString& name)
{
    // For a repeated name the first value wins.
    for (const auto& [n, v] : items) {
        if (n == name)
            return v;
    }
    return std::nullopt;
}

// Figma sends plug-in data only when asked for it.
QJsonObject stripPluginData(QJsonObject node)
{
    node.remove(QStringLiteral("sharedPluginData"));
    // Children are rebuilt recursively, so plug-in data is removed at every level.
    if (node.contains(QStringLiteral("children"))) {
        QJsonArray children;
        for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
            children.append(stripPluginData(child.toObject()));
        node.insert(QStringLiteral("children"), children);
    }
    return node;
}

// Level 0 is the node itself: its children are kept while level < depth.
QJsonObject limitDepth(QJsonObject node, int depth, int level = 0)
{
    if (!node.contains(QStringLiteral("children")))
        return node;
    // With depth 1 the root keeps its children but they lose theirs; depth 0 drops the root's
    // children.
    if (level >= depth) {
        node.remove(QStringLiteral("children"));
        return node;
    }
    QJsonArray children;
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
        children.append(limitDepth(child.toObject(), depth, level + 1));
    node.insert(QStringLiteral("children"), children);
    return node;
}

// Keeps the listed nodes with their subtrees and the nodes between them and the root.
std::optional<QJsonObject> keepIds(const QJsonObject& node, const QSet<QString>& ids)
{
    // A listed node is returned whole, with its full subtree. Any other node survives only if some
    // descendant was kept, with its children trimmed to those.
    if (ids.contains(node.value(QStringLiteral("id")).toString()))
        return node;
    QJsonArray kept;
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray()) {
        if (auto k = keepIds(child.toObject(), ids))
            kept.append(*k);
    }
    // nullopt tells the caller that nothing under this node matched; routeFiles then falls back to
    // the bare root.
    if (kept.isEmpty())
        return std::nullopt;
    QJsonObject out = node;
    out.insert(QStringLiteral("children"), kept);
    return out;
}

std::optional<QJsonObject> findNode(const QJsonObject& node, const QString& id)
{
    // The search is depth-first, parent before children, so the first match in document order
    // wins.
    if (node.value(QStringLiteral("id")).toString() == id)
        return node;
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray()) {
        if (auto found = findNode(child.toObject(), id))
            return found;
    }
    return std::nullopt;
}

QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

}  // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const
{
    // Header names compare case-insensitively, and the first occurrence wins.
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return std::nullopt;
}

ScriptedReply ScriptedReply::withStatus(int status, QByteArray body)
{
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

ScriptedReply ScriptedReply::json(int status, const QJsonObject& body)
{
    // The body is serialised compactly and gets a JSON content type, so send adds no octet-stream
    // type.
    ScriptedReply r = withStatus(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")));
    return r;
}

ScriptedReply ScriptedReply::notUtf8(int status) { return withStatus(status, QByteArray("\xff\xfe bad \xc3\x28", 10)); }

ScriptedReply ScriptedReply::stall()
{
    // stall and closeConnection carry no status or body; send acts on their mode alone.
    ScriptedReply r;
    r.mode = Mode::stall;
    return r;
}

ScriptedReply ScriptedReply::closeConnection()
{
    ScriptedReply r;
    r.mode = Mode::close;
    return r;
}

ScriptedReply ScriptedReply::truncated(QByteArray body)
{
    ScriptedReply r = withStatus(200, std::move(body));
    r.mode = Mode::truncated;
    return r;
}

ScriptedReply ScriptedReply::cutShort(QByteArray body)
{
    ScriptedReply r = withStatus(200, std::move(body));
    r.mode = Mode::cutShort;
    return r;
}

FigmaTestServer::FigmaTestServer() : server_(new QTcpServer(this))
{
    account_ = QJsonObject{{QStringLiteral("id"), QStringLiteral("1001")},
                           {QStringLiteral("handle"), QStringLiteral("Test Designer")},
                           {QStringLiteral("email"), QStringLiteral("designer@example.com")}};
    // Port 0 lets the system choose a free port, which baseUrl reads back.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        ADD_FAILURE() << "the test server could not listen: " << server_->errorString().toStdString();
    connect(server_, &QTcpServer::newConnection, this, &FigmaTestServer::accept);
}

FigmaTestServer::~FigmaTestServer()
{
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        // Signals to this server are cut first, so aborting cannot run the disconnected handler,
        // which erases from connections_ while this loop walks it.
        it.key()->disconnect(this);
        it.key()->abort();
    }
}

QUrl FigmaTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort()));
}

void FigmaTestServer::setFile(const QString& key, const QJsonObject& document) { files_.insert(key, document); }

void FigmaTestServer::removeFile(const QString& key)
{
    files_.remove(key);
    // Removing a file also forgets its comments, so a file added again starts with none.
    comments_.remove(key);
}

QString FigmaTestServer::addComment(const QString& key, QJsonObject comment)
{
    // Ids come from the same counter that postComment uses; a caller-supplied id is kept as given.
    if (!comment.contains(QStringLiteral("id")))
        comment.insert(QStringLiteral("id"), QString::number(nextCommentId_++));
    if (!comment.contains(QStringLiteral("created_at")))
        comment.insert(QStringLiteral("created_at"), nowText());
    // value returns a copy, so the list is extended and then stored back.
    QJsonArray list = comments_.value(key);
    list.append(comment);
    comments_.insert(key, list);
    return comment.value(QStringLiteral("id")).toString();
}

void FigmaTestServer::setResource(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    resources_.insert(path, {body, contentType});
}

void FigmaTestServer::script(const QByteArray& method, const QString& pathPattern, ScriptedReply reply, int times)
{
    // The pattern is anchored, so it must match the whole decoded path; a times of zero or less
    // never runs out.
    scripts_.append({method, QRegularExpression(QRegularExpression::anchoredPattern(pathPattern)), std::move(reply),
                     times});
}

QList<RecordedRequest> FigmaTestServer::requests(const QByteArray& method, const QString& pathPattern) const
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(pathPattern));
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : requests_) {
        // An empty method matches any method, and paths are percent-decoded before matching, as
        // handle does.
        if ((method.isEmpty() || r.method == method) && re.match(QUrl::fromPercentEncoding(r.path)).hasMatch())
            out.append(r);
    }
    return out;
}

bool FigmaTestServer::waitForRequests(qsizetype count, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    // The nested event loop keeps sockets served while waiting. The 5 ms poll quits it once enough
    // requests have arrived, and the single shot quits it after timeoutMs.
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (requests_.size() >= count)
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (requests_.size() >= count)
        return true;
    poll.start(5);
    loop.exec();
    return requests_.size() >= count;
}

void FigmaTestServer::accept()
{
    // Takes every pending connection, each with its own empty buffer and flags.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connections_.insert(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // deleteLater is used rather than delete, because the socket is still emitting this
            // signal.
            connections_.remove(socket);
            socket->deleteLater();
        });
    }
}

void FigmaTestServer::read(QTcpSocket* socket)
{
    auto it = connections_.find(socket);
    if (it == connections_.end())
        return;
    // Bytes accumulate until a whole request is present. The loop then handles every complete
    // request in the buffer, so pipelined requests are answered in order.
    it->buffer += socket->readAll();
    // After a stall reply, no further request on this connection is parsed or answered.
    while (!it->stalled) {
        const qsizetype headerEnd = it->buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = it->buffer.left(headerEnd).split('\n');
        RecordedRequest request;
        // For "GET /v1/files/k?depth=2 HTTP/1.1" the method is "GET", the path "/v1/files/k" and
        // the query "depth=2".
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        const qsizetype q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            // Kept as sent (bar the one separating space), so stray blanks in a value show.
            QByteArray value = line.mid(colon + 1);
            if (value.startsWith(' '))
                value.remove(0, 1);
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.trimmed().toLongLong();
        }
        // The 4 counts the blank-line separator; an incomplete body waits for more bytes, and a
        // request without Content-Length has an empty body.
        if (it->buffer.size() < headerEnd + 4 + length)
            return;
        request.body = it->buffer.mid(headerEnd + 4, length);
        it->buffer.remove(0, headerEnd + 4 + length);
        handle(socket, request);
        // handle may have closed the socket, and its disconnected handler may have erased the
        // entry, so the iterator is looked up again.
        it = connections_.find(socket);
        if (it == connections_.end())
            return;
    }
}

void FigmaTestServer::handle(QTcpSocket* socket, const RecordedRequest& request)
{
    // Every request is recorded first, scripted or not.
    requests_.append(request);
    const QString path = QUrl::fromPercentEncoding(request.path);
    for (qsizetype i = 0; i < scripts_.size(); ++i) {
        Script& s = scripts_[i];
        // Scripts are tried in the order they were added; an empty method matches any method.
        if ((!s.method.isEmpty() && s.method != request.method) || !s.path.match(path).hasMatch())
            continue;
        // The reply is copied before removeAt, which would destroy the script that s refers to. A
        // positive times counts down and the script goes at zero, so times 1 answers exactly once.
        const ScriptedReply reply = s.reply;
        if (s.times > 0 && --s.times == 0)
            scripts_.removeAt(i);
        return send(socket, reply);
    }
    send(socket, route(request));
}

void FigmaTestServer::send(QTcpSocket* socket, const ScriptedReply& reply)
{
    switch (reply.mode) {
    case ScriptedReply::Mode::stall:
        // The request gets no answer, and the connection stops reading further requests.
        connections_[socket].stalled = true;
        return;
    case ScriptedReply::Mode::close:
        socket->disconnectFromHost();
        return;
    case ScriptedReply::Mode::answer:
    case ScriptedReply::Mode::truncated:
    case ScriptedReply::Mode::cutShort:
        break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    bool hasType = false;
    for (const auto& [name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        hasType = hasType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    // A non-empty body without a Content-Type header gets application/octet-stream.
    if (!hasType && !reply.body.isEmpty())
        out += "Content-Type: application/octet-stream\r\n";
    if (reply.mode == ScriptedReply::Mode::cutShort) {
        // A body delimited by the end of the connection: what arrived looks whole.
        out += "Connection: close\r\n\r\n";
        // Only half the body is sent, 5 bytes of 10, before the connection closes.
        out += reply.body.left(reply.body.size() / 2);
        socket->write(out);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    // Content-Length announces the full size but only half is sent before closing, so the client
    // can tell the body is short.
    if (reply.mode == ScriptedReply::Mode::truncated) {
        out += reply.body.left(reply.body.size() / 2);
        socket->write(out);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    // Normal replies keep the connection open for further requests.
    out += reply.body;
    socket->write(out);
}

ScriptedReply FigmaTestServer::route(const RecordedRequest& request)
{
    const QString path = QUrl::fromPercentEncoding(request.path);
    // Resources are checked first and answer any method, with no token needed.
    if (auto resource = resources_.constFind(path); resource != resources_.constEnd()) {
        ScriptedReply r = ScriptedReply::withStatus(200, resource->first);
        r.headers.append(qMakePair(QByteArray("Content-Type"), resource->second));
        return r;
    }
    if (!path.startsWith(QLatin1String("/v1/")))
        return ScriptedReply::withStatus(404, "no such resource");
    const std::optional<QByteArray> token = request.header("X-Figma-Token");
    // Any /v1/ path needs a non-empty X-Figma-Token; when acceptedToken_ is set, the trimmed token
    // must equal it.
    if (!token || token->isEmpty())
        return figmaError(403, "No token provided");
    if (acceptedToken_ && QString::fromUtf8(token->trimmed()) != *acceptedToken_)
        return figmaError(403, "Invalid token");

    // Split the raw path so an encoded "/" stays inside its segment.
    QStringList parts;
    // "/v1/files/a%2Fb" gives "v1", "files" and "a/b", where the decoded path would split into
    // four segments.
    for (const QByteArray& part : request.path.split('/')) {
        if (!part.isEmpty())
            parts << QUrl::fromPercentEncoding(part);
    }
    if (parts == QStringList{QStringLiteral("v1"), QStringLiteral("me")} && request.method == "GET")
        return ScriptedReply::json(200, account_);
    // Any path with at least three segments under files goes to routeFiles, with parts[2] as the
    // file key.
    if (parts.size() >= 3 && parts[1] == QLatin1String("files"))
        return routeFiles(request, parts);
    return figmaError(404, "Not found");
}

ScriptedReply FigmaTestServer::routeFiles(const RecordedRequest& request, const QStringList& parts)
{
    const QString key = parts[2];
    if (!files_.contains(key))
        return figmaError(404, "Not found");
    const QJsonObject document = files_.value(key);
    const auto query = queryItems(request.query);
    // Plug-in data is kept only when plugin_data contains "shared"; otherwise every returned node
    // is stripped.
    const bool withPluginData = queryValue(query, QStringLiteral("plugin_data")).value_or(QString()).contains(
        QLatin1String("shared"));
    auto shape = [withPluginData](QJsonObject node) { return withPluginData ? node : stripPluginData(node); };

    if (parts.size() == 3 && request.method == "GET") {
        QJsonObject tree = document;
        // ids narrows the tree first; when no listed id exists, the root comes back with an empty
        // children array.
        if (const auto ids = queryValue(query, QStringLiteral("ids"))) {
            const QStringList list = ids->split(QLatin1Char(','), Qt::SkipEmptyParts);
            tree = keepIds(document, QSet<QString>(list.begin(), list.end())).value_or([&] {
                QJsonObject bare = document;
                bare.insert(QStringLiteral("children"), QJsonArray());
                return bare;
            }());
        }
        // depth applies after ids and counts from the root; a value that is not a number reads as
        // 0 and leaves the root without children.
        if (const auto depth = queryValue(query, QStringLiteral("depth")))
            tree = limitDepth(tree, depth->toInt());
        return ScriptedReply::json(200, QJsonObject{{QStringLiteral("name"), key},
                                                    {QStringLiteral("document"), shape(tree)}});
    }
    if (parts.size() == 4 && parts[3] == QLatin1String("nodes") && request.method == "GET") {
        QJsonObject nodes;
        // Each requested id maps to its node's subtree, or to null when it is absent, so unknown
        // ids still appear in the reply.
        const QStringList ids = queryValue(query, QStringLiteral("ids")).value_or(QString()).split(
            QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            if (auto node = findNode(document, id))
                nodes.insert(id, QJsonObject{{QStringLiteral("document"), shape(*node)}});
            else
                nodes.insert(id, QJsonValue::Null);
        }
        return ScriptedReply::json(200, QJsonObject{{QStringLiteral("name"), key}, {QStringLiteral("nodes"), nodes}});
    }
    // Other methods on the comments path fall through to the final 404.
    if (parts.size() == 4 && parts[3] == QLatin1String("comments")) {
        if (request.method == "GET")
            return ScriptedReply::json(200, QJsonObject{{QStringLiteral("comments"), comments_.value(key)}});
        if (request.method == "POST")
            return postComment(key, request);
    }
    if (parts.size() == 5 && parts[3] == QLatin1String("comments") && request.method == "DELETE") {
        const QString id = parts[4];
        QJsonArray kept;
        bool found = false;
        // The list is rebuilt without the matching id; if none matched, the stored list is left
        // untouched.
        for (const QJsonValue& c : comments_.value(key)) {
            const QJsonObject comment = c.toObject();
            if (comment.value(QStringLiteral("id")).toString() == id)
                found = true;
            else
                kept.append(comment);
        }
        if (!found)
            return figmaError(404, "Comment not found");
        comments_.insert(key, kept);
        return ScriptedReply::json(200, QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("error"), false}});
    }
    return figmaError(404, "Not found");
}

ScriptedReply FigmaTestServer::postComment(const QString& key, const RecordedRequest& request)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // The body must be a JSON object with a string message, or the reply is 400.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return figmaError(400, "Invalid JSON body");
    const QJsonObject body = doc.object();
    if (!body.value(QStringLiteral("message")).isString())
        return figmaError(400, "message is required");

    // The author comes from account_, and parent_id stays an empty string unless the comment is a
    // reply.
    QJsonObject comment{{QStringLiteral("id"), QString::number(nextCommentId_++)},
                        {QStringLiteral("file_key"), key},
                        {QStringLiteral("message"), body.value(QStringLiteral("message"))},
                        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), account_.value(QStringLiteral("id"))},
                                                             {QStringLiteral("handle"), account_.value(QStringLiteral("handle"))},
                                                             {QStringLiteral("img_url"), account_.value(QStringLiteral("img_url"))}}},
                        {QStringLiteral("created_at"), nowText()},
                        {QStringLiteral("resolved_at"), QJsonValue::Null},
                        {QStringLiteral("parent_id"), QString()}};
    // comment_id takes precedence over client_meta, and the parent must already exist among this
    // file's comments.
    if (body.contains(QStringLiteral("comment_id"))) {
        const QString parent = body.value(QStringLiteral("comment_id")).toString();
        bool exists = false;
        for (const QJsonValue& c : comments_.value(key))
            exists = exists || c.toObject().value(QStringLiteral("id")).toString() == parent;
        if (!exists)
            return figmaError(404, "Parent comment not found");
        comment.insert(QStringLiteral("parent_id"), parent);
    } else if (body.value(QStringLiteral("client_meta")).isObject()) {
        const QJsonObject meta = body.value(QStringLiteral("client_meta")).toObject();
        const QString nodeId = meta.value(QStringLiteral("node_id")).toString();
        // An empty node_id is accepted without a lookup; otherwise the node must exist in the
        // file.
        if (!nodeId.isEmpty() && !findNode(files_.value(key), nodeId))
            return figmaError(400, "Node not found");
        comment.insert(QStringLiteral("client_meta"), meta);
    }
    QJsonArray list = comments_.value(key);
    list.append(comment);
    comments_.insert(key, list);
    // The stored comment is also the reply body.
    return ScriptedReply::json(200, comment);
}

}  // namespace zembra::test
