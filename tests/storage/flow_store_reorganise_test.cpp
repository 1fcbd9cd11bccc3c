/*
 * Exercises the index reorganisations renameCategoryInIndex, moveCategory and moveIndexedFlow.
 * index.json is written directly, and the result is read back through
 * loadIndexSnapshotForMutation. A counting index writer shows how many writes each call makes, so
 * cases that change nothing are seen to write nothing. Missing or unparsable index files must be
 * left byte for byte as they were. A failing index writer or directory creator must throw
 * FileError and leave the previous index whole.
 */
#include "platform/file_error.h"
#include "storage/flow_store.h"
#include "storage/store_faults.h"
#include "support/temp_library.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

using namespace zembra;
using zembra::test::TempLibrary;

namespace {

// A library whose index lists the given categories, and flows named by their folder names.
void writeIndex(const TempLibrary& lib, const QStringList& categories, const QStringList& folders = {})
{
    // Categories keep the given order. Flows get ids "1", "2", ... in list order, so two entries
    // with the same folder can be told apart.
    LibraryIndex index;
    for (const QString& c : categories)
        index.categories.push_back(CategoryNode{c});
    int n = 0;
    for (const QString& f : folders)
        index.flows.push_back(FlowSummary{QString::number(++n), std::nullopt, "Flow " + f, f, std::nullopt, Date{1}, 0});
    lib.writeFile("index.json", FlowStore::encoder().encode(index));
}

QStringList categoriesOf(const TempLibrary& lib)
{
    QStringList out;
    // Read through the store, so the test sees what the store parses, not the raw bytes.
    for (const auto& c : lib.store().loadIndexSnapshotForMutation().index.categories)
        out << c.name;
    return out;
}

// Folder names with the entry's id, to tell twins apart.
QStringList flowsOf(const TempLibrary& lib)
{
    QStringList out;
    for (const auto& f : lib.store().loadIndexSnapshotForMutation().index.flows)
        out << f.folderName + "#" + f.id;
    return out;
}

// The count is held in a shared_ptr so it outlives the store copy and the writer lambda; the test
// reads *writes after the call.
FlowStore countingStore(const TempLibrary& lib, std::shared_ptr<int> writes)
{
    FlowStore store = lib.store();
    store.indexWriter = test::countingIndexWriter(std::move(writes));
    return store;
}

}  // namespace

TEST(RenameCategoryInIndex, RenamesInPlaceOrMergesIntoAnExistingNode)
{
    const struct {
        const char* label;
        QString from;
        QString to;
        QStringList expected;
        int writes;
    } cases[] = {
        {"rename keeps the place", "Onboarding", "Signup", {"Maps", "Signup", "Travel"}, 1},
        {"merge into a node further down", "Onboarding", "Travel", {"Maps", "Travel"}, 1},
        {"merge into a node further up", "Onboarding", "Maps", {"Maps", "Travel"}, 1},
        {"names compare exactly", "Onboarding", "travel", {"Maps", "travel", "Travel"}, 1},
        {"unknown category", "Nowhere", "Signup", {"Maps", "Onboarding", "Travel"}, 0},
        {"same name", "Onboarding", "Onboarding", {"Maps", "Onboarding", "Travel"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempLibrary lib;
        writeIndex(lib, {"Maps", "Onboarding", "Travel"}, {"a/b/c"});
        auto writes = std::make_shared<int>(0);
        countingStore(lib, writes).renameCategoryInIndex(c.from, c.to);
        EXPECT_EQ(categoriesOf(lib), c.expected);
        EXPECT_EQ(*writes, c.writes);
        // Renaming a category leaves the flow list untouched.
        EXPECT_EQ(flowsOf(lib), QStringList{"a/b/c#1"});
    }
}

TEST(MoveCategory, PutsTheNodeBeforeItsTargetOrAtTheEnd)
{
    const struct {
        QString name;
        std::optional<QString> before;
        QStringList expected;
        int writes;
    } cases[] = {
        {"C", QStringLiteral("A"), {"C", "A", "B"}, 1},
        {"A", QStringLiteral("C"), {"B", "A", "C"}, 1},  // the target is found after A was taken out
        {"A", std::nullopt, {"B", "C", "A"}, 1},
        {"A", QStringLiteral("Z"), {"B", "C", "A"}, 1},
        {"A", QStringLiteral("A"), {"A", "B", "C"}, 0},
        {"Z", QStringLiteral("A"), {"A", "B", "C"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " before " + c.before.value_or("(end)").toStdString());
        TempLibrary lib;
        writeIndex(lib, {"A", "B", "C"});
        auto writes = std::make_shared<int>(0);
        countingStore(lib, writes).moveCategory(c.name, c.before);
        EXPECT_EQ(categoriesOf(lib), c.expected);
        EXPECT_EQ(*writes, c.writes);
    }

    TempLibrary single;
    writeIndex(single, {"A"});
    // The target B doesn't exist, so A is appended to the end of a one-item list and the order
    // stays as it was.
    single.store().moveCategory("A", QStringLiteral("B"));
    EXPECT_EQ(categoriesOf(single), QStringList{"A"});
}

TEST(MoveIndexedFlow, MovesTheFirstMatchingEntry)
{
    const struct {
        QString folder;
        std::optional<QString> before;
        QStringList expected;
        int writes;
    } cases[] = {
        {"x/y/c", QStringLiteral("x/y/a"), {"x/y/c#3", "x/y/a#1", "x/y/b#2", "x/y/a#4"}, 1},
        {"x/y/a", std::nullopt, {"x/y/b#2", "x/y/c#3", "x/y/a#4", "x/y/a#1"}, 1},
        {"x/y/a", QStringLiteral("x/y/c"), {"x/y/b#2", "x/y/a#1", "x/y/c#3", "x/y/a#4"}, 1},
        {"x/y/b", QStringLiteral("x/y/a"), {"x/y/b#2", "x/y/a#1", "x/y/c#3", "x/y/a#4"}, 1},
        {"x/y/b", QStringLiteral("nowhere"), {"x/y/a#1", "x/y/c#3", "x/y/a#4", "x/y/b#2"}, 1},
        {"x/y/b", QStringLiteral("x/y/b"), {"x/y/a#1", "x/y/b#2", "x/y/c#3", "x/y/a#4"}, 0},
        {"nowhere", std::nullopt, {"x/y/a#1", "x/y/b#2", "x/y/c#3", "x/y/a#4"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString() + " before " + c.before.value_or("(end)").toStdString());
        TempLibrary lib;
        writeIndex(lib, {"K"}, {"x/y/a", "x/y/b", "x/y/c", "x/y/a"});
        auto writes = std::make_shared<int>(0);
        countingStore(lib, writes).moveIndexedFlow(c.folder, c.before);
        EXPECT_EQ(flowsOf(lib), c.expected);
        EXPECT_EQ(categoriesOf(lib), QStringList{"K"});
        EXPECT_EQ(*writes, c.writes);
    }
}

TEST(IndexReorganisation, MissingOrBrokenIndexIsLeftAlone)
{
    const std::function<void(const FlowStore&)> operations[] = {
        [](const FlowStore& s) { s.renameCategoryInIndex("A", "B"); },
        [](const FlowStore& s) { s.moveCategory("A", std::nullopt); },
        [](const FlowStore& s) { s.moveIndexedFlow("x/y/a", std::nullopt); },
    };
    // A truncated document, empty bytes, and an object with no flows list. Each must be left with
    // its exact bytes.
    const QByteArray broken[] = {QByteArray("{\"categories\": [{\"name\": \"A\"}], \"flows\": [{\"folderName\": \"x/y/a\""),
                                 QByteArray(), QByteArray("{\"categories\": [{\"name\": \"A\"}]}")};
    for (const auto& operation : operations) {
        for (const QByteArray& bytes : broken) {
            TempLibrary lib;
            lib.writeFile("index.json", bytes);
            EXPECT_NO_THROW(operation(lib.store()));
            EXPECT_EQ(lib.readFile("index.json"), bytes);
        }
        // With no index file at all, each operation must not throw and must not create one.
        TempLibrary empty;
        EXPECT_NO_THROW(operation(empty.store()));
        EXPECT_FALSE(empty.exists("index.json"));
    }
}

// Reorganisations go through the index writer: a failed write leaves the previous index whole.
TEST(IndexReorganisation, FailedWriteLeavesTheIndexAsItWas)
{
    const std::function<void(const FlowStore&)> operations[] = {
        [](const FlowStore& s) { s.renameCategoryInIndex("A", "Z"); },
        [](const FlowStore& s) { s.moveCategory("A", std::nullopt); },
        [](const FlowStore& s) { s.moveIndexedFlow("x/y/a", std::nullopt); },
    };
    for (const auto& operation : operations) {
        TempLibrary lib;
        writeIndex(lib, {"A", "B"}, {"x/y/a", "x/y/b"});
        const QByteArray before = lib.readFile("index.json");
        FlowStore store = lib.store();
        store.indexWriter = test::failingIndexWriter();
        EXPECT_THROW(operation(store), FileError);
        EXPECT_EQ(lib.readFile("index.json"), before);

        // A failing directory creator also surfaces as FileError, and the index bytes stay as they
        // were.
        FlowStore noRoot = lib.store();
        noRoot.directoryCreator = [](const QString& p, bool) {
            throw test::injectedError(FileError::Kind::createFailed, p);
        };
        EXPECT_THROW(operation(noRoot), FileError);
        EXPECT_EQ(lib.readFile("index.json"), before);
    }
}
