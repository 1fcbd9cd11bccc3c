/*
 * Tests how FlowStore keeps index.json. appendToIndex inserts or replaces a flow summary by id and
 * adds its category. loadIndexSnapshotForMutation reads the index back together with the bytes it
 * was parsed from. readMeta and writeMeta round-trip a flow's record. The failure tests check that
 * an unreadable index, a failing writer or a folder name that leaves the library throws, and that
 * index.json is left exactly as it was.
 */
#include "platform/file_error.h"
#include "storage/flow_store.h"
#include "platform/unsafe_name_error.h"
#include "support/temp_library.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// Builds a summary with a fixed application, date and screen count of 1, so each test varies only
// the id, category and folder. The name is "Flow " plus the id, which FirstDuplicateIdIsReplaced
// relies on.
FlowSummary entry(const QString& id, std::optional<QString> category, const QString& folder = "app/cat/flow")
{
    return FlowSummary{id, QStringLiteral("App"), "Flow " + id, folder, std::move(category), Date{1}, 1};
}

// Keeps the stored order, so EXPECT_EQ on the result checks order as well as content.
std::vector<QString> ids(const LibraryIndex& index)
{
    std::vector<QString> out;
    for (const auto& f : index.flows)
        out.push_back(f.id);
    return out;
}

std::vector<QString> categoryNames(const LibraryIndex& index)
{
    std::vector<QString> out;
    for (const auto& c : index.categories)
        out.push_back(c.name);
    return out;
}

}  // namespace

TEST(AppendToIndex, CreatesMissingRootAndWritesOneFlow)
{
    TempLibrary lib;
    // None of this path exists yet, so appendToIndex has to create the intermediate folders before
    // it writes.
    const FlowStore store(lib.path("not/yet/there"));
    store.appendToIndex(entry("A", QStringLiteral("Onboarding")));
    const LibraryIndex index = store.loadIndexSnapshotForMutation().index;
    EXPECT_EQ(ids(index), (std::vector<QString>{"A"}));
    EXPECT_EQ(categoryNames(index), (std::vector<QString>{"Onboarding"}));
}

TEST(AppendToIndex, UpsertKeepsPositionAndMergesCategories)
{
    TempLibrary lib;
    const FlowStore store = lib.store();
    store.appendToIndex(entry("A", QStringLiteral("One")));
    store.appendToIndex(entry("B", QStringLiteral("Two")));
    store.appendToIndex(entry("C", std::nullopt));

    // Replacing A moves it to category Two with a new folder and nine screens. It must keep slot 0
    // and compare equal in full.
    FlowSummary replaced = entry("A", QStringLiteral("Two"), "app/two/renamed");
    replaced.screenCount = 9;
    store.appendToIndex(replaced);
    // C's nullopt adds no category, D's empty string adds one, and E's "One" repeats an existing
    // category, so the categories stay One, Two, "" in first-seen order.
    store.appendToIndex(entry("D", QString()));  // the empty category is a category
    store.appendToIndex(entry("E", QStringLiteral("One")));

    const LibraryIndex index = store.loadIndexSnapshotForMutation().index;
    EXPECT_EQ(ids(index), (std::vector<QString>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(index.flows[0], replaced);
    EXPECT_EQ(categoryNames(index), (std::vector<QString>{"One", "Two", ""}));
}

TEST(AppendToIndex, FirstDuplicateIdIsReplaced)
{
    TempLibrary lib;
    // Two entries share id A; only the first match is replaced and the second keeps its name
    // "second".
    lib.writeFile("index.json", R"({"categories": [], "flows": [
        {"id": "A", "name": "first", "folderName": "a/b/c", "date": 1, "screenCount": 1},
        {"id": "A", "name": "second", "folderName": "a/b/d", "date": 1, "screenCount": 1}]})");
    lib.store().appendToIndex(entry("A", std::nullopt));
    const LibraryIndex index = lib.store().loadIndexSnapshotForMutation().index;
    ASSERT_EQ(index.flows.size(), 2u);
    EXPECT_EQ(index.flows[0].name, "Flow A");
    EXPECT_EQ(index.flows[1].name, "second");
}

TEST(AppendToIndex, FailingWriterLeavesTheIndexUntouchedButCreatesTheRoot)
{
    TempLibrary lib;
    lib.store().appendToIndex(entry("A", QStringLiteral("One")));
    const QByteArray before = lib.readFile("index.json");

    // The second constructor argument is the index writer; throwing from it stands for a failed
    // write.
    FlowStore failing(lib.root(), [](const QByteArray&, const QString& p) {
        throw FileError(FileError::Kind::writeFailed, p, "disk full");
    });
    EXPECT_THROW(failing.appendToIndex(entry("B", QStringLiteral("Two"))), FileError);
    EXPECT_EQ(lib.readFile("index.json"), before);

    // Even when the write fails on a fresh root, the root folder is made first; only index.json is
    // missing afterwards.
    FlowStore failingElsewhere(lib.path("fresh"), [](const QByteArray&, const QString& p) {
        throw FileError(FileError::Kind::writeFailed, p, "disk full");
    });
    EXPECT_THROW(failingElsewhere.appendToIndex(entry("B", std::nullopt)), FileError);
    EXPECT_TRUE(QDir(lib.path("fresh")).exists());
    EXPECT_FALSE(lib.exists("fresh/index.json"));
}

TEST(AppendToIndex, UnreadableIndexFailsAndStaysAsItIs)
{
    // Each case is content that cannot be parsed into an index; appendToIndex must throw JsonError
    // and must not overwrite it.
    const struct {
        const char* label;
        QByteArray content;
    } cases[] = {
        {"empty file", QByteArray()},
        {"truncated", R"({"categories": [], "flo)"},
        {"missing screenCount", R"({"categories": [], "flows": [{"id": "a", "name": "n", "folderName": "a/b/c", "date": 1}]})"},
        {"missing categories", R"({"flows": []})"},
    };
    for (const auto& c : cases) {
        TempLibrary lib;
        lib.writeFile("index.json", c.content);
        EXPECT_THROW(lib.store().appendToIndex(entry("A", std::nullopt)), JsonError) << c.label;
        EXPECT_EQ(lib.readFile("index.json"), c.content) << c.label;
    }

    TempLibrary lib;
    // With a directory where the file should be, reading fails with FileError rather than
    // JsonError.
    QDir().mkpath(lib.path("index.json"));  // a folder in its place
    EXPECT_THROW(lib.store().appendToIndex(entry("A", std::nullopt)), FileError);
}

TEST(AppendToIndex, SnapshotKeepsTheOriginalBytes)
{
    TempLibrary lib;
    // No index file gives no original bytes at all, which is kept apart from an empty file.
    EXPECT_FALSE(lib.store().loadIndexSnapshotForMutation().originalData.has_value());
    lib.store().appendToIndex(entry("A", std::nullopt));
    const auto snapshot = lib.store().loadIndexSnapshotForMutation();
    ASSERT_TRUE(snapshot.originalData.has_value());
    // The snapshot carries byte for byte what appendToIndex wrote.
    EXPECT_EQ(*snapshot.originalData, lib.readFile("index.json"));
}

TEST(AppendToIndex, RefusesAnEntryThatEscapesTheLibrary)
{
    TempLibrary lib;
    // Parent climbing, an absolute path, an empty name and a climb hidden after a segment are all
    // refused before anything is written, so index.json never appears.
    for (const char* bad : {"../x", "/etc", "", "a/../../b"}) {
        EXPECT_THROW(lib.store().appendToIndex(entry("A", std::nullopt, bad)), UnsafeNameError) << bad;
    }
    EXPECT_FALSE(lib.exists("index.json"));
}

TEST(FlowStoreMeta, WriteThenReadRoundTripsAndNamesAreChecked)
{
    TempLibrary lib;
    const FlowMeta meta = lib.addFlow("photo-editor/sign-up/welcome", "Welcome", QStringLiteral("Photo Editor"),
                                      QStringLiteral("Sign Up"), 2);
    EXPECT_EQ(lib.store().readMeta("photo-editor/sign-up/welcome"), meta);
    // The ".." climb is refused even though the path would resolve back inside the library.
    EXPECT_THROW(lib.store().readMeta("../library/photo-editor/sign-up/welcome"), UnsafeNameError);
    EXPECT_THROW(lib.store().writeMeta(meta, "/etc"), UnsafeNameError);
    // Hidden files are listed too, so a leftover temporary file whose name contains ".meta" would
    // show up here.
    EXPECT_FALSE(QDir(lib.path("photo-editor/sign-up/welcome")).entryList(QDir::Hidden | QDir::Files).join(',').contains(".meta"))
        << "no temporary file is left behind";
}
