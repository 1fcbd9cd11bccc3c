#pragma once

#include "models/flow_meta.h"
#include "models/library_index.h"
#include "storage/json_encoder.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace zembra {

// The library on disk under one root folder. A stateless value built for each operation;
// the four file operations can be replaced so that tests can make them fail.
class FlowStore {
public:
    using IndexWriter = std::function<void(const QByteArray& data, const QString& path)>;
    using FolderMover = std::function<void(const QString& from, const QString& to)>;
    using FolderRemover = std::function<void(const QString& path)>;
    using DirectoryCreator = std::function<void(const QString& path, bool intermediates)>;

    explicit FlowStore(QString root, IndexWriter indexWriter = defaultIndexWriter(),
                       FolderMover folderMover = defaultFolderMover(),
                       FolderRemover folderRemover = defaultFolderRemover(),
                       DirectoryCreator directoryCreator = defaultDirectoryCreator());

    static IndexWriter defaultIndexWriter();
    static FolderMover defaultFolderMover();
    static FolderRemover defaultFolderRemover();
    static DirectoryCreator defaultDirectoryCreator();

    // The one JSON writer of the process.
    static const JsonEncoder& encoder();

    // "app-slug/category-slug" of the category folder for a flow of this application and category.
    static QString relativeParent(const std::optional<QString>& application, const std::optional<QString>& categoryL1);

    const QString& root() const { return root_; }
    QString indexPath() const;
    // The flow folder of a folder name from the index; throws UnsafeNameError for one that escapes.
    QString folderPath(const QString& folderName) const;
    // A file of a flow folder; throws UnsafeNameError for a name that escapes the folder.
    QString filePath(const QString& folderName, const QString& filename) const;

    // ---- index.json ----
    struct IndexSnapshot {
        LibraryIndex index;
        std::optional<QByteArray> originalData;  // absent when there was no file
    };
    // Reads index.json strictly; a missing file is an empty index.
    IndexSnapshot loadIndexSnapshotForMutation() const;
    // Inserts or replaces the flow's entry (matched by id) and writes index.json.
    void appendToIndex(const FlowSummary& summary) const;
    static void mergeCategory(LibraryIndex& index, const QString& name);

    // ---- meta.json ----
    FlowMeta readMeta(const QString& folderName) const;
    void writeMeta(const FlowMeta& meta, const QString& folderName) const;
    static FlowSummary summary(const FlowMeta& meta, const QString& folderName);

    IndexWriter indexWriter;
    FolderMover folderMover;
    FolderRemover folderRemover;
    DirectoryCreator directoryCreator;

private:
    QString root_;
};

}  // namespace zembra
