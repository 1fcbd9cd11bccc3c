#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace zembra {

// The program that holds a library, as its lock file says: what tells who it is where the file
// system takes no locks, and what the user is told of it where it does.
struct LibraryLockOwner {
    QString user;
    QString host;     // the machine's name, as people know it
    QString machine;  // the system's machine id
    QString boot;     // the id of the machine's boot the program runs in
    qint64 pid = 0;
    QDateTime since;  // UTC

    static LibraryLockOwner ofThisProcess();

    QByteArray encode() const;
    // Absent for anything but a whole record.
    static std::optional<LibraryLockOwner> decode(const QByteArray& data);

    bool isThisMachine() const;
    // A program on this machine, in this boot, whose process still runs. Only answerable on
    // this machine.
    bool runs() const;
};

}  // namespace zembra
