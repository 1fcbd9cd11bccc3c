/*
 * Builds, serialises and checks the record that says which program holds a library. ofThisProcess
 * gathers the user, host name, machine id, boot id, pid and a UTC start time. encode writes them
 * as one compact JSON line, and decode reads such a line back only when every field is there with
 * the right type. runs() compares a decoded record with this machine's ids and then probes the
 * pid, so a record written on another machine or in an earlier boot never counts as running.
 */
#include "platform/library_lock_owner.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace zembra {
namespace {

QString firstLineOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// Falls back from the first machine-id file to the second. When both are missing or empty, the id
// becomes "host:" plus the host name, so it is never empty, which decode requires.
QString machineId()
{
    QString id = firstLineOf(QStringLiteral("/etc/machine-id"));
    if (id.isEmpty())
        id = firstLineOf(QStringLiteral("/var/lib/dbus/machine-id"));
    // A system without one is known by its name, which is all another program could tell.
    return id.isEmpty() ? QStringLiteral("host:") + QSysInfo::machineHostName() : id;
}

QString bootId() { return firstLineOf(QStringLiteral("/proc/sys/kernel/random/boot_id")); }

QString userName()
{
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

}  // namespace

LibraryLockOwner LibraryLockOwner::ofThisProcess()
{
    LibraryLockOwner owner;
    owner.user = userName();
    owner.host = QSysInfo::machineHostName();
    owner.machine = machineId();
    owner.boot = bootId();
    owner.pid = ::getpid();
    owner.since = QDateTime::currentDateTimeUtc();
    return owner;
}

QByteArray LibraryLockOwner::encode() const
{
    const QJsonObject object{{QStringLiteral("user"), user},
                             {QStringLiteral("host"), host},
                             {QStringLiteral("machine"), machine},
                             {QStringLiteral("boot"), boot},
                             {QStringLiteral("pid"), pid},
                             {QStringLiteral("since"), since.toUTC().toString(Qt::ISODateWithMs)}};
    // The trailing newline ends the record as one line; to the JSON parser in decode it is only
    // whitespace after the object.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<LibraryLockOwner> LibraryLockOwner::decode(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    // Each text field must be a JSON string and pid a JSON number, or the whole record is refused.
    // A missing key fails the same way, since value() then returns an undefined value.
    for (const char* key : {"user", "host", "machine", "boot", "since"}) {
        if (!o.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    if (!o.value(QStringLiteral("pid")).isDouble())
        return std::nullopt;
    LibraryLockOwner owner;
    owner.user = o.value(QStringLiteral("user")).toString();
    owner.host = o.value(QStringLiteral("host")).toString();
    owner.machine = o.value(QStringLiteral("machine")).toString();
    owner.boot = o.value(QStringLiteral("boot")).toString();
    owner.pid = o.value(QStringLiteral("pid")).toInteger();
    owner.since = QDateTime::fromString(o.value(QStringLiteral("since")).toString(), Qt::ISODateWithMs);
    // A pid of zero or below, or an empty machine id, can't name a holder, so such a record counts
    // as absent. A since that doesn't parse only leaves an invalid QDateTime.
    if (owner.pid <= 0 || owner.machine.isEmpty())
        return std::nullopt;
    return owner;
}

bool LibraryLockOwner::isThisMachine() const { return machine == machineId(); }

// Any record from another machine or boot is answered without probing. Signal 0 sends nothing and
// only tests whether the pid exists.
bool LibraryLockOwner::runs() const
{
    if (!isThisMachine() || boot != bootId())
        return false;  // another boot: every process of it is gone
    // Permission refused still means the process is there (another user's).
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace zembra
