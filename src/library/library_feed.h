#pragma once

#include "library/library_change.h"

#include <QObject>
#include <QString>

namespace zembra {

// The one feed of changes of a library folder in this process. Every library model on that
// folder (one per window) publishes what its operations did, and hears what the others did,
// so that no window keeps a path, folder or position that another window changed. Main thread.
class LibraryFeed : public QObject {
    Q_OBJECT
public:
    // The feed of a library folder; two spellings of one folder share it.
    static LibraryFeed& of(const QString& root);

    void publish(const LibraryChange& change);

Q_SIGNALS:
    void changed(const zembra::LibraryChange& change);

private:
    LibraryFeed() = default;
};

}  // namespace zembra
