/*
 * Tests FigmaPluginDownload against a local FigmaTestServer: the file name and address it builds
 * from a version, and start(), which fetches a plug-in zip over an HttpSession into a destination
 * path. start() ends with either no error or a FigmaPluginDownloadError whose kind and text are
 * checked. DownloadFixture gives each test its own server, session and temporary folder, and
 * writeOld seeds an older file. Each failing case then checks that the old contents survive and
 * that no other file is left in the folder. Plain http to the test server works only because the
 * fixture sets allowPlainLoopback.
 */
#include "figma/figma_plugin_download.h"
#include "figma/figma_plugin_download_error.h"
#include "platform/http_session.h"
#include "support/figma_test_server.h"
#include "support/future_wait.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

using Kind = FigmaPluginDownloadError::Kind;

// A small plug-in archive, as the download location serves it.
QByteArray zipBody()
{
    // Built once on first use and shared by every test; the temporary folder and its zip are
    // removed when the lambda returns, and only the bytes are kept.
    static const QByteArray body = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plugin.zip"));
        QByteArray code;
        for (int i = 0; i < 200; ++i)
            code += "figma.ui.postMessage({ line: " + QByteArray::number(i) + " });\n";
        writeZip(path, {{"manifest.json", R"({"name":"Zembra import","main":"code.js"})", std::nullopt, false},
                        {"code.js", code, std::nullopt, true}});
        return read(path);
    }();
    return body;
}

// The same archive with one byte of its first file's (stored) data changed: a whole archive
// whose checksum no longer matches.
QByteArray corruptZipBody()
{
    QByteArray body = zipBody();
    // Reads a two-byte little-endian field, the byte order ZIP headers use.
    const auto u16 = [&body](int at) { return int(uchar(body[at])) | int(uchar(body[at + 1])) << 8; };
    const int data = 30 + u16(26) + u16(28);  // past the first local header, its name and extra field
    body[data + 4] = char(body[data + 4] ^ 0x5A);
    return body;
}

// Members are built in order, so dir exists before destination is taken from its path. destination
// is a plain field, so a test can point it elsewhere before downloading.
struct DownloadFixture {
    FigmaTestServer server;
    HttpSession session;
    QTemporaryDir dir;
    QString destination = dir.filePath(QStringLiteral("Zembra-figma-plugin-v1.0.zip"));

    FigmaPluginDownload::Options options()
    {
        FigmaPluginDownload::Options o;
        // The test server answers over plain http on loopback, and start() refuses such an address
        // unless this is set.
        o.allowPlainLoopback = true;
        return o;
    }

    std::optional<FigmaPluginDownloadError> download(const QString& path, FigmaPluginDownload::Options o)
    {
        // awaitError waits on the future start() returns and yields the FigmaPluginDownloadError
        // it failed with, or nothing on success.
        return awaitError<FigmaPluginDownloadError>(
            FigmaPluginDownload::start(session, QUrl(server.url(path)), destination, o), 20000);
    }
    std::optional<FigmaPluginDownloadError> download(const QString& path) { return download(path, options()); }

    void writeOld() const
    {
        QFile old(destination);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old plugin");
    }
    QByteArray contents() const
    {
        QFile file(destination);
        // A missing or unreadable file reads as empty, so a contents check also catches a removed
        // destination.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Hidden files are listed too, so a leftover dot-named file also breaks the one-file checks.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

}  // namespace

TEST(FigmaPluginDownload, FileNameAndAddressCarryTheVersion)
{
    EXPECT_EQ(FigmaPluginDownload::fileName(QStringLiteral("2.0")), "Zembra-figma-plugin-v2.0.zip");
    // With no version, the -v part is dropped along with it.
    EXPECT_EQ(FigmaPluginDownload::fileName(QString()), "Zembra-figma-plugin.zip");

    // The location ends in a slash; the file name is added below it.
    const QUrl location(QStringLiteral("https://downloads.example.org/plugin/"));
    EXPECT_EQ(FigmaPluginDownload::address(location, QStringLiteral("1.4.2")).toString(),
              "https://downloads.example.org/plugin/Zembra-figma-plugin-v1.4.2.zip");
    EXPECT_EQ(FigmaPluginDownload::address(location, QString()).toString(),
              "https://downloads.example.org/plugin/Zembra-figma-plugin.zip");
    // A version with characters an address path can't hold stays in the one file name.
    EXPECT_EQ(FigmaPluginDownload::address(location, QStringLiteral("1.0 beta/2")).toString(QUrl::FullyEncoded),
              "https://downloads.example.org/plugin/Zembra-figma-plugin-v1.0%20beta%2F2.zip");
    // Only a folder address is a location.
    EXPECT_TRUE(FigmaPluginDownload::address(QUrl(QStringLiteral("https://downloads.example.org/x")), "1").isEmpty());
    // An empty URL builds no address either.
    EXPECT_TRUE(FigmaPluginDownload::address(QUrl(), QStringLiteral("1")).isEmpty());
}

TEST(FigmaPluginDownload, AZipReplacesTheFileAtTheDestination)
{
    DownloadFixture f;
    // Writing a file first shows that a download replaces an existing file rather than only
    // creating one.
    f.writeOld();
    f.server.setResource(QStringLiteral("/Zembra-figma-plugin-v1.0.zip"), zipBody(), "application/zip");
    EXPECT_FALSE(f.download(QStringLiteral("/Zembra-figma-plugin-v1.0.zip")).has_value());
    EXPECT_EQ(f.contents(), zipBody());
    // Only the destination is left in the folder, with no side files beside it.
    EXPECT_EQ(f.files(), QStringList{"Zembra-figma-plugin-v1.0.zip"});
    // Exactly one request was made, for the versioned name.
    ASSERT_EQ(f.server.requests().size(), 1);
    EXPECT_EQ(f.server.requests().first().path, "/Zembra-figma-plugin-v1.0.zip");
}

TEST(FigmaPluginDownload, EveryFailureKeepsTheOldFileAndLeavesNothingBehind)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        Kind kind;
        QString text;
    };
    // A 302 to a plain-http address, which must end the download rather than be followed.
    ScriptedReply toPlainHttp = ScriptedReply::withStatus(302);
    toPlainHttp.headers.append({QByteArray("Location"), QByteArray("http://downloads.example.org/Zembra-figma-plugin-v1.0.zip")});
    // A 200 answer with an HTML body and type: a success status alone doesn't make a download
    // succeed.
    ScriptedReply html = ScriptedReply::withStatus(200, "<html><body>Not here</body></html>");
    html.headers.append({QByteArray("Content-Type"), QByteArray("text/html")});
    // Transport rows carry no text, so for them the test only asks that some text exists. The two
    // cut replies differ: a connection dropped mid-body is a transport error, while a body with no
    // length that stops early looks complete and is caught only as a damaged archive. A zip
    // signature followed by filler is damaged too, so the archive is checked as a whole, not by
    // its first bytes.
    const std::vector<Case> cases = {
        {"404", ScriptedReply::withStatus(404, "missing"), Kind::httpStatus, "server returned HTTP 404"},
        {"500", ScriptedReply::withStatus(500), Kind::httpStatus, "server returned HTTP 500"},
        {"html page with 200", html, Kind::notZip, "The server did not send a zip archive of the plugin."},
        {"empty 200", ScriptedReply::withStatus(200), Kind::notZip,
         "The server did not send a zip archive of the plugin."},
        {"connection dropped mid-body", ScriptedReply::truncated(zipBody()), Kind::transport, {}},
        {"body without a length cut short", ScriptedReply::cutShort(zipBody()), Kind::damaged,
         "The plugin archive arrived incomplete or damaged."},
        {"corrupt body", ScriptedReply::withStatus(200, corruptZipBody()), Kind::damaged,
         "The plugin archive arrived incomplete or damaged."},
        {"only a zip's first bytes", ScriptedReply::withStatus(200, zipBody().left(4) + QByteArray(4096, 'z')),
         Kind::damaged, "The plugin archive arrived incomplete or damaged."},
        {"connection closed", ScriptedReply::closeConnection(), Kind::transport, {}},
        {"redirect to plain http", toPlainHttp, Kind::insecureAddress,
         "The server redirected the download to an address that is not secure (https)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadFixture f;
        f.writeOld();
        f.server.script("GET", "/plugin.zip", c.reply, -1);  // the network layer retries a closed connection once
        const std::optional<FigmaPluginDownloadError> error = f.download(QStringLiteral("/plugin.zip"));
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), c.kind);
        // The text is compared only when the row gives one.
        if (!c.text.isEmpty()) {
            EXPECT_EQ(error->text(), c.text);
        }
        EXPECT_FALSE(error->text().isEmpty());
        // Whatever the failure, the old file keeps its contents and stays the only file in the
        // folder.
        EXPECT_EQ(f.contents(), "the old plugin");
        EXPECT_EQ(f.files(), QStringList{"Zembra-figma-plugin-v1.0.zip"});
        // At least one request reached the server, so these failures come from the reply rather
        // than a refusal before sending.
        EXPECT_FALSE(f.server.requests().isEmpty());
    }
}

TEST(FigmaPluginDownload, FollowsAnAllowedRedirectAndCapsTheBody)
{
    DownloadFixture f;
    ScriptedReply moved = ScriptedReply::withStatus(301);
    // A relative Location, resolved against the requested address on the same server.
    moved.headers.append({QByteArray("Location"), QByteArray("/releases/plugin.zip")});
    f.server.script("GET", "/plugin.zip", moved);
    f.server.setResource(QStringLiteral("/releases/plugin.zip"), zipBody(), "application/zip");
    EXPECT_FALSE(f.download(QStringLiteral("/plugin.zip")).has_value());
    EXPECT_EQ(f.contents(), zipBody());

    // A body over the cap is refused, however it starts.
    f.writeOld();
    // The cap is half the archive's size, in whole bytes by integer division, so the body is
    // refused partway through. The refusal comes back as a transport error. writeOld has just
    // restored the old file that the first download replaced.
    FigmaPluginDownload::Options small = f.options();
    small.maxBytes = zipBody().size() / 2;
    const std::optional<FigmaPluginDownloadError> error = f.download(QStringLiteral("/releases/plugin.zip"), small);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::transport);
    EXPECT_EQ(f.contents(), "the old plugin");
}

TEST(FigmaPluginDownload, PlainHttpIsNeverRequestedOutsideTests)
{
    DownloadFixture f;
    f.server.setResource(QStringLiteral("/plugin.zip"), zipBody(), "application/zip");
    // Default Options leave plain http off.
    const std::optional<FigmaPluginDownloadError> error =
        f.download(QStringLiteral("/plugin.zip"), FigmaPluginDownload::Options{});
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::insecureAddress);
    // The address is refused before any request is sent, and no destination file is created.
    EXPECT_TRUE(f.server.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(f.destination));
}

TEST(FigmaPluginDownload, AnUnwritableDestinationIsAFailure)
{
    DownloadFixture f;
    f.server.setResource(QStringLiteral("/plugin.zip"), zipBody(), "application/zip");
    // The parent folder doesn't exist, so the download can't be written there.
    f.destination = f.dir.filePath(QStringLiteral("no-such-folder/plugin.zip"));
    const std::optional<FigmaPluginDownloadError> error = f.download(QStringLiteral("/plugin.zip"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), Kind::write);
    // The message names the file by its last path component only.
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("Couldn’t write “plugin.zip”")));
}
