/*
 * Checks that FlowStore turns folder and file names into paths under the library root. It throws
 * UnsafeNameError for any name, or symlink along the path, that would lead outside it.
 */
#include "storage/flow_store.h"
#include "platform/library_paths.h"
#include "platform/unsafe_name_error.h"
#include "support/temp_library.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::TempLibrary;

TEST(LibraryPaths, FolderNamesThatEscapeAreRefused)
{
    TempLibrary lib;
    const FlowStore store = lib.store();
    // Refused: empty, absolute, any empty, dot or dot-dot part, a trailing slash, a backslash, or
    // an embedded NUL.
    const QString refused[] = {
        "", "/etc", "../x", "a/../../x", "a/./b", "a//b", "a/b/", "a\\b", QStringLiteral("a") + QChar(0) + "b", ".", "..",
    };
    for (const auto& name : refused)
        EXPECT_THROW(store.folderPath(name), UnsafeNameError) << name.toStdString();

    EXPECT_EQ(store.folderPath("app/cat/flow"), lib.root() + "/app/cat/flow");
    // A leading dot and two dots inside a part are allowed; only whole dot or dot-dot parts are
    // refused.
    EXPECT_EQ(store.folderPath(".inprogress/x"), lib.root() + "/.inprogress/x");
    EXPECT_EQ(store.folderPath("a..b/c"), lib.root() + "/a..b/c");
}

TEST(LibraryPaths, FileNamesStayInTheirFlowFolder)
{
    TempLibrary lib;
    const FlowStore store = lib.store();
    for (const char* name : {"", "../01.png", "sub/01.png", "/01.png", ".", "..", "a\\b"})
        EXPECT_THROW(store.filePath("app/cat/flow", name), UnsafeNameError) << name;
    EXPECT_EQ(store.filePath("app/cat/flow", "01.png"), lib.root() + "/app/cat/flow/01.png");
    // filePath checks the folder name too, not just the file name.
    EXPECT_THROW(store.filePath("../x", "01.png"), UnsafeNameError);
}

TEST(LibraryPaths, SymlinksOutOfTheLibraryAreRefused)
{
    TempLibrary lib;
    QTemporaryDir outside;
    QDir().mkpath(lib.path("app"));
    ASSERT_TRUE(QFile::link(outside.path(), lib.path("app/escape")));
    // A link to the root's parent escapes even though the name itself stays inside.
    ASSERT_TRUE(QFile::link(lib.root() + "/..", lib.path("app/up")));
    EXPECT_THROW(lib.store().folderPath("app/escape/flow"), UnsafeNameError);
    EXPECT_THROW(lib.store().folderPath("app/up"), UnsafeNameError);

    QDir().mkpath(lib.path("app/cat/flow"));
    ASSERT_TRUE(QFile::link(outside.path() + "/secret", lib.path("app/cat/flow/01.png")));
    EXPECT_THROW(lib.store().filePath("app/cat/flow", "01.png"), UnsafeNameError);

    // A link that stays inside is fine.
    ASSERT_TRUE(QFile::link(lib.path("app/cat"), lib.path("app/alias")));
    EXPECT_NO_THROW(lib.store().folderPath("app/alias/flow"));
}
