#pragma once

#include "platform/file_error.h"
#include "storage/flow_store.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <memory>

// Replaceable store operations that fail or count, for driving the store's failure paths.
namespace zembra::test {

inline FileError injectedError(FileError::Kind kind, const QString& path)
{
    return FileError(kind, path, QStringLiteral("injected failure"));
}

inline FlowStore::IndexWriter failingIndexWriter()
{
    return [](const QByteArray&, const QString& path) { throw injectedError(FileError::Kind::writeFailed, path); };
}

// The default writer that also counts its calls.
inline FlowStore::IndexWriter countingIndexWriter(std::shared_ptr<int> calls)
{
    return [calls, write = FlowStore::defaultIndexWriter()](const QByteArray& data, const QString& path) {
        ++*calls;
        write(data, path);
    };
}

// Names of every entry under `folder`, hidden ones included, as paths relative to it, sorted.
inline QStringList tree(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        out << name;
        for (const QString& sub : tree(dir.filePath(name)))
            out << name + QLatin1Char('/') + sub;
    }
    return out;
}

}  // namespace zembra::test
