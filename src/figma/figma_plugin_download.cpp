/*
 * Downloads the plug-in archive over https, following redirects by hand so that each hop is
 * checked, then writes the file atomically. start runs fetch and then writeReplacing on a
 * two-thread pool of its own. fetch makes each request with the session's redirects turned off,
 * checks every Location with isAllowed, then checks the status, the zip signature and ZipCheck
 * before it returns the body. Any exception goes into the promise, so the future carries it.
 * fileName, buildLocation and address only build names and URLs; they fetch nothing.
 */
#include "figma/figma_plugin_download.h"

#include "figma/figma_plugin_download_error.h"
#include "platform/http_session.h"
#include "platform/transport_error.h"
#include "platform/zip_check.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QPromise>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#ifndef ZEMBRA_FIGMA_PLUGIN_LOCATION
#define ZEMBRA_FIGMA_PLUGIN_LOCATION ""
#endif

namespace zembra::FigmaPluginDownload {
namespace {

using Kind = FigmaPluginDownloadError::Kind;

bool isAllowed(const QUrl& url, const Options& options)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return options.allowPlainLoopback && url.scheme() == QLatin1String("http") &&
           QHostAddress(url.host()).isLoopback();
}

bool looksLikeZip(const QByteArray& body)
{
    // A local file header, or the end record of an empty archive.
    return body.startsWith(QByteArrayLiteral("PK\x03\x04")) || body.startsWith(QByteArrayLiteral("PK\x05\x06"));
}

// Header names are compared case-insensitively, and the first match wins.
std::optional<QByteArray> header(const HttpSession::Response& response, const QByteArray& name)
{
    for (const auto& [key, value] : response.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// url is taken by value because each redirect replaces it.
QByteArray fetch(HttpSession& session, QUrl url, const Options& options)
{
    if (!isAllowed(url, options))
        throw FigmaPluginDownloadError(Kind::insecureAddress,
                                       QStringLiteral("The download address is not a secure (https) address."));
    // redirects counts the hops already followed. With maxRedirects 5, five redirects are followed
    // and a redirect on the sixth request throws, so at most six requests are made.
    for (int redirects = 0;; ++redirects) {
        HttpSession::Request request;
        request.url = url;
        request.maxBodyBytes = options.maxBytes;
        // The session follows no redirects itself, so every hop goes through the isAllowed check
        // below.
        request.redirects = HttpSession::Redirects::none;
        HttpSession::Response response;
        try {
            response = session.send(request).result();
        } catch (const TransportError& e) {
            // Only the body limit gets its own message, given in whole megabytes by integer
            // division: the 64 MiB default reads "64 MB".
            if (e.kind() == TransportError::Kind::bodyTooLarge)
                throw FigmaPluginDownloadError(
                    Kind::transport,
                    QStringLiteral("The download is larger than %1 MB.").arg(options.maxBytes / (1024 * 1024)));
            throw FigmaPluginDownloadError(Kind::transport, e.text());
        }
        // A response with no status counts as 0, so it fails below as HTTP 0.
        const int status = response.status.value_or(0);
        // 304 is not treated as a redirect, so it falls through to the status check and fails
        // there.
        if (status >= 300 && status < 400 && status != 304) {
            const std::optional<QByteArray> location = header(response, "Location");
            if (!location)
                throw FigmaPluginDownloadError(Kind::httpStatus, QStringLiteral("server returned HTTP %1").arg(status));
            if (redirects >= options.maxRedirects)
                throw FigmaPluginDownloadError(Kind::tooManyRedirects,
                                               QStringLiteral("The server redirected the download too many times."));
            // The Location is resolved against the current URL, so a relative value such as
            // "/dl/x.zip" keeps the current scheme and host.
            const QUrl next = url.resolved(QUrl::fromEncoded(*location));
            if (!isAllowed(next, options))
                throw FigmaPluginDownloadError(
                    Kind::insecureAddress,
                    QStringLiteral("The server redirected the download to an address that is not secure (https)."));
            url = next;
            continue;
        }
        // Only 200 is accepted; any other 2xx, such as 206, fails.
        if (status != 200)
            throw FigmaPluginDownloadError(Kind::httpStatus, QStringLiteral("server returned HTTP %1").arg(status));
        if (!looksLikeZip(response.body))
            throw FigmaPluginDownloadError(Kind::notZip,
                                           QStringLiteral("The server did not send a zip archive of the plugin."));
        // A body sent without its length and cut short, or damaged on the way, never replaces
        // a working plug-in.
        if (!ZipCheck::isComplete(response.body))
            throw FigmaPluginDownloadError(Kind::damaged,
                                           QStringLiteral("The plugin archive arrived incomplete or damaged."));
        return response.body;
    }
}

void writeReplacing(const QString& destination, const QByteArray& body)
{
    // QSaveFile writes a temporary file beside the destination and renames it over it.
    QSaveFile file(destination);
    // Every failure cancels the write before throwing, so the temporary file is dropped and an
    // existing destination is left as it was.
    const auto fail = [&](const QString& reason) {
        file.cancelWriting();
        throw FigmaPluginDownloadError(
            Kind::write, QStringLiteral("Couldn’t write “%1”: %2").arg(QFileInfo(destination).fileName(), reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(body) != body.size())
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

QThreadPool& downloadPool()
{
    // Its own threads: a download waits on the network and must not hold up recognition work.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // At most two downloads run at once, and further ones wait in the queue. The pool is
        // created once and never deleted.
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

}  // namespace

QString fileName(const QString& version)
{
    if (version.isEmpty())
        return QStringLiteral("Zembra-figma-plugin.zip");
    return QStringLiteral("Zembra-figma-plugin-v%1.zip").arg(version);
}

QUrl buildLocation() { return QUrl(QStringLiteral(ZEMBRA_FIGMA_PLUGIN_LOCATION)); }

QUrl address(const QUrl& location, const QString& version)
{
    const QString base = location.toString(QUrl::FullyEncoded);
    if (!location.isValid() || location.isRelative() || !base.endsWith(QLatin1Char('/')))
        return {};
    // The whole file name is percent-encoded, so a version containing a space or "/" stays inside
    // one path segment.
    return QUrl::fromEncoded(base.toUtf8() + QUrl::toPercentEncoding(fileName(version)), QUrl::StrictMode);
}

QFuture<void> start(HttpSession& session, const QUrl& url, const QString& destination, Options options)
{
    // Through a promise, so the future rethrows our error itself rather than a wrapper.
    return QtConcurrent::run(&downloadPool(), [&session, url, destination, options](QPromise<void>& promise) {
        try {
            writeReplacing(destination, fetch(session, url, options));
        } catch (...) {
            // Stores any exception, not only FigmaPluginDownloadError, as the future's failure.
            promise.setException(std::current_exception());
        }
    });
}

}  // namespace zembra::FigmaPluginDownload
