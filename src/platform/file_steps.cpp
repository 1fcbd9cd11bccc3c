/*
 * Holds the two process-wide test hooks in function-local statics and answers on their behalf.
 * With no hook installed, before returns 0 and freeSpace returns nothing, so every step runs and
 * statvfs decides the free space.
 */
#include "platform/file_steps.h"

namespace zembra::FileSteps {
namespace {

Hook& hook()
{
    static Hook installed;
    return installed;
}

SpaceHook& spaceHook()
{
    static SpaceHook installed;
    return installed;
}

}  // namespace

void setSpaceHook(SpaceHook h)
{
    spaceHook() = std::move(h);
}

std::optional<qint64> freeSpace(const QString& path)
{
    const SpaceHook& h = spaceHook();
    return h ? std::optional<qint64>(h(path)) : std::nullopt;
}

void setHook(Hook h)
{
    hook() = std::move(h);
}

int before(Step step, const QString& path)
{
    const Hook& h = hook();
    return h ? h(step, path) : 0;
}

const char* name(Step step)
{
    switch (step) {
    case Step::create: return "create";
    case Step::write: return "write";
    case Step::sync: return "sync";
    case Step::close: return "close";
    case Step::rename: return "rename";
    case Step::syncFolder: return "syncFolder";
    case Step::remove: return "remove";
    case Step::makeFolder: return "makeFolder";
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer.
    return "?";
}

}  // namespace zembra::FileSteps
