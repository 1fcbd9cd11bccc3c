#include "storage/file_error.h"
#include "storage/file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace zembra;

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

dev_t deviceOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

// A folder on another file system than `near`, where rename(2) between the two answers EXDEV.
std::unique_ptr<QTemporaryDir> otherFileSystemFolder(const QString& near)
{
    for (const char* base : {"/dev/shm", "/run/shm", "/run/user"}) {
        if (!QDir(QString::fromLatin1(base)).exists())
            continue;
        auto dir = std::make_unique<QTemporaryDir>(QString::fromLatin1(base) + QStringLiteral("/zembra-test-XXXXXX"));
        if (dir->isValid() && deviceOf(dir->path()) != deviceOf(near))
            return dir;
    }
    return nullptr;
}

}  // namespace

// Across file systems the move is a copy; it must refuse an existing target as the same-disk
// rename does, and never take that target away while cleaning up.
TEST(FileSystemMoveItem, AcrossFileSystemsNeverReplacesOrRemovesAnExistingTarget)
{
    QTemporaryDir here;
    ASSERT_TRUE(here.isValid());
    const auto there = otherFileSystemFolder(here.path());
    if (!there)
        GTEST_SKIP() << "no second file system to move across";

    // A file onto a file.
    writeFile(there->path() + "/incoming.png", "new");
    writeFile(here.path() + "/01.png", "kept");
    EXPECT_THROW(FileSystem::moveItem(there->path() + "/incoming.png", here.path() + "/01.png"), FileError);
    EXPECT_EQ(readFile(here.path() + "/01.png"), "kept");
    EXPECT_EQ(readFile(there->path() + "/incoming.png"), "new");

    // A folder onto a folder: no merge, nothing of the target lost.
    ASSERT_TRUE(QDir().mkpath(there->path() + "/flow"));
    writeFile(there->path() + "/flow/meta.json", "incoming");
    writeFile(there->path() + "/flow/02.png", "incoming");
    ASSERT_TRUE(QDir().mkpath(here.path() + "/flow"));
    writeFile(here.path() + "/flow/meta.json", "kept");
    EXPECT_THROW(FileSystem::moveItem(there->path() + "/flow", here.path() + "/flow"), FileError);
    EXPECT_EQ(readFile(here.path() + "/flow/meta.json"), "kept");
    EXPECT_FALSE(QFile::exists(here.path() + "/flow/02.png"));
    EXPECT_EQ(readFile(there->path() + "/flow/02.png"), "incoming");

    // A free target still works across file systems.
    FileSystem::moveItem(there->path() + "/flow", here.path() + "/moved");
    EXPECT_EQ(readFile(here.path() + "/moved/02.png"), "incoming");
    EXPECT_FALSE(QFile::exists(there->path() + "/flow"));
}
