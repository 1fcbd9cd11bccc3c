#include "storage/clip_files.h"

#include "platform/clip_probe.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <map>

namespace zembra::ClipFiles {
namespace {

// Answers by file identity. Bounded: a library's worth of clips many times over, and each
// entry is a few dozen bytes; past it the oldest knowledge goes and is probed again.
constexpr size_t rememberedLimit = 100'000;

struct Remembered {
    QMutex mutex;
    std::map<FileIdentity, bool> answers;
};

Remembered& remembered()
{
    static Remembered r;
    return r;
}

std::optional<bool> recall(const FileIdentity& identity)
{
    Remembered& r = remembered();
    const QMutexLocker lock(&r.mutex);
    const auto it = r.answers.find(identity);
    return it == r.answers.end() ? std::nullopt : std::optional<bool>(it->second);
}

void remember(const FileIdentity& identity, bool clip)
{
    Remembered& r = remembered();
    const QMutexLocker lock(&r.mutex);
    if (r.answers.size() >= rememberedLimit)
        r.answers.clear();
    r.answers[identity] = clip;
}

}  // namespace

bool hasClipName(const QString& path)
{
    return path.endsWith(QLatin1String(".mov"), Qt::CaseInsensitive);
}

bool isClip(const QString& path)
{
    if (!hasClipName(path))
        return false;
    const std::optional<FileIdentity> identity = FileIdentity::of(path);
    if (!identity)
        return true;
    if (const std::optional<bool> known = recall(*identity))
        return *known;
    const std::optional<bool> video = ClipProbe::hasVideoTrack(path);
    if (!video)
        return true;  // not a movie it can read: the name's word, and asked again next time
    // Remembered under the identity read before the probe: a file rewritten meanwhile has
    // another one, and is probed again.
    remember(*identity, *video);
    return *video;
}

bool looksLikeClip(const QString& path, const std::optional<FileIdentity>& identity)
{
    if (!hasClipName(path))
        return false;
    if (identity) {
        if (const std::optional<bool> known = recall(*identity))
            return *known;
    }
    return true;
}

}  // namespace zembra::ClipFiles
