/*
 * Sets up a private folder for launching the real program from a benchmark, and starts the program
 * there. The constructor creates config, data, cache and runtime folders inside a temporary
 * directory and copies the library's settings file into config. environment() builds a copy of the
 * benchmark's own variables with the XDG folders, the mark file and any extra pairs replaced.
 * spawn() runs ZEMBRA_BINARY with that environment. monotonicNs supplies timestamps for timing.
 */
#pragma once

#include "../gallery_library.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <spawn.h>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace zembra::bench {

inline qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // For example, 2 s and 500 ns gives 2,000,000,500. The monotonic clock ignores changes to the
    // wall clock.
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The program's own places (settings, runtime socket, caches) in a folder of the benchmark's,
// with its settings pointing at `lib`.
struct LaunchHome {
    // Deleted along with everything in it when the LaunchHome is destroyed.
    QTemporaryDir dir;
    explicit LaunchHome(GalleryLibrary& lib)
    {
        for (const char* sub : {"config/Zembra", "data", "cache", "runtime"})
            QDir().mkpath(dir.filePath(QString::fromLatin1(sub)));
        // Owner-only access, as the XDG base directory spec requires for a runtime directory.
        QFile::setPermissions(dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Flushes pending settings writes to the file first, so the copy below includes them.
        lib.store.sync();
        QFile::copy(lib.store.fileName(), dir.filePath(QStringLiteral("config/Zembra/Zembra.conf")));
    }
    // The benchmark's environment with the program's places, the first-paint mark file and
    // `more` (name, value) on top.
    std::vector<std::string> environment(const QString& mark,
                                         const std::vector<std::pair<std::string, std::string>>& more = {}) const
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // rfind(prefix, 0) == 0 is a prefix test. Every inherited XDG_ variable and any old
            // mark is dropped, so no duplicate sits beside the values set below.
            bool replaced = entry.rfind("XDG_", 0) == 0 || entry.rfind("ZEMBRA_FIRST_PAINT_MARK=", 0) == 0;
            // Inherited names that `more` overrides are dropped too. For example, {"DISPLAY",
            // ":5"} removes the inherited DISPLAY=… entry.
            for (const auto& [name, value] : more)
                replaced = replaced || entry.rfind(name + '=', 0) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        auto set = [&](const std::string& name, const std::string& value) { env.push_back(name + '=' + value); };
        set("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toStdString());
        set("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toStdString());
        set("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toStdString());
        set("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")).toStdString());
        set("ZEMBRA_FIRST_PAINT_MARK", mark.toStdString());
        for (const auto& [name, value] : more)
            set(name, value);
        return env;
    }
    // Starts the program in this home; 0 when it could not be started.
    pid_t spawn(const QString& mark, const std::vector<std::pair<std::string, std::string>>& more = {}) const
    {
        // envp points into these strings, so env must stay alive until posix_spawn returns.
        std::vector<std::string> env = environment(mark, more);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        // posix_spawn expects a null-terminated array.
        envp.push_back(nullptr);
        std::string program = ZEMBRA_BINARY;
        char* argv[] = {program.data(), nullptr};
        pid_t pid = 0;
        // posix_spawn does no PATH search, so ZEMBRA_BINARY is used as given. On failure this
        // returns 0, never a pid.
        return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) == 0 ? pid : 0;
    }
};

}  // namespace zembra::bench
