#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>

namespace zembra {

class HttpSession;

// The Figma import plug-in: its versioned archive at the download location of this build, and
// the download of it to a place the user chose.
namespace FigmaPluginDownload {

inline constexpr qint64 defaultMaxBytes = 64LL * 1024 * 1024;

struct Options {
    qint64 maxBytes = defaultMaxBytes;
    int maxRedirects = 5;
    // Tests serve over plain http on 127.0.0.1; nothing else is ever fetched without TLS.
    bool allowPlainLoopback = false;
};

// "Zembra-figma-plugin-v<version>.zip", or "Zembra-figma-plugin.zip" without a version.
QString fileName(const QString& version);
// The download location this build was configured with (CMake cache variable
// ZEMBRA_FIGMA_PLUGIN_LOCATION, an https address ending in "/"); empty when none.
QUrl buildLocation();
// The location followed by the file name (the version percent-encoded); empty when the
// location is empty or does not end in "/". Only https is ever fetched (see start).
QUrl address(const QUrl& location, const QString& version);

// Fetches `url` and, only once the whole body is here and opens as a complete zip archive
// (every entry read and its checksum matched), writes it beside
// `destination` and renames it over it, so a failure leaves an existing file as it was. The
// future fails with FigmaPluginDownloadError. Runs in the background; finishes off the main thread.
QFuture<void> start(HttpSession& session, const QUrl& url, const QString& destination, Options options = {});

}  // namespace FigmaPluginDownload
}  // namespace zembra
