/*
 * Decodes and checks the update feed. decode parses the JSON, requires an object and reads
 * "version" and "url" as strings; a missing or non-string member gives an empty value that then
 * fails the checks. Any JSON error or bad field becomes Error(malformed). parseVersion and
 * isAcceptableFeedAddress are the shared rules for versions and feed addresses.
 */
#include "update/update_feed.h"

#include "json/json_error.h"
#include "json/json_value.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace zembra {

QString UpdateFeed::Error::fixedText(Kind kind, int status)
{
    if (kind == Kind::badStatus)
        return QStringLiteral("The update server answered with status %1.").arg(status);
    return QStringLiteral("The update information couldn’t be read.");
}

QVersionNumber UpdateFeed::parseVersion(const QString& text)
{
    // Each part is one to nine digits: "1.10.3" passes, while "v1.2" or "1.2-beta" give a null
    // version.
    static const QRegularExpression dotted(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9})*$"));
    if (!dotted.match(text).hasMatch())
        return {};
    return QVersionNumber::fromString(text);
}

UpdateFeed UpdateFeed::decode(const QByteArray& json)
{
    UpdateFeed feed;
    try {
        const JsonDocument doc = JsonDocument::parse(json);
        const JsonValue root = doc.root();
        if (!root.isObject())
            throw Error(Error::Kind::malformed);
        const auto text = [&](std::string_view key) {
            const std::optional<JsonValue> value = root.member(key);
            return value && value->isString() ? value->toString() : QString();
        };
        feed.version = parseVersion(text("version"));
        feed.releasePage = QUrl(text("url"), QUrl::StrictMode);
    } catch (const JsonError&) {
        throw Error(Error::Kind::malformed);
    }
    // The page is handed to the browser: nothing but a plain https address.
    if (feed.version.isNull() || !feed.releasePage.isValid() || feed.releasePage.scheme() != QLatin1String("https") ||
        feed.releasePage.host().isEmpty())
        throw Error(Error::Kind::malformed);
    return feed;
}

bool UpdateFeed::isAcceptableFeedAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain http is allowed only when the host is a loopback IP address such as 127.0.0.1.
    return url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback();
}

}  // namespace zembra
