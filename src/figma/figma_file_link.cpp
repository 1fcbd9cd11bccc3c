/*
 * Reads Figma file links by trimming spaces and tabs, parsing them with QUrl in strict mode, then
 * checking the host and path shape to extract the file key. nodeId and canonicalURL both begin
 * with key, so a link that fails the host or path check gives no node id and no canonical form.
 * queryItems splits the raw encoded query itself, which keeps the items in order and separates a
 * name with no "=" from one with an empty value.
 */
#include "figma/figma_file_link.h"

#include <QUrl>

namespace zembra {
namespace {

// Only spaces and tabs are removed. Newlines and other whitespace stay in the text that QUrl
// parses.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<QUrl> parse(const QString& text)
{
    const QUrl url(trimBlanks(text), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Returns the first match only, so "node-id=1-2&node-id=3-4" gives "1-2". An item written without
// "=" returns no value, which looks the same as an absent item.
std::optional<QString> firstValue(const FigmaFileLink::QueryItems& items, const QString& name)
{
    for (const auto& [itemName, value] : items) {
        if (itemName == name)
            return value;
    }
    return std::nullopt;
}

}  // namespace

const QString FigmaFileLink::webHost = QStringLiteral("figma.com");

std::optional<QString> FigmaFileLink::key(const QString& link)
{
    const std::optional<QUrl> url = parse(link);
    if (!url)
        return std::nullopt;
    const QString host = url->host(QUrl::FullyDecoded).toLower();
    if (host.isEmpty() || (host != webHost && host != QStringLiteral("www.") + webHost))
        return std::nullopt;
    // The path is split in its encoded form, and empty segments are skipped. For example,
    // "/design/AbC123/Title" gives ["design", "AbC123", "Title"] and the key "AbC123", and
    // "//file//AbC123" gives the same key.
    const QStringList parts = url->path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    if (parts[0] != QLatin1String("file") && parts[0] != QLatin1String("design"))
        return std::nullopt;
    const QString key = QUrl::fromPercentEncoding(parts[1].toUtf8());
    if (key.isEmpty())
        return std::nullopt;
    return key;
}

std::optional<FigmaFileLink::QueryItems> FigmaFileLink::queryItems(const QString& text)
{
    const std::optional<QUrl> url = parse(text);
    if (!url || !url->hasQuery())
        return std::nullopt;
    QueryItems items;
    const QString query = url->query(QUrl::FullyEncoded);
    // A link that ends in "?" gives an empty list rather than nullopt, and nodeId then treats that
    // as no node id.
    if (query.isEmpty())
        return items;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Each item is split at its first "=" before decoding. So "a=b=c" gives name "a" and value
        // "b=c", and an encoded "%3D" never splits an item.
        const QString name = QUrl::fromPercentEncoding((eq < 0 ? item : item.left(eq)).toUtf8());
        std::optional<QString> value;
        if (eq >= 0)
            value = QUrl::fromPercentEncoding(item.mid(eq + 1).toUtf8());
        items.emplace_back(name, value);
    }
    return items;
}

std::optional<QString> FigmaFileLink::nodeId(const QString& link)
{
    if (!key(link))
        return std::nullopt;
    const std::optional<QueryItems> items = queryItems(link);
    if (!items || items->empty())
        return std::nullopt;
    const std::optional<QString> value = firstValue(*items, QStringLiteral("node-id"));
    if (!value || value->isEmpty())
        return std::nullopt;
    // A value that already has a colon is returned unchanged. Otherwise every dash becomes a
    // colon, so "1-2-3" gives "1:2:3".
    if (value->contains(QLatin1Char(':')))
        return value;
    QString colon = *value;
    colon.replace(QLatin1Char('-'), QLatin1Char(':'));
    return colon;
}

std::optional<QString> FigmaFileLink::canonicalURL(const QString& link)
{
    const std::optional<QString> fileKey = key(link);
    if (!fileKey)
        return std::nullopt;
    QString out = QStringLiteral("https://www.") + webHost + QStringLiteral("/design/") +
                  QString::fromLatin1(QUrl::toPercentEncoding(*fileKey));
    if (const std::optional<QueryItems> items = queryItems(link)) {
        // The node value is used as written, without the dash-to-colon change that nodeId makes.
        // The listed characters, including ':', are left unencoded.
        const std::optional<QString> node = firstValue(*items, QStringLiteral("node-id"));
        if (node && !node->isEmpty())
            out += QStringLiteral("?node-id=") + QString::fromLatin1(QUrl::toPercentEncoding(*node, "!$'()*,;:@/?"));
    }
    return out;
}

}  // namespace zembra
