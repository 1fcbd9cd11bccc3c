/*
 * Implements the Figma REST client: each public call checks its file key, builds its request
 * through run and decodes the 2xx body with one of the static decoders. run joins percent-encoded
 * path segments onto the base path, adds the token header and same-origin redirects, then turns a
 * missing or non-2xx status into FigmaAPIError carrying the body text and any Retry-After wait.
 * Comment answers pass through private mirror structs before commentRef flattens them into
 * FigmaCommentRef. Checks that fail before sending return already-failed futures, so callers
 * handle every error the same way.
 */
#include "figma/figma_api.h"

#include "figma/figma_node_reader.h"
#include "figma/internet_date_time.h"
#include "json/json_encoder.h"

#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>
#include <QStringDecoder>
#include <algorithm>
#include <limits>

namespace zembra {
namespace {

// Wraps an error in an exceptional future, used when a request is refused before anything is sent.
template <class T, class E>
QFuture<T> failedWith(const E& error)
{
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(error));
}

// Each inserted value becomes exactly one path segment: "/" and "%" cannot reshape the path.
QString pathSegment(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// Query names and values keep what a query allows as is (so 12:34 goes out unchanged) and
// encode what would split or end the query.
QString queryComponent(const QString& value)
{
    // The second argument lists characters left unencoded; "&", "=", "#", "+" and spaces are still
    // encoded, so "12:34" stays "12:34" while "a&b" becomes "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "!$'()*,;:@/?"));
}

bool isPathSafeId(const QString& id)
{
    // "." and ".." are unreserved characters, so percent encoding leaves them unchanged and they
    // would act as dot segments addressing a parent path instead of a comment.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The comment entry as the comments call answers it.
struct Offset {
    std::optional<double> x, y;
};
struct Meta {
    std::optional<QString> nodeId;
    std::optional<Offset> nodeOffset;
    std::optional<double> x, y;
};
struct User {
    std::optional<QString> id, handle, imgUrl;
};
struct Entry {
    QString id;
    std::optional<QString> message;
    std::optional<User> user;
    std::optional<Meta> clientMeta;
    std::optional<QString> parentId;
    std::optional<QString> createdAt;
    std::optional<QString> resolvedAt;
};
struct NodesEntry {
    FigmaNode document;
};

void decodeValue(const JsonValue& v, const QString& path, Offset& out)
{
    const JsonObjectReader r(v, path);
    r.optional("x", out.x);
    r.optional("y", out.y);
}

void decodeValue(const JsonValue& v, const QString& path, Meta& out)
{
    const JsonObjectReader r(v, path);
    r.optional("node_id", out.nodeId);
    r.optional("node_offset", out.nodeOffset);
    r.optional("x", out.x);
    r.optional("y", out.y);
}

void decodeValue(const JsonValue& v, const QString& path, User& out)
{
    const JsonObjectReader r(v, path);
    r.optional("id", out.id);
    r.optional("handle", out.handle);
    r.optional("img_url", out.imgUrl);
}

void decodeValue(const JsonValue& v, const QString& path, Entry& out)
{
    const JsonObjectReader r(v, path);
    r.required("id", out.id);
    r.optional("message", out.message);
    r.optional("user", out.user);
    r.optional("client_meta", out.clientMeta);
    r.optional("parent_id", out.parentId);
    r.optional("created_at", out.createdAt);
    r.optional("resolved_at", out.resolvedAt);
}

void decodeValue(const JsonValue& v, const QString& path, NodesEntry& out)
{
    const JsonObjectReader r(v, path);
    r.required("document", out.document);
}

std::optional<Date> commentDate(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return InternetDateTime::parse(*text);
}

FigmaCommentRef commentRef(const Entry& e)
{
    FigmaCommentRef ref;
    ref.id = e.id;
    if (e.clientMeta) {
        const Meta& m = *e.clientMeta;
        ref.nodeId = m.nodeId;
        // Each axis prefers the node-relative offset and falls back to the absolute x or y; e.g.
        // node_offset {x: 5} with client_meta y 40 gives offsetX 5 and offsetY 40.
        const bool offsetX = m.nodeOffset && m.nodeOffset->x;
        const bool offsetY = m.nodeOffset && m.nodeOffset->y;
        ref.offsetX = offsetX ? m.nodeOffset->x : m.x;
        ref.offsetY = offsetY ? m.nodeOffset->y : m.y;
    }
    ref.message = e.message.value_or(QString());
    // An empty parent_id is read as no parent at all.
    if (e.parentId && !e.parentId->isEmpty())
        ref.parentId = e.parentId;
    if (e.user) {
        ref.authorHandle = e.user->handle.value_or(QString());
        ref.authorImgURL = e.user->imgUrl;
        ref.authorId = e.user->id.value_or(QString());
    }
    // A missing or unparsable created_at becomes distantPast instead of failing the whole comment
    // list.
    ref.createdAt = commentDate(e.createdAt).value_or(FigmaCommentRef::distantPast);
    ref.resolvedAt = commentDate(e.resolvedAt);
    return ref;
}

}  // namespace

const QUrl& FigmaAPI::defaultBase()
{
    static const QUrl base(QStringLiteral("https://api.figma.com"));
    return base;
}

FigmaAPI::FigmaAPI(QString token, HttpSession& session, QUrl base)
    : token_(std::move(token)), session_(&session), base_(std::move(base))
{
}

bool FigmaAPI::isValidFileKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        // Only ASCII letters and digits pass; non-ASCII letters fail like any other character.
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

std::optional<FigmaAPIError> FigmaAPI::statusError(int status, const QByteArray& body, std::optional<int> retryAfter)
{
    if (status >= 200 && status <= 299)
        return std::nullopt;
    // Stateless decoding makes hasError report whether the whole body was valid UTF-8; an invalid
    // body leaves the error's text absent rather than filled with replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    return FigmaAPIError::status(status, decoder.hasError() ? std::nullopt : std::optional<QString>(text), retryAfter);
}

std::optional<int> FigmaAPI::retryAfterSeconds(const QByteArray& value, const QDateTime& now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    constexpr qint64 longest = std::numeric_limits<int>::max();
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Too many digits to read is still "a very long time".
        const qint64 seconds = text.size() > 12 ? longest : text.toLongLong();
        return static_cast<int>(std::min(seconds, longest));
    }
    // IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"), the form HTTP servers send.
    QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!at.isValid())
        return std::nullopt;
    // The format yields local time; setTimeZone relabels the same date and clock fields as UTC
    // without shifting them, matching the "GMT" in the text.
    at.setTimeZone(QTimeZone::utc());
    const qint64 ms = now.msecsTo(at);
    // A date already past means retrying at once.
    if (ms <= 0)
        return 0;
    // Rounds up so the wait never ends early: 1500 ms ahead gives (1500 + 999) / 1000 = 2 seconds.
    return static_cast<int>(std::min((ms + 999) / 1000, longest));
}

QFuture<QByteArray> FigmaAPI::run(const QByteArray& method, const QStringList& segments,
                                  const QList<QPair<QString, QString>>& query,
                                  const std::optional<QByteArray>& body) const
{
    QString path = base_.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString& segment : segments)
        path += QLatin1Char('/') + pathSegment(segment);

    QUrl url = base_;
    // StrictMode takes the path as already encoded, so a segment's "%2F" stays an escaped slash
    // instead of being encoded a second time into "%252F".
    url.setPath(path, QUrl::StrictMode);
    if (query.isEmpty()) {
        // A null query clears any query the base URL carried.
        url.setQuery(QString());
    } else {
        QStringList items;
        for (const auto& [name, value] : query)
            items << queryComponent(name) + QLatin1Char('=') + queryComponent(value);
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }

    HttpSession::Request request;
    request.method = method;
    request.url = url;
    request.idleTimeoutMs = idleTimeoutMs;
    request.redirects = HttpSession::Redirects::sameOrigin;  // the token never follows a redirect elsewhere
    request.headers.append(qMakePair(QByteArray("X-Figma-Token"), token_.toUtf8()));
    if (body) {
        request.body = *body;
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    return session_->send(std::move(request)).then([](const HttpSession::Response& response) {
        // A response without a status means no HTTP answer arrived.
        if (!response.status)
            throw FigmaAPIError::invalidResponse();
        std::optional<int> retryAfter;
        for (const auto& [name, value] : response.headers) {
            // Header names are compared case-insensitively; with repeated Retry-After headers the
            // last one wins.
            if (name.compare("Retry-After", Qt::CaseInsensitive) == 0)
                retryAfter = retryAfterSeconds(value, QDateTime::currentDateTimeUtc());
        }
        // The status is checked only after Retry-After is read, so a 429 or 503 error carries its
        // wait.
        if (auto error = statusError(*response.status, response.body, retryAfter))
            throw *error;
        return response.body;
    });
}

QFuture<FigmaAccount> FigmaAPI::me() const
{
    return run("GET", {QStringLiteral("v1"), QStringLiteral("me")}, {}, std::nullopt).then([](const QByteArray& data) {
        return decodeJson<FigmaAccount>(data);
    });
}

QFuture<FigmaNode> FigmaAPI::file(const QString& key, int depth) const
{
    // A bad key never reaches the network; the future fails with invalidRequest just as a failed
    // request would.
    if (!isValidFileKey(key))
        return failedWith<FigmaNode>(FigmaAPIError::invalidRequest());
    return run("GET", {QStringLiteral("v1"), QStringLiteral("files"), key},
               {{QStringLiteral("depth"), QString::number(depth)},
                {QStringLiteral("plugin_data"), QStringLiteral("shared")}},
               std::nullopt)
        .then([](const QByteArray& data) { return decodeFile(data); });
}

// Same request as the depth form but limited to the given ids; `ids` goes in as one query value,
// so its commas and colons pass through unencoded.
QFuture<FigmaNode> FigmaAPI::file(const QString& key, const QString& ids) const
{
    if (!isValidFileKey(key))
        return failedWith<FigmaNode>(FigmaAPIError::invalidRequest());
    return run("GET", {QStringLiteral("v1"), QStringLiteral("files"), key},
               {{QStringLiteral("ids"), ids}, {QStringLiteral("plugin_data"), QStringLiteral("shared")}}, std::nullopt)
        .then([](const QByteArray& data) { return decodeFile(data); });
}

QFuture<FigmaNode> FigmaAPI::nodes(const QString& key, const QString& id) const
{
    if (!isValidFileKey(key))
        return failedWith<FigmaNode>(FigmaAPIError::invalidRequest());
    return run("GET", {QStringLiteral("v1"), QStringLiteral("files"), key, QStringLiteral("nodes")},
               {{QStringLiteral("ids"), id}, {QStringLiteral("plugin_data"), QStringLiteral("shared")}}, std::nullopt)
        .then([id](const QByteArray& data) {
            std::optional<FigmaNode> node = decodeNodes(data, id);
            // Absent when the answer decoded but has no entry under the asked id.
            if (!node)
                throw FigmaAPIError::invalidResponse();
            return *node;
        });
}

QFuture<std::vector<FigmaCommentRef>> FigmaAPI::comments(const QString& key) const
{
    if (!isValidFileKey(key))
        return failedWith<std::vector<FigmaCommentRef>>(FigmaAPIError::invalidRequest());
    return run("GET", {QStringLiteral("v1"), QStringLiteral("files"), key, QStringLiteral("comments")}, {},
               std::nullopt)
        .then([](const QByteArray& data) { return decodeComments(data); });
}

QFuture<QString> FigmaAPI::postComment(const QString& key, const QString& message, const FigmaClientMeta& meta) const
{
    if (!isValidFileKey(key))
        return failedWith<QString>(FigmaAPIError::invalidRequest());
    QByteArray body;
    try {
        // Turning the thrown JsonError into a failed future keeps this call from throwing, so
        // callers see it like any other request failure.
        body = commentBody(message, meta);  // an unwritable placement fails before anything is sent
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QString>(std::current_exception());
    }
    return run("POST", {QStringLiteral("v1"), QStringLiteral("files"), key, QStringLiteral("comments")}, {}, body)
        .then([](const QByteArray& data) { return decodeCommentId(data); });
}

QFuture<QString> FigmaAPI::postReply(const QString& key, const QString& message, const QString& commentId) const
{
    if (!isValidFileKey(key))
        return failedWith<QString>(FigmaAPIError::invalidRequest());
    return run("POST", {QStringLiteral("v1"), QStringLiteral("files"), key, QStringLiteral("comments")}, {},
               replyBody(message, commentId))
        .then([](const QByteArray& data) { return decodeCommentId(data); });
}

QFuture<void> FigmaAPI::deleteComment(const QString& key, const QString& commentId) const
{
    // The comment id becomes the last path segment, so an empty id or a dot segment is refused
    // before sending.
    if (!isValidFileKey(key) || !isPathSafeId(commentId))
        return failedWith<void>(FigmaAPIError::invalidRequest());
    return run("DELETE", {QStringLiteral("v1"), QStringLiteral("files"), key, QStringLiteral("comments"), commentId},
               {}, std::nullopt)
        .then([](const QByteArray&) {});
}

FigmaNode FigmaAPI::decodeFile(const QByteArray& data)
{
    // File trees run to hundreds of thousands of nodes: read them without a JSON document.
    return FigmaNodeReader::readFile(data);
}

std::optional<FigmaNode> FigmaAPI::decodeNodes(const QByteArray& data, const QString& id)
{
    const JsonDocument document = JsonDocument::parse(data);
    const JsonObjectReader r(document.root(), QString());
    const std::optional<JsonValue> nodes = r.member("nodes");
    if (!nodes)
        throw JsonError(JsonError::Kind::missingKey, QStringLiteral("nodes"), QString());
    if (nodes->isNull())
        throw JsonError(JsonError::Kind::nullValue, QStringLiteral("nodes"), QString());
    if (!nodes->isObject())
        throwWrongType(QStringLiteral("nodes"), "an object of node entries");
    // Every entry must decode, not only the asked one: a null entry fails the answer.
    std::optional<FigmaNode> found;
    // Keys arrive as UTF-8 bytes and are converted before being compared with the asked id.
    for (const JsonMember member : nodes->members()) {
        const QString key = QString::fromUtf8(member.key.data(), qsizetype(member.key.size()));
        const QString entryPath = QStringLiteral("nodes.") + key;
        if (member.value.isNull())
            throw JsonError(JsonError::Kind::nullValue, entryPath, QString());
        NodesEntry entry;
        // Each entry is decoded before the key is compared, so a malformed entry under another id
        // still fails the answer with JsonError.
        decodeValue(member.value, entryPath, entry);
        if (key == id)
            found = std::move(entry.document);
    }
    return found;
}

QString FigmaAPI::decodeCommentId(const QByteArray& data)
{
    const JsonDocument document = JsonDocument::parse(data);
    const JsonObjectReader r(document.root(), QString());
    QString id;
    // A missing or non-string id throws JsonError rather than returning an empty id.
    r.required("id", id);
    return id;
}

std::vector<FigmaCommentRef> FigmaAPI::decodeComments(const QByteArray& data)
{
    const JsonDocument document = JsonDocument::parse(data);
    const JsonObjectReader r(document.root(), QString());
    std::vector<Entry> entries;
    // Decoded as a whole list: one entry without an id fails the entire answer.
    r.required("comments", entries);
    std::vector<FigmaCommentRef> out;
    // One comment record per entry, in the answer's order.
    out.reserve(entries.size());
    for (const Entry& e : entries)
        out.push_back(commentRef(e));
    return out;
}

QByteArray FigmaAPI::commentBody(const QString& message, const FigmaClientMeta& meta)
{
    QJsonObject body;
    body.insert(QLatin1String("message"), message);
    body.insert(QLatin1String("client_meta"), encodeValue(meta));
    return compact(body);
}

QByteArray FigmaAPI::replyBody(const QString& message, const QString& commentId)
{
    QJsonObject body;
    body.insert(QLatin1String("message"), message);
    // A reply goes to the same comments endpoint as a new comment; comment_id in place of
    // client_meta marks it as a reply.
    body.insert(QLatin1String("comment_id"), commentId);
    return compact(body);
}

}  // namespace zembra
