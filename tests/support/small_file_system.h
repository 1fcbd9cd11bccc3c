#pragma once

#include <QString>

namespace zembra::test {

// A small tmpfs mounted over a folder for the life of the object, so that writes into the
// folder run into a real full disk. Mounting takes root; without it the test says why it skips.
class SmallFileSystem {
public:
    SmallFileSystem(QString folder, qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return mounted_; }
    const QString& skipReason() const { return skipReason_; }

    // Fills the file system to the last byte with a file of its own.
    bool fill();
    // Removes that file again.
    void release();

private:
    QString folder_;
    QString filler_;
    bool mounted_ = false;
    QString skipReason_;
};

}  // namespace zembra::test
