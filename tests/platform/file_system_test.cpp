#include "platform/file_error.h"
#include "platform/file_steps.h"
#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

// Fails the first step of kind `step` with `err` while it lives.
class FailStep {
public:
    FailStep(FileSteps::Step step, int err)
    {
        FileSteps::setHook([step, err, done = false](FileSteps::Step s, const QString&) mutable {
            if (s != step || done)
                return 0;
            done = true;
            return err;
        });
    }
    ~FailStep() { FileSteps::setHook({}); }
};

}  // namespace

// A write that fails at any step before the rename leaves the old file whole and no
// temporary behind; a full disk is reported as such.
TEST(FileSystemWrite, AFailedStepNeverReplacesTheTarget)
{
    using FileSteps::Step;
    const struct {
        Step step;
        int err;
        FileError::Kind kind;
    } cases[] = {
        {Step::create, EIO, FileError::Kind::writeFailed},  {Step::write, ENOSPC, FileError::Kind::noSpace},
        {Step::write, EIO, FileError::Kind::writeFailed},   {Step::sync, EIO, FileError::Kind::writeFailed},
        {Step::sync, ENOSPC, FileError::Kind::noSpace},     {Step::close, EDQUOT, FileError::Kind::noSpace},
        {Step::rename, EIO, FileError::Kind::writeFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FileSteps::name(c.step)) + " " + std::strerror(c.err));
        QTemporaryDir dir;
        const QString target = dir.filePath("meta.json");
        writeFile(target, "good");
        try {
            const FailStep fail(c.step, c.err);
            FileSystem::writeFileAtomically(target, "new content");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.path(), target);
        }
        EXPECT_EQ(readFile(target), "good");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"meta.json"});
    }

    // Without a failure the same write goes through, and a copy is written the same way.
    QTemporaryDir dir;
    const QString target = dir.filePath("meta.json");
    writeFile(target, "good");
    FileSystem::writeFileAtomically(target, "new content");
    EXPECT_EQ(readFile(target), "new content");
    {
        const FailStep fail(Step::write, ENOSPC);
        EXPECT_THROW(FileSystem::copyFile(target, dir.filePath("copy.png")), FileError);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.png")));
    FileSystem::copyFile(target, dir.filePath("copy.png"));
    EXPECT_EQ(readFile(dir.filePath("copy.png")), "new content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"copy.png", "meta.json"}));
}

// Making a folder with its parents: what stands at the path afterwards decides. A folder
// removed right after its mkdir is told from something in the way, so a caller may make it
// again; a file or a dangling link can't be made into a folder.
TEST(FileSystemCreateDirectory, TellsAFolderRemovedAtOnceFromSomethingInTheWay)
{
    const struct {
        const char* what;
        std::function<void(const QString& path)> before;  // run first
        bool removedAfterMkdir;
        std::optional<FileError::Kind> kind;  // none: made
    } cases[] = {
        {"an existing folder", [](const QString& p) { QDir().mkpath(p); }, false, std::nullopt},
        {"a file in the way", [](const QString& p) { writeFile(p, "x"); }, false, FileError::Kind::createFailed},
        {"a dangling link in the way",
         [](const QString& p) { ASSERT_TRUE(QFile::link(p + "-gone", p)); }, false, FileError::Kind::createFailed},
        {"removed right after its mkdir", [](const QString&) {}, true, FileError::Kind::notFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("parent/folder");
        QDir().mkpath(dir.filePath("parent"));
        c.before(path);
        if (c.removedAfterMkdir) {
            FileSteps::setHook([path](FileSteps::Step step, const QString& at) {
                if (step != FileSteps::Step::makeFolder || at != path)
                    return 0;
                if (::mkdir(QFile::encodeName(at).constData(), 0777) != 0 || ::rmdir(QFile::encodeName(at).constData()) != 0)
                    return errno;
                return FileSteps::skip;  // its mkdir is the one above
            });
        }
        const auto unhook = qScopeGuard([] { FileSteps::setHook({}); });
        try {
            FileSystem::createDirectory(path, true);
            EXPECT_FALSE(c.kind) << "no error";
            EXPECT_TRUE(FileSystem::isDirectory(path));
        } catch (const FileError& e) {
            ASSERT_TRUE(c.kind) << e.text().toStdString();
            EXPECT_EQ(e.kind(), *c.kind) << e.text().toStdString();
            EXPECT_EQ(e.path(), path);
            EXPECT_FALSE(FileSystem::isDirectory(path));
        }
    }
}

// Free space is checked before large writes, with the amount in the message.
TEST(FileSystemSpace, RequireFreeSpaceRefusesWhatCannotFit)
{
    QTemporaryDir dir;
    const qint64 available = FileSystem::availableBytes(dir.path());
    ASSERT_GT(available, 0);
    EXPECT_NO_THROW(FileSystem::requireFreeSpace(dir.path(), 1024));
    try {
        FileSystem::requireFreeSpace(dir.filePath("not/yet/made"), available);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileError::Kind::noSpace);
        EXPECT_TRUE(e.text().contains("available")) << e.text().toStdString();
    }
}
