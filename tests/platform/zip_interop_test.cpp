// Archives written and read by the common command-line tools (bsdtar, Info-ZIP zip/unzip).

#include "platform/zip_error.h"
#include "platform/zip_extractor.h"
#include "platform/zip_writer.h"
#include "support/zip_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

// Runs a tool in `folder`; fails the test when it can't be run or reports failure.
void run(const QString& folder, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ASSERT_TRUE(p.waitForFinished(60'000)) << program.toStdString() << " did not run";
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAll().toStdString();
}

quint16 le16(const QByteArray& b, qsizetype at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); }
quint32 le32(const QByteArray& b, qsizetype at) { return le16(b, at) | quint32(le16(b, at + 2)) << 16; }

// 2040-06-01 12:00:01 UTC: past the signed 32-bit range, and an odd second, which the DOS
// time (2 s steps) can't hold.
constexpr time_t kAfter2038 = 2222164801;

}  // namespace

TEST(ZipInterop, BsdtarArchivesWithDataDescriptorsUnpackAndStayChecked)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    QByteArray noise(200'000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    write(src + "/Flow/meta.json", QByteArray(3000, '{'));
    write(src + "/Flow/01.png", noise);
    write(src + "/Flow/empty.txt", "");
    const QString archive = dir.path() + "/bsd.zip";
    run(src, "bsdtar", {"-a", "-cf", archive, "Flow"});
    const QByteArray bytes = read(archive);
    // The fixture must have what libzip's own check refuses: bit 3 and zero sizes up front.
    const QByteArray signature("PK\x03\x04", 4);
    int deferred = 0;
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
        deferred += (le16(bytes, at + 6) & 0x0008) && le32(bytes, at + 18) == 0 ? 1 : 0;
    ASSERT_GE(deferred, 2);

    const QString target = dir.path() + "/target";
    QDir().mkpath(target);
    const ZipExtractor::Report report = ZipExtractor::extract(archive, target);
    EXPECT_EQ(report.files, 3);
    EXPECT_EQ(treeListing(target), QStringList({"Flow/", "Flow/01.png", "Flow/empty.txt", "Flow/meta.json"}));
    for (const char* name : {"Flow/01.png", "Flow/empty.txt", "Flow/meta.json"})
        EXPECT_EQ(read(target + "/" + name), read(src + "/" + name)) << name;

    // What the consistency check refused before is refused still.
    struct Case {
        const char* what;
        QByteArray bytes;
        ZipError::Kind kind;
    };
    // Deflate keeps noise in stored blocks, so its bytes can be found and changed in place.
    QByteArray badData = bytes;
    const qsizetype inData = badData.indexOf(noise.mid(100'000, 16));
    ASSERT_GE(inData, 0);
    badData[inData] = char(badData[inData] ^ 0x55);
    QByteArray otherName = bytes;
    otherName[otherName.indexOf("Flow/meta.json")] = 'G';  // the first, local, copy of the name
    QByteArray badDescriptor = bytes;
    const qsizetype descriptor = badDescriptor.indexOf(QByteArray("PK\x07\x08", 4));
    ASSERT_GE(descriptor, 0);
    badDescriptor[descriptor + 4] = char(badDescriptor[descriptor + 4] ^ 0x55);
    const Case cases[] = {
        {"data that doesn't match its checksum", badData, ZipError::Kind::readFailed},
        {"a local name other than the central one", otherName, ZipError::Kind::inconsistent},
        {"a data descriptor with another checksum", badDescriptor, ZipError::Kind::inconsistent},
    };
    for (const Case& c : cases) {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        write(archive, c.bytes);
        try {
            ZipExtractor::extract(archive, target);
            ADD_FAILURE() << c.what << " accepted";
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.what << ": " << e.text().toStdString();
        }
        EXPECT_TRUE(treeListing(target).isEmpty()) << c.what;
    }
}

TEST(ZipInterop, TimesAfter2038SurviveEveryTool)
{
    QTemporaryDir dir;
    const QString src = dir.path() + "/src";
    write(src + "/Flow/later.png", "from the future");
    write(src + "/Flow/earlier.png", "from the past");
    setFileTime(src + "/Flow/later.png", timespec{kAfter2038, 0});
    setFileTime(src + "/Flow/earlier.png", timespec{1'700'000'001, 0});

    // Info-ZIP's zip stores the later time as an unsigned 32-bit extended timestamp.
    const QString infoZip = dir.path() + "/infozip.zip";
    run(src, "zip", {"-q", "-r", infoZip, "Flow"});
    const QString ours = dir.path() + "/ours";
    QDir().mkpath(ours);
    ZipExtractor::extract(infoZip, ours);
    EXPECT_EQ(fileTime(ours + "/Flow/later.png").tv_sec, kAfter2038);
    EXPECT_EQ(fileTime(ours + "/Flow/earlier.png").tv_sec, 1'700'000'001);

    // Our archives carry it in a form the other tools restore to the second.
    const QString written = dir.path() + "/written.zip";
    ZipWriter::zipFolder(src, written, QString());
    struct Tool {
        const char* program;
        QStringList args;
    };
    const Tool tools[] = {{"unzip", {"-q", written}}, {"bsdtar", {"-xf", written}}};
    for (const Tool& tool : tools) {
        const QString out = dir.path() + "/" + tool.program;
        QDir().mkpath(out);
        run(out, tool.program, tool.args);
        EXPECT_EQ(fileTime(out + "/Flow/later.png").tv_sec, kAfter2038) << tool.program;
        EXPECT_EQ(fileTime(out + "/Flow/earlier.png").tv_sec, 1'700'000'001) << tool.program;
    }
}
