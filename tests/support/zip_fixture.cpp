#include "support/zip_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>

namespace zembra::test {

void write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeZip(const QString& path, const std::vector<ZipEntrySpec>& entries)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        throw std::runtime_error("cannot create test zip");
    std::vector<QByteArray> kept;  // libzip reads the buffers only when the archive is closed
    kept.reserve(entries.size());
    for (const auto& e : entries) {
        kept.push_back(e.data);
        zip_int64_t index;
        if (e.name.endsWith(QLatin1Char('/')) && e.data.isEmpty() && !e.unixMode) {
            index = zip_dir_add(za, e.name.chopped(1).toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(za, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
            index = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(src);
            else
                zip_set_file_compression(za, zip_uint64_t(index), e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        if (index < 0)
            throw std::runtime_error(std::string("cannot add test entry: ") + zip_strerror(za));
        if (e.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(*e.unixMode) << 16);
    }
    if (zip_close(za) != 0) {
        zip_discard(za);
        throw std::runtime_error("cannot write test zip");
    }
}

std::map<QString, ZipEntryInfo> readZip(const QString& path)
{
    std::map<QString, ZipEntryInfo> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    EXPECT_NE(za, nullptr) << "unreadable archive " << path.toStdString();
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        ZipEntryInfo info;
        info.method = st.comp_method;
        const QString name = QString::fromUtf8(st.name);
        info.isDirectory = name.endsWith(QLatin1Char('/'));
        if (!info.isDirectory) {
            zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
            info.data.resize(qsizetype(st.size));
            const zip_int64_t got = f ? zip_fread(f, info.data.data(), st.size) : -1;
            EXPECT_EQ(got, zip_int64_t(st.size)) << name.toStdString();
            if (f)
                zip_fclose(f);
        }
        out[name] = info;
    }
    zip_discard(za);
    return out;
}

QStringList treeListing(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString rel = base.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            rel += QLatin1Char('/');
        out.push_back(rel);
    }
    out.sort();
    return out;
}

timespec fileTime(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return timespec{-1, 0};
    return st.st_mtim;
}

void setFileTime(const QString& path, const timespec& mtime)
{
    const timespec times[2] = {mtime, mtime};
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set test file time");
}

ScopedTempDirectory::ScopedTempDirectory()
{
    if (!dir_.isValid() || !QDir().mkpath(path()))
        throw std::runtime_error("cannot make a temporary directory");
    hadPrevious_ = qEnvironmentVariableIsSet("TMPDIR");
    previous_ = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(path()));
}

ScopedTempDirectory::~ScopedTempDirectory()
{
    if (hadPrevious_)
        qputenv("TMPDIR", previous_);
    else
        qunsetenv("TMPDIR");
}

}  // namespace zembra::test
